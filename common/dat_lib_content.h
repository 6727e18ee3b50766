#pragma once
// One loaded packed data file: its 80 header bytes as stored and its payload,
// unscrambled and followed by a NUL byte.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace LM {

constexpr std::size_t kDatLibHeaderBytes = 80;
using DatLibHeader = std::array<std::uint8_t, kDatLibHeaderBytes>;

class DatLibContent {
 public:
  DatLibContent() { header_.fill(0); }
  virtual ~DatLibContent() = default;

  const DatLibHeader& header() const { return header_; }
  // Null before a successful read, else payload_size() bytes and a NUL.
  const char* payload() const {
    return payload_.empty() ? nullptr : reinterpret_cast<const char*>(payload_.data());
  }
  std::uint32_t payload_size() const { return payload_size_; }

  // Used by the readers only.
  void Set(const DatLibHeader& header, std::vector<std::uint8_t> payload_with_nul);

 private:
  DatLibHeader header_;
  std::vector<std::uint8_t> payload_;
  std::uint32_t payload_size_ = 0;
};

// A loaded file with its payload as wide text (empty until a text load
// succeeded).
class DatLibTextContent : public DatLibContent {
 public:
  std::wstring text;
};

}  // namespace LM
