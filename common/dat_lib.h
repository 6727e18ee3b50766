#pragma once
// The suite's packed data files: an 80-byte header of 32-bit little-endian
// fields ("KPDF", sizes, six values only carried along, a scramble flag and a
// one-byte XOR key) and a scrambled UTF-8 payload. Readers take regular files
// and buffers of at most kMaxDatLibBytes; a file failing any check reads like
// a missing one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dat_lib_content.h"

namespace LM {

constexpr std::uint64_t kMaxDatLibBytes = 64ull * 1024 * 1024;

// What the writer puts in a file, in the order callers fill it.
struct DatLibDescription {
  std::uint32_t value_d = 0;
  std::uint32_t unused = 0;
  std::uint32_t value_a = 0;
  std::uint32_t value_b = 0;
  std::uint32_t value_e = 0;
  std::uint32_t value_f = 0;
  std::uint32_t value_c = 0;
  const void* payload = nullptr;
  std::uint32_t payload_size = 0;
  std::uint8_t key = 0;
};

class DatLib {
 public:
  static bool ReadFile(const std::wstring& path, DatLibContent& content);
  static bool ReadBuffer(const void* bytes, std::size_t size, DatLibContent& content);
  // Checks only the header (not the scramble flag); the 80 bytes read are
  // left in `header` whatever the result.
  static bool CheckFile(const std::wstring& path, DatLibHeader& header);
  // Replaces `path` whole or leaves it untouched; the caller's payload is
  // not changed.
  static bool WriteFile(const std::wstring& path, const DatLibDescription& description);
  // XORs `size` bytes with `key` in place; the bytes processed.
  static std::size_t Xor(void* bytes, std::ptrdiff_t size, std::uint8_t key);

  // ReadFile / ReadBuffer, then the payload as wide text from UTF-8.
  static bool LoadText(const std::wstring& path, DatLibTextContent& content);
  static bool LoadTextBuffer(const void* bytes, std::size_t size, DatLibTextContent& content);
  // Assigns the text to `text` only when the load succeeded.
  static bool LoadText(const std::wstring& path, std::wstring& text);
};

// The text of a packed file or buffer; empty on any failure.
std::wstring ReadDatLibFile(const std::wstring& path);
std::wstring ReadDatLibBuffer(const void* bytes, std::size_t size);

}  // namespace LM
