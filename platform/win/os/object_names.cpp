/*
 * Turns a kernel object name into a stem usable as one file-name component. The name is encoded as
 * UTF-8, and each byte outside a small allowed set is percent-escaped. A stem longer than the
 * limit falls back to the kind plus a fixed-width hash of the UTF-8 bytes.
 */
#include "platform/win/os/object_names.h"

#include <cstdint>
#include <cstdio>

#include "platform/win/os/wide_text.h"

namespace LM::win {
namespace {

bool KeepsAsIs(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == '{' || c == '}';
}

std::uint64_t Fnv1a64(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

std::string ObjectStem(std::string_view kind, std::wstring_view name, size_t max_length) {
  if (name.empty()) return {};
  const std::string utf8 = Utf8FromWide(name);
  std::string stem(kind);
  stem += '-';
  for (unsigned char c : utf8) {
    if (KeepsAsIs(c)) {
      stem += static_cast<char>(c);
    } else {
      char hex[4];
      // Example: "/" (byte 0x2F) becomes "%2F". "%" is itself escaped, so an escape can never be
      // mistaken for literal text.
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      stem += hex;
    }
  }
  if (stem.size() <= max_length) return stem;
  char hash[24];
  // The hash form always has 18 characters after the kind ("-#" and 16 hex digits), whatever the
  // length of the name.
  std::snprintf(hash, sizeof hash, "-#%016llx", static_cast<unsigned long long>(Fnv1a64(utf8)));
  return std::string(kind) + hash;
}

}  // namespace LM::win
