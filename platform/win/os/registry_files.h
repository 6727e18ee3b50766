#pragma once
// Where the registry hives live and how they are read and changed.
//  - HKEY_CURRENT_USER: $XDG_CONFIG_HOME/LumoImagebox/HKCU.reg (default
//    ~/.config), mode 0600.
//  - HKEY_LOCAL_MACHINE: $LUMO_MACHINE_CONFIG_DIR/HKLM.reg, by default
//    /etc/xdg/LumoImagebox/HKLM.reg, mode 0644: readable by every user and
//    written only by whoever may write that folder, as on Windows.
// HKEY_CLASSES_ROOT is the per-user classes key HKCU\Software\Classes.

#include <functional>
#include <string>

#include "platform/win/os/registry_hive.h"
#include "platform/win/win_types.h"

namespace LM::win {

enum class RegHive { kCurrentUser, kLocalMachine };

// The hive file's path; empty when no home or config folder is known.
std::string HiveFilePath(RegHive hive);

// Loads the hive; a missing file is an empty hive, a damaged one loads what
// parses. False only when the file exists but cannot be read at all.
bool ReadHive(RegHive hive, CRegistryHive* contents);

// Whether this process may change the hive (checked without changing it).
bool HiveWritable(RegHive hive);

// Under the hive's writer lock: re-reads the file, lets `change` apply its
// edit (setting `changed` when there is one) and replaces the file. Returns
// change's status, or ERROR_ACCESS_DENIED / ERROR_TIMEOUT / a write error.
using HiveChange = std::function<LONG(CRegistryHive& contents, bool* changed)>;
LONG ModifyHive(RegHive hive, const HiveChange& change);

}  // namespace LM::win
