// Makes one HTTPS request through the app's default HTTP backend and returns from main with the
// backend still in place, as the app does; the HTTP tests run it to see how the process ends.
//   tls_exit_probe URL CA_FILE     exit 0 when the answer came
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/http.hpp"
#include "platform/settings.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    ab::platform::Settings s;
    s.caFile = argv[2];
    ab::platform::Settings::Set(s);
    auto handle = ab::platform::Http::Get(argv[1]);
    for (int i = 0; i < 3000 && !handle.done(); ++i) {
        ab::platform::Http::PollCompleted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool ok = handle.done() && handle.response().ok();
    if (!ok)
        std::fprintf(stderr, "probe: %s\n",
                     handle.done() ? handle.response().error.c_str() : "no answer");
    return ok ? 0 : 1;
}
