/*
 * Keeps one process-wide log state behind a mutex and passes each written line to standard error
 * and then to the installed sinks. Capture is built on the same functions: it adds a sink that
 * appends to its own text, and on destruction removes it and puts the switch back as it was.
 */
#include "common/log.hpp"

#include <cstdio>
#include <map>
#include <mutex>

namespace ab::log {
namespace {
struct State {
    std::mutex mu;  // the I/O threads of the platform layer may log too
    bool enabled = ANNEBABA_DEV_BUILD != 0;
    bool toStderr = true;
    int nextId = 1;
    std::map<int, Sink> sinks;
};
// Built on first use, so logging also works from another file's static initialiser.
State& S() {
    static State s;
    return s;
}
}  // namespace

bool Enabled() {
    std::lock_guard lk(S().mu);
    return S().enabled;
}
void SetEnabled(bool on) {
    std::lock_guard lk(S().mu);
    S().enabled = on;
}
void SetStderr(bool on) {
    std::lock_guard lk(S().mu);
    S().toStderr = on;
}

void Line(std::string_view text) {
    std::map<int, Sink> sinks;
    {
        std::lock_guard lk(S().mu);
        if (!S().enabled) return;
        if (S().toStderr) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fputc('\n', stderr);
        }
        // Copied so that sinks run unlocked: the mutex is not recursive, and a sink calling Line
        // or RemoveSink while it was held would deadlock.
        sinks = S().sinks;
    }
    for (auto& [id, sink] : sinks) sink(text);
}

int AddSink(Sink sink) {
    std::lock_guard lk(S().mu);
    int id = S().nextId++;
    S().sinks[id] = std::move(sink);
    return id;
}
void RemoveSink(int id) {
    std::lock_guard lk(S().mu);
    S().sinks.erase(id);
}

Capture::Capture() : wasEnabled_(Enabled()) {
    SetEnabled(true);  // a test that reads the log wants its lines in every build
    id_ = AddSink([this](std::string_view line) {
        text_.append(line);
        text_.push_back('\n');
    });
}
Capture::~Capture() {
    RemoveSink(id_);
    SetEnabled(wasEnabled_);
}
bool Capture::Contains(std::string_view needle) const {
    return text_.find(needle) != std::string::npos;
}
int Capture::Count(std::string_view needle) const {
    if (needle.empty()) return 0;
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" is found twice in "aaa".
    for (size_t p = text_.find(needle); p != std::string::npos; p = text_.find(needle, p + 1)) ++n;
    return n;
}

}  // namespace ab::log
