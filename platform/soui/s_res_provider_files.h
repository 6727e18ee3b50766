#pragma once
// Resources from an unpacked package folder. The folder is indexed when the
// provider is initialised; a look-up only ever opens a file of that index,
// so no resource name can reach outside the folder.

#include <filesystem>
#include <string>

#include "platform/soui/res_id.h"
#include "platform/soui/res_provider.h"

namespace SOUI {

class SResProviderFiles : public TObjRefImpl<IResProvider> {
 public:
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{256} << 20;

  SResProviderFiles() = default;

  // False when the path is not a readable folder.
  bool Init(const std::wstring& folder);

  bool HasResource(const std::wstring& type, const std::wstring& name) const override;
  bool GetRawBuffer(const std::wstring& type, const std::wstring& name,
                    std::string* bytes) const override;

 protected:
  ~SResProviderFiles() override = default;

 private:
  ResIndex<std::filesystem::path> files_;
};

}  // namespace SOUI
