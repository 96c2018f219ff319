#pragma once
// Sign-in methods linked to the account.
#include "protocol/json_record.hpp"

namespace ab::protocol {

// The linked methods as sign-in method numbers in decimal, comma-separated ("3,6").
struct ConnectedAccountsData {
    Text a;
    Text err;
    AB_RECORD(ConnectedAccountsData, a, err)
};

struct ConnectAccountResult {
    Text err;
    AB_RECORD(ConnectAccountResult, err)
};

}  // namespace ab::protocol
