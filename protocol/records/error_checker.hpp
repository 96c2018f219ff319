#pragma once
// The smallest answer record: only the error text. Absent or empty means the request succeeded.
#include "protocol/json_record.hpp"

namespace ab::protocol {

struct ErrorChecker {
    Text err;
    AB_RECORD(ErrorChecker, err)
};

}  // namespace ab::protocol
