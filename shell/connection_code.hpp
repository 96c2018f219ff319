#pragma once
// What a scanned or typed connection code is for.
namespace ab {

enum class ConnectionCode : int {
    User = 0,    // starts the kid connection wizard
    Device = 1,  // adds a device to the current kid
};

// 0 is User, any other value Device.
inline ConnectionCode ConnectionCodeOf(int id) {
    return id != 0 ? ConnectionCode::Device : ConnectionCode::User;
}

}  // namespace ab
