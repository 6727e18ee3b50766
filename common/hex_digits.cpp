/*
 * Turns bytes into hexadecimal text: single digits, digest strings, digit parsing and a hex dump,
 * either as one text or as three column texts. Both dump functions build each row with the private
 * helpers in the same order: the address, two digits per byte, then the printable characters.
 */
#include "common/hex_digits.h"

#include <algorithm>

namespace LM {
namespace {

void AppendAddress(std::wstring& out, std::uint64_t address) {
  // "%08llX": at least eight digits, more when the address needs them.
  wchar_t digits[16];
  // Digits are collected least significant first, then zero-padded to eight and written back to
  // front; 0x1A0 gives "000001A0". Sixteen slots hold any 64-bit address.
  int n = 0;
  do {
    digits[n++] = static_cast<wchar_t>(HexDigit(static_cast<unsigned>(address & 0xF)));
    address >>= 4;
  } while (address != 0);
  for (int pad = n; pad < 8; ++pad) out += L'0';
  while (n > 0) out += digits[--n];
}

void AppendByte(std::wstring& out, std::uint8_t byte) {
  out += static_cast<wchar_t>(HexDigit(byte >> 4));
  out += static_cast<wchar_t>(HexDigit(byte));
}

// Only bytes 0x20 to 0x7E show as themselves; control bytes and everything from 0x7F up show as
// '.'.
wchar_t Printable(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) ? static_cast<wchar_t>(byte) : L'.';
}

void AppendCharacters(std::wstring& out, const std::uint8_t* row, std::uint32_t in_row,
                      std::uint32_t bytes_per_row) {
  for (std::uint32_t j = 0; j < in_row; ++j) {
    // A space before the middle byte mirrors the wider gap in the digit columns; with 16 bytes per
    // row it comes before index 8.
    if (j == bytes_per_row / 2) out += L' ';
    out += Printable(row[j]);
  }
}

}  // namespace

// The mask keeps the index inside the 16-character table, so any value maps to the digit of its
// low 4 bits.
char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

void ByteToHex(std::uint8_t byte, char output[3]) {
  output[0] = HexDigit(byte >> 4);
  output[1] = HexDigit(byte);
  output[2] = '\0';
}

std::string LowerHex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(2 * count, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return text;
}

int HexValue(wchar_t character) {
  if (character >= L'0' && character <= L'9') return character - L'0';
  if (character >= L'A' && character <= L'F') return character - L'A' + 10;
  if (character >= L'a' && character <= L'f') return character - L'a' + 10;
  return static_cast<int>(character);
}

bool IsHexDigit(wchar_t character) {
  return (character >= L'0' && character <= L'9') || (character >= L'A' && character <= L'F') ||
         (character >= L'a' && character <= L'f');
}

std::wstring FormatHexDump(const std::uint8_t* bytes, std::uint32_t count,
                           std::uint64_t base_address, std::uint32_t bytes_per_row) {
  std::wstring out;
  if (bytes == nullptr || bytes_per_row == 0) return out;
  // The last row may be short: 20 bytes at 16 per row give a full row and a row of 4.
  for (std::uint64_t start = 0; start < count; start += bytes_per_row) {
    const std::uint32_t in_row =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_per_row, count - start));
    AppendAddress(out, base_address + start);
    out += L"  ";
    for (std::uint32_t j = 0; j < bytes_per_row; ++j) {
      if (j % 4 == 0) out += L' ';
      if (j == bytes_per_row / 2) out += L' ';
      if (j < in_row) {
        AppendByte(out, bytes[start + j]);
      } else {
        out += L"  ";
      }
    }
    out += L"   ";
    AppendCharacters(out, bytes + start, in_row, bytes_per_row);
    out += L'\n';
  }
  return out;
}

void FormatHexDumpColumns(const std::uint8_t* bytes, std::uint32_t count,
                          std::wstring& address_text, std::wstring& hex_text,
                          std::wstring& char_text, std::uint64_t base_address,
                          std::uint32_t bytes_per_row) {
  address_text.clear();
  hex_text.clear();
  char_text.clear();
  if (bytes == nullptr || bytes_per_row == 0) return;
  for (std::uint64_t start = 0; start < count; start += bytes_per_row) {
    const std::uint32_t in_row =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes_per_row, count - start));
    AppendAddress(address_text, base_address + start);
    address_text += L'\n';
    for (std::uint32_t j = 0; j < bytes_per_row; ++j) {
      hex_text += L' ';
      if (j < in_row) AppendByte(hex_text, bytes[start + j]);
    }
    hex_text += L"   \n";
    AppendCharacters(char_text, bytes + start, in_row, bytes_per_row);
  }
}

}  // namespace LM
