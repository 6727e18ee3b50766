#pragma once
// Well-known folders and files by key. Every folder comes back ending with
// "/", so that a file name can be appended as text as well as with "/".

#include <filesystem>
#include <string>

namespace base {

enum BasePathKey {
  PATH_START = 0,
  DIR_CURRENT,         // the working folder
  DIR_EXE,             // folder of the running program (/proc/self/exe)
  DIR_MODULE,          // folder of the program or shared library holding this code
  DIR_TEMP,            // $TMPDIR when it is an absolute path, else /tmp
  DIR_HOME,            // $HOME, else the home folder of the user's account
  DIR_LOCAL_APP_DATA,  // $XDG_DATA_HOME when absolute, else ~/.local/share
  FILE_EXE,            // the running program itself
  FILE_MODULE,         // the program or shared library holding this code
  PATH_END
};

class PathService {
 public:
  // False for an unknown key or when the system cannot tell; `result` is
  // left untouched then.
  static bool Get(int key, std::filesystem::path* result);

  // Makes Get(key) answer `path` (a folder gains its trailing "/") until
  // RemoveOverride. For tests and for callers that relocate the program.
  static bool Override(int key, const std::filesystem::path& path);
  static void RemoveOverride(int key);
};

// The program folder ending with "/", empty when it cannot be found.
std::wstring GetProgramFolder();
// The folder, ending with "/", of the program or shared library that holds
// `address`; empty when no loaded object holds it.
std::wstring GetModuleFolder(const void* address);
std::filesystem::path GetModuleFile(const void* address);

}  // namespace base
