#include "viewer/view/open_refusal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/lang_manager.h"
#include "common/native_path.h"
#include "formats/file_types.h"
#include "formats/image_formats.h"

namespace LM {

const wchar_t* OpenRefusalKey(const std::wstring& path, OpenSource source) {
  const std::string native = ToNativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? L"IDS_MAINAPP_OPEN_FAIL_MISSING"
                                               : L"IDS_MAINAPP_FAIL_UNREADABLE";
  }
  // A FIFO or a device would block the loader or read without end.
  if (!S_ISREG(st.st_mode)) return L"IDS_MAINAPP_FAIL_NOTFILE";
  if (!FileTypes::IsSupportedExtension(path)) return L"IDS_MAINAPP_OPEN_FAIL_TYPE";
  // The folder list holds it, so it is shown once a picture of its folder is.
  if (source == OpenSource::kStartup && !ImageFormats::GetInstance().IsSupported(path.c_str()))
    return L"IDS_MAINAPP_OPEN_FAIL_STARTTYPE";
  if (::access(native.c_str(), R_OK) != 0) return L"IDS_MAINAPP_FAIL_UNREADABLE";
  return nullptr;
}

std::wstring OpenRefusalText(const std::wstring& path, const wchar_t* key) {
  std::wstring name = path;
  while (name.size() > 1 && name.back() == L'/') name.pop_back();
  const size_t slash = name.find_last_of(L'/');
  if (slash != std::wstring::npos && slash + 1 < name.size()) name = name.substr(slash + 1);
  return name + L": " + GetLangText(key);
}

}  // namespace LM
