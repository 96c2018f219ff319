// Automation scenarios are read line by line before each step runs. Whatever the file holds,
// reading a line gives a step whose numbers are finite and bounded (so running it ends and
// converts safely) or a reason, never a crash; and reading is all it does.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/ui/driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < input.size();) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        std::string error;
        auto step = ab::ui::ParseScriptLine(line, error);
        if (!step) {
            if (error.empty()) std::abort();  // a refusal says why
            continue;
        }
        for (double v : step->numbers)
            if (!std::isfinite(v) || std::fabs(v) > 1e7) std::abort();
        if (step->command == "frames" && (step->numbers.size() != 1 || step->numbers[0] < 0))
            std::abort();
    }
    return 0;
}
