#pragma once
// The fixed drives other than the system drive, with their free space, and
// the one with the most room.
//
// There are no drive letters here and the whole tree hangs off the system's
// root, so there are no such drives: the list is always empty and callers
// take their own fallback (the profile's large-disk folder becomes the data
// folder). The choice among drives is kept apart so its rule stays testable.

#include <map>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Root text ("D:\" on Windows) to the bytes free for the caller.
using DriveFreeSpaceMap = std::map<std::wstring, ULONGLONG>;

// Clears the map and fills it; true (with an empty map: see above).
bool EnumFixedDrives(DriveFreeSpaceMap& drives);

// The root with the most free bytes; on equal space the root that sorts
// first. False for an empty map.
bool PickLargestFreeDrive(const DriveFreeSpaceMap& drives, std::wstring& root, ULONGLONG& freeBytes);

// PickLargestFreeDrive over EnumFixedDrives: false here, always.
bool GetLargestFreeDrive(std::wstring& root, ULONGLONG& freeBytes);

}  // namespace LM
