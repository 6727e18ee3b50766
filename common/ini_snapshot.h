#pragma once
// One ini file read once, so that a load sees every key from the same
// version of the file even while another program replaces it.

#include <string>
#include <string_view>

#include "platform/win/os/ini_document.h"

namespace LM {

class CIniSnapshot {
 public:
  // Profile reads copy at most this many characters, the last being the
  // terminating zero.
  static constexpr size_t kReadBufferChars = 260;

  // A missing or unreadable file reads as empty.
  explicit CIniSnapshot(const std::wstring& path);

  // The value (cut to kReadBufferChars - 1 characters), or `default_value`
  // when the key is absent.
  std::wstring Get(std::wstring_view section, std::wstring_view key,
                   std::wstring_view default_value) const;

 private:
  win::CIniDocument document_;
};

}  // namespace LM
