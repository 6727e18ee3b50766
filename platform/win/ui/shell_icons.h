#pragma once
// The desktop's file icons in the shape of the shell's system image list: a
// process-wide list of icons addressed by index, which grows as files are
// asked about and never shrinks, so an index once handed out stays valid.
//
// A file's icon is chosen by its kind alone (folder, or the MIME type its
// name's extension gives): no file is ever opened, so FIFOs, devices and
// dangling links are answered at once. The picture comes from the desktop's
// icon theme (the type's own icon, then its generic one), else from Qt's
// file icon provider. UI thread only, with the application object alive.

#include <string>

#include <QIcon>
#include <QSize>

namespace LM {

// Size codes of the list, as SHGetImageList numbers them.
enum ShellIconListSize : int {
  kShellIconsLarge = 0,       // 32 x 32
  kShellIconsSmall = 1,       // 16 x 16
  kShellIconsExtraLarge = 2,  // 48 x 48
  kShellIconsSysSmall = 3,    // 16 x 16
  kShellIconsJumbo = 4,       // 256 x 256
};

// The icon size of a size code at 100 % scale; false (and `size` untouched)
// for any other code or without an application object.
bool GetShellIconListSize(int sizeCode, QSize* size);

// The list index of the icon for `path` ("\" or "/" separators); -1
// without an application object or for an empty path.
int GetShellIconIndex(const std::wstring& path);

// The icon at `index`; a null icon for an index the list does not hold.
QIcon GetShellIcon(int index);

}  // namespace LM
