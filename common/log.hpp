#pragma once
// The diagnostic log: plain English lines without levels, written only in development builds.
// Lines go to standard error and to any sinks that tests install.
#include <functional>
#include <string>
#include <string_view>

namespace ab::log {

// True in development builds until switched; every Line() is dropped while it is false.
bool Enabled();
void SetEnabled(bool on);

// Writes one line (a trailing newline is added) when the log is on.
void Line(std::string_view text);

// Standard error output can be muted (tests keep their sinks).
void SetStderr(bool on);

using Sink = std::function<void(std::string_view)>;
// Returns an id for RemoveSink. Sinks receive every line that is written.
int AddSink(Sink sink);
void RemoveSink(int id);

// Collects lines while it lives and switches the log on meanwhile (also in release builds);
// for tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::string& Text() const { return text_; }
    bool Contains(std::string_view needle) const;
    int Count(std::string_view needle) const;
    void Clear() { text_.clear(); }

private:
    bool wasEnabled_;
    int id_;
    std::string text_;
};

}  // namespace ab::log
