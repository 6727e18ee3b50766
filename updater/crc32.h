#pragma once
// CRC-32 as IEEE 802.3 and zlib compute it (reflected 0xEDB88320, value
// complemented before and after). Kept for callers that need the checksum;
// the update step verifies installers with their digest instead.

#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

// The running CRC extended by `length` bytes; 0 for null data.
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);
// The same value, reading eight bytes a step.
std::uint32_t Crc32By8(std::uint32_t crc, const void* data, std::size_t length);
// The CRC of the file's first 2 MiB (the whole file when smaller); 0 when it
// cannot be read whole up to that length. Regular files only.
std::uint32_t Crc32OfFile(std::uint32_t crc, const std::wstring& path);

inline constexpr std::size_t kCrc32FileBytes = 0x200000;

}  // namespace LM
