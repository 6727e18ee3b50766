/*
 * Tests hex digit helpers and CByteBuffer's hex dumps. HexDump writes one row per rowWidth bytes:
 * the address, hex digits with breaks at four-byte groups and half the row, and the characters
 * with non-printable bytes shown as '.'. HexDumpColumns returns the same pieces as three separate
 * strings.
 */
#include "common/hex_digits.h"

#include <gtest/gtest.h>

#include <string>

#include "common/byte_buffer.h"

namespace LM {
namespace {

TEST(HexDigitsTest, DigitsAndValues) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(0x3F), 'F');  // low 4 bits only
  char out[3] = {'x', 'x', 'x'};
  ByteToHex(0x0B, out);
  EXPECT_STREQ(out, "0B");
  EXPECT_EQ(HexValue(L'9'), 9);
  EXPECT_EQ(HexValue(L'a'), 10);
  EXPECT_EQ(HexValue(L'F'), 15);
  // A character that is not a hex digit comes back unchanged, not as an error value.
  EXPECT_EQ(HexValue(L'g'), L'g');
  const unsigned char digest[] = {0x00, 0x0F, 0xAB, 0xFF};
  // LowerHex writes two lowercase digits per byte; a length of 0 gives an empty string.
  EXPECT_EQ(LowerHex(digest, sizeof(digest)), "000fabff");
  EXPECT_EQ(LowerHex(digest, 0), "");
}

// Copies the text without its terminating zero into a new buffer.
CByteBuffer Text(const char* text) {
  return CByteBuffer(text, static_cast<std::uint32_t>(std::char_traits<char>::length(text)),
                     CByteBuffer::Storage::Copy);
}

// The second row has five bytes, and its hex column is padded with spaces so the character column
// starts where the full row's does.
TEST(HexDumpTest, ShortLastRowIsPaddedSoColumnsAlign) {
  CByteBuffer b = Text("0123456789ABCDEF\x01ghij");
  EXPECT_EQ(b.HexDump(0x1000, 16),
            L"00001000   30313233 34353637  38394142 43444546   01234567 89ABCDEF\n"
            L"00001010   01676869 6A                            .ghij\n");
}

// A space falls at each four-byte group boundary and another at half the row width. With 6 bytes
// per row the breaks come after the third and fourth byte, and the character column splits after
// the third.
TEST(HexDumpTest, MiddleGapFollowsRowWidth) {
  CByteBuffer b = Text("abcdef");
  // The address widens beyond eight digits when needed.
  EXPECT_EQ(b.HexDump(0, 6), L"00000000   616263 64 6566   abc def\n");
  EXPECT_EQ(b.HexDump(0x123456789ULL, 8).substr(0, 9), L"123456789");
}

// A row width of 0 gives empty output, and the column form also clears strings that had content.
TEST(HexDumpTest, ZeroRowWidthGivesNothing) {
  CByteBuffer b = Text("abc");
  EXPECT_EQ(b.HexDump(0, 0), L"");
  std::wstring a = L"old", h = L"old", c = L"old";
  b.HexDumpColumns(a, h, c, 0, 0);
  EXPECT_EQ(a + h + c, L"");
  EXPECT_EQ(CByteBuffer().HexDump(0, 16), L"");
}

TEST(HexDumpTest, ColumnsSplitAddressDigitsAndCharacters) {
  CByteBuffer b = Text("ABCDE\n");
  std::wstring address, hex, chars;
  b.HexDumpColumns(address, hex, chars, 0x20, 4);
  EXPECT_EQ(address, L"00000020\n00000024\n");
  EXPECT_EQ(hex, L" 41 42 43 44   \n 45 0A     \n");
  // The character column has no row breaks: "AB CD" from the first row then "E." from the second,
  // where the newline byte shows as '.'.
  EXPECT_EQ(chars, L"AB CDE.");
}

}  // namespace
}  // namespace LM
