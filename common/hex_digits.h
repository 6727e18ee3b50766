#pragma once
// Hexadecimal digits and the hex dump layout shared by the byte buffer.

#include <cstddef>
#include <cstdint>
#include <string>

namespace LM {

// The character for the low 4 bits of value: '0' to '9', 'A' to 'F'.
char HexDigit(unsigned value);

// Two upper-case digits of byte followed by a NUL.
void ByteToHex(std::uint8_t byte, char output[3]);

// Two lower-case digits a byte, as digests are written and compared.
std::string LowerHex(const unsigned char* bytes, std::size_t count);

// 0 to 15 for '0'-'9', 'A'-'F' and 'a'-'f'; any other character comes back
// unchanged, so a caller can tell a digit by a result below 16 only when the
// character itself is not below 16.
int HexValue(wchar_t character);

// True for '0'-'9', 'A'-'F' and 'a'-'f'.
bool IsHexDigit(wchar_t character);

// The classic dump: per row the address, the bytes in groups of four with a
// wider gap in the middle, and the printable characters. A row width of 0
// lays out nothing and gives empty text.
std::wstring FormatHexDump(const std::uint8_t* bytes, std::uint32_t count,
                           std::uint64_t base_address, std::uint32_t bytes_per_row);

// The same rows split into three texts (addresses, digits, characters) for a
// three-column view. A row width of 0 leaves all three empty.
void FormatHexDumpColumns(const std::uint8_t* bytes, std::uint32_t count,
                          std::wstring& address_text, std::wstring& hex_text,
                          std::wstring& char_text, std::uint64_t base_address,
                          std::uint32_t bytes_per_row);

}  // namespace LM
