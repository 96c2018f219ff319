/*
 * Unpacks a kid's packed texts into avatar, hour limits, lists and play time figures. The hours
 * come first, and a fault there ends the call before the lists are touched.
 */
#include "protocol/records/kids.hpp"

#include "protocol/records/packed.hpp"

namespace ab::protocol {

bool ConnectedKid::PrepareObject(std::string* error) {
    if (!H.empty()) {
        auto items = SplitPacked(H.str());
        // The order here is the order inside H, not that of the struct's declarations; the loop
        // bound must match the number of targets.
        int32_t* targets[] = {&AVATAR,           &HOURSTART,      &HOUREND,         &HOURLIMIT,
                              &WEEKENDHOURSTART, &WEEKENDHOUREND, &WEEKENDHOURLIMIT};
        for (size_t i = 0; i < 7; ++i) {
            if (i >= items.size()) {
                if (error) *error = "H has fewer than seven items";
                return false;
            }
            auto v = ParseInt32(items[i]);
            if (!v) {
                if (error) *error = "H item " + std::to_string(i) + " is not a number";
                return false;
            }
            *targets[i] = *v;
        }
    }
    auto append = [](const Text& packed, std::vector<std::string>& list) {
        if (packed.empty()) return;
        for (auto& item : SplitPacked(packed.str())) list.push_back(std::move(item));
    };
    append(D, DEVICES);
    append(F, FAVORITES);
    append(S, RANKS);
    if (!A.empty()) {
        auto items = SplitPacked(A.str());
        // The first item always exists, since a split gives at least one: "40|60|30" gives average
        // "40" and percents "60" and "30".
        PLAYTIMEAVG = Text(items[0]);
        for (size_t i = 1; i < items.size(); ++i) TIMEPERCENT.push_back(std::move(items[i]));
    }
    return true;
}

}  // namespace ab::protocol
