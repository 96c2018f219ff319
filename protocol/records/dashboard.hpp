#pragma once
// Dashboard answers: favourites, skill detail and skill history.
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/json_record.hpp"

namespace ab::protocol {

// Favourites in rank order: "key:description|key:description".
struct KidFavorites {
    Text c;
    Text err;
    AB_RECORD(KidFavorites, c, err)
};

struct UserSkillGameCount {
    Text GAMEDESC;
    int32_t GAMECOUNT = 0;
    AB_RECORD(UserSkillGameCount, GAMEDESC, GAMECOUNT)
};

struct UserSkillDetail {
    Text err;
    Text c;  // "global rank|accuracy %|competitiveness %|criteria"
    Text d;  // "game:count|game:count"
    Text globalRank;
    int32_t skillAccuracy = 0;
    int32_t competitiveness = 0;
    Text criteria;
    std::vector<UserSkillGameCount> skillGames;
    AB_RECORD(UserSkillDetail, err, c, d, globalRank, skillAccuracy, competitiveness, criteria,
              skillGames)

    // Derives the five fields from `c` and `d`. An empty `c` or `d` derives nothing from it;
    // a non-empty `d` replaces skillGames.
    // An empty number item gives 0. False (with the reason) when `c` has fewer than four items
    // or a number item is not a number, or a game item has no ":" or a bad count; what could be
    // read is kept.
    bool PrepareObject(std::string* error = nullptr);
};

struct GraphNode {
    Text LOGDATE;
    float LOGVAL = 0.f;
    AB_RECORD(GraphNode, LOGDATE, LOGVAL)
};

struct GraphData {
    Text c;  // oldest first: "date:value|date:value" or bare "value" items
    std::vector<GraphNode> graphValues;
    Text err;
    AB_RECORD(GraphData, c, graphValues, err)

    // Fills graphValues from `c` (an empty `c` leaves it as it was). An item's date is the text
    // before its first ":" (empty without one). A value that is not a decimal integer reads as
    // 0 and makes the result false.
    bool PrepareObject(std::string* error = nullptr);
};

}  // namespace ab::protocol
