#pragma once
// The per-user runtime folder that holds the lock files and sockets of named
// objects: $XDG_RUNTIME_DIR/LumoImagebox, else /tmp/LumoImagebox-<uid>.

#include <string>

namespace LM::win {

// The folder, ending with "/", created mode 0700 when missing. Empty when it
// is not a real folder owned by this user (a symlink, someone else's folder,
// or one inside a session folder of another user),
// so no named object is ever placed where another user could reach it; then
// `trouble`, when given, gets the folder and why it cannot be used, for the
// log.
std::string RuntimeFolder(std::string* trouble = nullptr);

// Creates `path` mode 0700 when missing, then checks it is a directory (not a
// symlink) owned by the effective user and closes group and other access.
// `trouble`, when given, gets why not on failure.
bool EnsurePrivateFolder(const std::string& path, std::string* trouble = nullptr);

}  // namespace LM::win
