#pragma once
// Activity feed, activity detail rows, video block state and video clips.
#include <cstdint>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

struct Activity {
    int32_t U = 0;
    int32_t ORDERID = 0;
    Text T;         // card text
    int32_t C = 0;  // category, 1-based
    Text H;         // date text
    int32_t D = 0;
    AB_RECORD(Activity, U, ORDERID, T, C, H, D)
};

// One page of the activity feed.
struct ActivityData {
    Text err;
    std::vector<Activity> c;
    AB_RECORD(ActivityData, err, c)
};

struct ActivityDetail {
    Text C;  // "category|item key|description"
    Text T;  // "duration|play time" or "duration|play time|date"
    int32_t categoryID = 0;
    Text itemID;
    Text descInfo;
    Text durationInfo;
    Text playTime;
    Text dateInfo;
    AB_RECORD(ActivityDetail, C, T, categoryID, itemID, descInfo, durationInfo, playTime, dateInfo)

    // Derives the six fields from C and T; a derived field keeps its value when its source is
    // empty. The description is the rest of C after the second "|". dateInfo is empty when T
    // has fewer than three fields. False when C's category is not a number or C has fewer than
    // three fields, or T fewer than two; what could be read is kept.
    bool PrepareObject(std::string* error = nullptr);
};

// One page of activity detail rows.
struct ActivityDetailData {
    Text err;
    std::vector<ActivityDetail> d;
    AB_RECORD(ActivityDetailData, err, d)
};

// 0: the video is not blocked for the kid, 1: it is.
struct VideoStatus {
    int32_t c = 0;
    Text err;
    AB_RECORD(VideoStatus, c, err)
};

struct VideoInfo {
    Text url;  // percent-escaped address; unescape before use
    float pStart = 0.f;
    float pEnd = 0.f;
    Text err;
    AB_RECORD(VideoInfo, url, pStart, pEnd, err)
};

}  // namespace ab::protocol
