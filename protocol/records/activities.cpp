/*
 * Unpacks the two packed texts of an activity detail row into its typed fields. A fault does not
 * stop the reading: the first reason is kept, the later parts are still tried, and the result
 * turns false.
 */
#include "protocol/records/activities.hpp"

#include "protocol/records/packed.hpp"

namespace ab::protocol {

bool ActivityDetail::PrepareObject(std::string* error) {
    bool ok = true;
    auto fail = [&](const char* why) {
        if (ok && error) *error = why;
        ok = false;
    };
    if (!C.empty()) {
        const std::string& text = C.str();
        auto first = text.find('|');
        auto category = ParseInt32(std::string_view(text).substr(0, first));
        if (category)
            categoryID = *category;
        else
            fail("C category is not a number");
        if (first == std::string::npos) {
            fail("C has fewer than three fields");
        } else {
            // Only the first two bars are searched for, because the description may hold bars
            // itself: "2|15|a|b" gives category 2, itemID "15" and descInfo "a|b".
            auto second = text.find('|', first + 1);
            itemID = Text(text.substr(
                first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
            if (second == std::string::npos)
                fail("C has fewer than three fields");
            else
                descInfo = Text(text.substr(second + 1));
        }
    }
    if (!T.empty()) {
        auto items = SplitPacked(T.str());
        durationInfo = Text(items[0]);
        if (items.size() > 1)
            playTime = Text(items[1]);
        else
            fail("T has fewer than two fields");
        dateInfo = Text(items.size() > 2 ? items[2] : std::string());
    }
    return ok;
}

}  // namespace ab::protocol
