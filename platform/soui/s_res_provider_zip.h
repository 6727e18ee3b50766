#pragma once
// Resources from a zip package, in memory or in a file, optionally protected
// with a password (traditional PKWARE encryption). The whole package is read
// and checked when it is opened: a damaged package or a wrong password fails
// there, never half-way through a later look-up. The caller's buffer is not
// kept.

#include <string>

#include "platform/soui/res_id.h"
#include "platform/soui/res_provider.h"

struct archive;

namespace SOUI {

class SResProviderZip : public TObjRefImpl<IResProvider> {
 public:
  // Packages past these bounds are refused as damaged rather than unpacked.
  static constexpr size_t kMaxTotalBytes = size_t{512} << 20;
  static constexpr size_t kMaxEntries = 65536;

  SResProviderZip() = default;

  bool InitFromMemory(const void* data, size_t size, const std::string& password = {});
  bool InitFromFile(const std::wstring& path, const std::string& password = {});

  bool HasResource(const std::wstring& type, const std::wstring& name) const override;
  bool GetRawBuffer(const std::wstring& type, const std::wstring& name,
                    std::string* bytes) const override;
  size_t GetEntryCount() const { return files_.size(); }

 protected:
  ~SResProviderZip() override = default;

 private:
  bool ReadArchive(::archive* reader);

  ResIndex<std::string> files_;
};

}  // namespace SOUI
