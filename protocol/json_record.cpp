#include "protocol/json_record.hpp"

#include <string>

#include "common/log.hpp"

namespace ab::protocol::record_detail {

// Only the JSON type is logged, never the value: an answer can hold a session key.
void LogMismatch(std::string_view record, std::string_view field, std::string_view expected,
                 const nlohmann::json& got) {
    std::string line = "JSON record ";
    line += record;
    line += ": field '";
    line += field;
    line += "' expected ";
    line += expected;
    line += ", got ";
    line += got.type_name();
    line += "; keeping its initial value";
    log::Line(line);
}

void LogNotObject(std::string_view record, std::string_view why) {
    std::string line = "JSON record ";
    line += record;
    line += ": ";
    line += why;
    log::Line(line);
}

}  // namespace ab::protocol::record_detail
