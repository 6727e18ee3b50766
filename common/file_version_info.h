#pragma once
// The version texts of a file (description, version, company, ...). Programs
// here carry no version resource; ours carry the same texts compiled in (see
// common/version_section.h), and any other file simply has none.

#include <string>
#include <utility>
#include <vector>

namespace LM {

class CFileVersionInfo {
 public:
  // False when the file is no ELF file, is damaged, or holds no version
  // text; what was open before is closed either way.
  bool Open(const std::wstring& path);
  void Close();
  bool IsOpen() const { return !entries_.empty(); }

  // The value of a key (exact case); empty when nothing is open or the key
  // is missing. The first line of a key counts.
  std::wstring GetString(const std::wstring& key) const;

  std::wstring GetFileDescription() const { return GetString(L"FileDescription"); }
  std::wstring GetFileVersion() const { return GetString(L"FileVersion"); }
  std::wstring GetInternalName() const { return GetString(L"InternalName"); }
  std::wstring GetCompanyName() const { return GetString(L"CompanyName"); }
  std::wstring GetLegalCopyright() const { return GetString(L"LegalCopyright"); }
  std::wstring GetOriginalFileName() const { return GetString(L"OriginalFileName"); }
  std::wstring GetProductName() const { return GetString(L"ProductName"); }
  std::wstring GetProductVersion() const { return GetString(L"ProductVersion"); }

 private:
  std::vector<std::pair<std::wstring, std::wstring>> entries_;
};

}  // namespace LM
