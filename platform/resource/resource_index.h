#pragma once
// The module's index ("module/index.xml" in package 17): strings by number,
// cursors by number with their picture and hot spot, accelerator tables by
// number. Entries that do not parse are skipped; the first of two entries
// with the same number wins.

#include <map>
#include <string>
#include <vector>

#include "platform/resource/resource_module.h"

namespace LM {

struct ResourceCursorEntry {
  std::string file;  // entry of the package holding the PNG picture
  int hotspotX = 0;
  int hotspotY = 0;
};

class CResourceIndex {
 public:
  // False when the text is not an index document (no "resources" root).
  bool Parse(const std::string& xml);

  const std::wstring* FindString(unsigned int id) const;
  const ResourceCursorEntry* FindCursor(int id) const;
  const std::vector<ResourceAccel>* FindAccelerators(int table) const;

 private:
  std::map<unsigned int, std::wstring> strings_;
  std::map<int, ResourceCursorEntry> cursors_;
  std::map<int, std::vector<ResourceAccel>> accelerators_;
};

}  // namespace LM
