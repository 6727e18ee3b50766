#pragma once
// What the launcher asks of the installation: whether it is a per-user copy,
// which version folder the registry names, and environment text.

#include <filesystem>
#include <string>
#include <string_view>

namespace LM {

// The marker whose presence lets the registry's "opv" (the version before an
// update) win over "pv".
inline constexpr char kOldVersionMarker[] = "ImageboxMain";

// Linux has no Program Files folder: a copy under /usr or /opt is a
// machine-wide install (its version values live in HKEY_LOCAL_MACHINE);
// anywhere else it counts as per-user (HKEY_CURRENT_USER). Paths compare as
// the file system does, with case.
bool IsPerUserInstall(const std::filesystem::path& folder);

// Reads the version value under key_path ("" = the root key itself) of the
// root that suits `folder`: "opv" while the marker file sits in `folder`
// and the value reads, else "pv". False when the key or value is missing.
bool GetVersionFromRegistry(const std::filesystem::path& folder, const std::wstring& key_path,
                            std::wstring* version);

// True when the variable holds 1 to 127 characters; longer or empty text
// counts as absent.
bool ReadEnvironmentString(std::string_view name, std::wstring* text);

}  // namespace LM
