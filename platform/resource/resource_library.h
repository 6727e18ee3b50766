#pragma once
// What the exported functions of the resource module do, for one program
// folder. The index of package 17 is read on the first look-up that needs it
// and kept; packages, pictures and cursors are read from their files on every
// call, so a block handed out is always the caller's own.

#include <mutex>
#include <optional>
#include <string>

#include "platform/resource/resource_index.h"
#include "platform/resource/resource_module.h"

namespace LM {

// The package that carries the module's own resources and its index.
inline constexpr int kModulePackage = 17;
inline constexpr const char* kModuleIndexEntry = "module/index.xml";
// Folder of package 17 that holds the "PIC" pictures, one file per name.
inline constexpr const char* kPictureFolder = "pic/";

class CResourceLibrary {
 public:
  // folder: the program folder, ending with "/".
  explicit CResourceLibrary(std::string folder);

  bool GetPackage(int number, ResourceRecord* record) const;
  bool LoadPicture(const std::string& name, ResourceRecord* record) const;
  bool LoadCursor(int id, ResourceRecord* record, int* hotspotX, int* hotspotY) const;
  int LoadString(unsigned int id, wchar_t* buffer, int capacity) const;
  int CopyAccelerators(int table, ResourceAccel* entries, int capacity) const;

  static void Release(ResourceRecord* record);

 private:
  // The parsed index, or an empty one when package 17 or its index is
  // missing. A missing index is looked for again on the next call, so a
  // package laid down after start-up is still found.
  const CResourceIndex& Index() const;

  std::string folder_;
  mutable std::mutex mutex_;
  mutable std::optional<CResourceIndex> index_;
};

}  // namespace LM
