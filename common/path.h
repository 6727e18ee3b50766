#pragma once
// The path value type: a wide path with the operations the programs need on
// files and folders (parts, joining, tests, special folders, unique names,
// deletion, sizes, file times, launchers, showing a file in the file manager).
//
// "\" and "/" both separate; paths made here use "/". File names are
// case-sensitive, so every comparison of paths is exact. Nothing here
// follows a symbolic link to a folder when it walks, sizes or deletes, and
// nothing opens a file only to look at it, so FIFOs cannot block a call.

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// The folders SpecialFolder knows, by their Windows numbers.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PROGRAMS = 0x0002;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_STARTUP = 0x0007;
constexpr int CSIDL_MYMUSIC = 0x000d;
constexpr int CSIDL_MYVIDEO = 0x000e;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_TEMPLATES = 0x0015;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_MYPICTURES = 0x0027;
constexpr int CSIDL_PROFILE = 0x0028;

class Path {
 public:
  Path() = default;
  Path(const wchar_t* path);                // null: empty
  Path(const std::wstring& path);
  explicit Path(const char* utf8);          // null or not UTF-8: empty
  explicit Path(const std::string& utf8);

  const std::wstring& str() const { return path_; }
  const wchar_t* c_str() const { return path_.c_str(); }
  bool empty() const { return path_.empty(); }
  bool operator==(const Path& other) const { return path_ == other.path_; }

  // A conversion error gives false and leaves the target unchanged.
  bool FromUtf8(const std::string& utf8);
  bool ToUtf8(std::string& out) const;

  // Parts (text only).
  Path DirName() const;                      // the folder, no trailing separator
  std::wstring BaseName() const;             // name with extension
  std::wstring BaseNameWithoutExtension() const;
  std::wstring Extension() const;            // with its dot; empty when none
  Path ChangeExtension(const std::wstring& extension) const;  // empty: removed
  std::wstring Root() const;                 // leading separators + first component
  std::wstring RootName() const;
  std::wstring BelowRoot() const;
  // The component containing position index, separators skipped; index moves
  // past it. Empty at the end.
  std::wstring NextComponent(std::size_t& index) const;
  Path ToNetworkForm() const;                // "//" + the path without leading separators
  Path Join(const std::wstring& more) const;
  bool IsRelative() const;
  bool IsUNC() const;                        // two leading separators and a name
  bool IsURL() const;                        // "scheme:" with a scheme of 2+ characters
  std::wstring ToURL() const;                // "file://" + the escaped absolute path
  Path Canonicalize() const;                 // "." and ".." resolved as text
  Path MakeAbsolute() const;

  // Exact comparisons of the absolute forms.
  int Compare(const Path& other) const;
  bool Equals(const Path& other) const { return Compare(other) == 0; }
  bool NotEquals(const Path& other) const { return Compare(other) != 0; }
  // Extensions without their dots, ignoring case (JPG is jpg); -1 for null.
  int CompareExtension(const wchar_t* extension) const;
  // The first differing component decides; 0 when one runs out first.
  int CompareComponents(const Path& other) const;
  // Whether this path is other or lies below it, component by component.
  bool IsUnder(const Path& other) const;
  // Whether child's folder is this path or lies below it.
  bool Contains(const Path& child) const;

  // File system.
  bool Exists() const;                       // anything there, a dangling link too
  bool IsDirectory() const;
  bool CreateFolder() const;                 // parents too; true when a folder is there
  static Path CurrentFolder();               // ends with "/"
  static Path TempFolder();                  // ends with "/"
  // The file of the module containing `address` (null: the program).
  static Path ModuleFile(const void* address = nullptr);
  // The folder without a trailing separator; empty for an unknown number.
  static Path SpecialFolder(int csidl, bool create);
  bool ClearAttributes() const;
  bool DeleteFile() const;                   // never a folder
  bool RemoveFolder() const;                 // an empty folder
  // Removes a folder with everything below it. Links are removed as links and
  // never followed; a path that is a link loses only the link.
  bool DeleteTree() const;
  // A folder: with recursive, the matched files and links below it, then the
  // folders that became empty, then the folder; a file: the file. Result: the
  // items removed inside plus 1 when the last removal succeeded.
  int Remove(bool recursive, const std::wstring& patterns = L"*",
             const std::wstring& second_patterns = L"") const;
  bool MoveTo(const Path& target) const;     // never replaces a target
  // Copies through a temporary file beside the target, then replaces it.
  bool CopyTo(const Path& target) const;
  // Times of a regular file (never opened); false for anything else.
  bool GetFileTimes(FILETIME* creation, FILETIME* last_access, FILETIME* last_write) const;
  // 0 creation, 1 last access, 2 last write (others count as 0); 0 on failure.
  std::uint64_t GetFileTime(int index) const;
  // "/": the size of its file system; a folder: the sizes of the regular
  // files below it; a regular file: its size; anything else: -1.
  std::int64_t GetSize() const;
  Path NumberedName(const std::wstring& stem, const std::wstring& extension, int first) const;
  Path UniqueName(int counter, const std::wstring& extension, const std::wstring& stem) const;
  Path MakeUnique() const;                   // a.jpg -> a0.jpg, a1.jpg, ...
  // A theme icon name for the entry (sizes are the theme's business).
  std::wstring GetShellIcon(bool small) const;
  // Writes a launcher entry (a ".desktop" file) at link_file that starts this
  // path with the arguments (split by the Windows command-line rules). The
  // show command has no meaning here.
  bool CreateShortcut(const Path& link_file, const std::wstring& arguments,
                      const std::wstring& description, int show_command,
                      const Path& working_folder, const Path& icon_file, int icon_index) const;
  // A folder opens in the file manager; a file is shown selected there (the
  // session bus's file manager, 2 s bound), else its folder is opened.
  bool ShowInExplorer() const;

 private:
  std::wstring path_;
};

}  // namespace LM
