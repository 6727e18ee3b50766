/*
 * Drive enumeration yields nothing on this platform, so GetLargestFreeDrive always fails and
 * callers fall back; PickLargestFreeDrive holds the choice rule.
 */
#include "common/fixed_drives.h"

namespace LM {

bool EnumFixedDrives(DriveFreeSpaceMap& drives) {
  drives.clear();
  return true;
}

bool PickLargestFreeDrive(const DriveFreeSpaceMap& drives, std::wstring& root, ULONGLONG& freeBytes) {
  auto best = drives.end();
  for (auto it = drives.begin(); it != drives.end(); ++it) {
    // Strict greater-than keeps the earlier key on a tie, and the map iterates in key order, so
    // the root sorting first wins.
    if (best == drives.end() || it->second > best->second) best = it;
  }
  if (best == drives.end()) return false;
  root = best->first;
  freeBytes = best->second;
  return true;
}

bool GetLargestFreeDrive(std::wstring& root, ULONGLONG& freeBytes) {
  DriveFreeSpaceMap drives;
  if (!EnumFixedDrives(drives)) return false;
  return PickLargestFreeDrive(drives, root, freeBytes);
}

}  // namespace LM
