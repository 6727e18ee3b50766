#pragma once
// What a memory download gives: the body whatever the status, the failing
// step's code and the HTTP status.

#include <cstdint>
#include <string>

#include "common/byte_block.h"

namespace LM {

// Error code of a failure that has no libcurl code of its own.
constexpr std::int32_t kHttpGetGeneralFailure = 31;

struct HttpGetResult {
  std::wstring note;  // not touched by the download
  ByteBlock body;
  std::int32_t error_code = -1;  // 0, the CURLcode of the failed step, or 31
  std::int32_t status_code = -1;
  // Where the answer came from after redirects (UTF-8); empty when no
  // transfer took place. A caller that needs https checks this address.
  std::string effective_url;

  bool Succeeded() const { return error_code == 0 && status_code == 200; }
};

}  // namespace LM
