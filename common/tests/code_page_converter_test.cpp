/*
 * Tests code page conversion: ParseCodePageNames turns target and source names into a pair with
 * the source page in the high 16 bits, built here by Pair; ConvertCodePage converts bytes by such
 * a pair into an LMDynamicBuffer. Also covered are DetectTextBom with GetTextTypeName, the
 * CCodePageConverter open, convert and close cycle, and the CodePageHandle functions. Failures
 * show in errno, which the tests clear first so a leftover value cannot pass a check.
 */
#include "common/code_page_converter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using LM::kNoCodePagePair;

// Example: Pair(65001, 1200) is 65001 << 16 | 1200, source first.
constexpr std::uint32_t Pair(std::uint32_t source, std::uint32_t target) { return source << 16 | target; }

std::string Bytes(const LM::LMBuffer& buffer) { return std::string(buffer.Data(), buffer.Length()); }

// The bytes after the text, inside the capacity, that readers scan for.
std::string Terminator(const LM::LMBuffer& buffer, std::uint32_t size) {
  // Converted text must be followed by zero bytes inside the capacity: 2 for UTF-16 targets, 1 for
  // the others.
  if (buffer.Capacity() < buffer.Length() + size) return "<missing>";
  return std::string(buffer.Data() + buffer.Length(), size);
}

struct NamesCase {
  const char* target;
  const char* source;
  std::uint32_t expected;
};

TEST(ParseCodePageNames, FindsPagesOrRefuses) {
  // Names come target first while the pair puts the source first: "UCS-2-LE" from "UTF-8" gives
  // Pair(65001, 1200).
  const NamesCase cases[] = {
      {"UTF-8", "", Pair(65001, 65001)},  // an empty name stands for the ANSI page
      {"UTF-8", nullptr, Pair(65001, 65001)},
      {"UCS-2-LE", "UTF-8", Pair(65001, 1200)},
      {"UCS-2-BE", "UCS-2-LE", Pair(1200, 1201)},
      {"UTF-8", "ANSI/OEM - Traditional Chinese", Pair(950, 65001)},
      {"Windows XP: GB18030 Simplified Chinese (4 Byte)", "UTF-7", Pair(65000, 54936)},
      {"", "", kNoCodePagePair},
      {nullptr, nullptr, kNoCodePagePair},
      {"UTF-32-LE", "UTF-8", kNoCodePagePair},  // known name, page not convertible
      {"utf-8", "UTF-8", kNoCodePagePair},      // names are case-sensitive
      {"UTF-8", "Latin-1", kNoCodePagePair},
  };
  for (const NamesCase& c : cases) {
    errno = 0;
    const std::uint32_t pair = LM::ParseCodePageNames(c.target, c.source);
    EXPECT_EQ(pair, c.expected) << (c.target ? c.target : "(null)") << " <- "
                                << (c.source ? c.source : "(null)");
    if (c.expected == kNoCodePagePair) {
      // Every refused name pair sets errno to the same value, 22.
      EXPECT_EQ(errno, 22);
    }
  }
}

struct ConvertCase {
  const char* label;
  std::uint32_t pair;
  std::string input;
  std::string expected;
  std::uint32_t terminatorSize;
};

TEST(ConvertCodePage, ConvertsBetweenPages) {
  // A UTF-16 target takes a 2-byte terminator; byte-oriented targets, UTF-7 included, take 1.
  const ConvertCase cases[] = {
      {"swap LE to BE", Pair(1200, 1201), std::string("A\0B\0", 4), std::string("\0A\0B", 4), 2},
      {"same page copies", Pair(65001, 65001), "abc", "abc", 2},
      {"UTF-8 to UTF-16LE with a pair", Pair(65001, 1200), "a\xF0\x9F\x98\x80",
       std::string("a\0\x3D\xD8\x00\xDE", 6), 2},
      {"UTF-8 to UTF-16BE", Pair(65001, 1201), "\xC3\xA9", std::string("\0\xE9", 2), 2},
      {"UTF-16BE to UTF-8", Pair(1201, 65001), std::string("\xD8\x3D\xDE\x00", 4),
       "\xF0\x9F\x98\x80", 1},
      {"lone surrogate to U+FFFD", Pair(1200, 65001), std::string("\x00\xD8" "A\0", 4),
       "\xEF\xBF\xBD" "A", 1},
      {"GBK to UTF-8", Pair(936, 65001), "\xD6\xD0", "\xE4\xB8\xAD", 1},
      {"UTF-8 to Big5", Pair(65001, 950), "\xE4\xB8\xAD", "\xA4\xA4", 1},
      {"GBK bad byte becomes U+FFFD", Pair(936, 65001), "A\xFF" "B", "A\xEF\xBF\xBD" "B", 1},
      {"GB18030 four-byte", Pair(54936, 65001), "\x81\x30\x81\x30", "\xC2\x80", 1},
      {"UTF-7", Pair(65000, 65001), "Hi Mom -+Jjo--!", "Hi Mom -\xE2\x98\xBA-!", 1},
      {"UTF-8 to UTF-7", Pair(65001, 65000), "\xE2\x98\xBA", "+Jjo-", 1},
  };
  for (const ConvertCase& c : cases) {
    LM::LMDynamicBuffer out;
    EXPECT_EQ(LM::ConvertCodePage(c.pair, c.input.data(), static_cast<std::uint32_t>(c.input.size()), out), 0)
        << c.label;
    EXPECT_EQ(Bytes(out), c.expected) << c.label;
    EXPECT_EQ(Terminator(out, c.terminatorSize), std::string(c.terminatorSize, '\0')) << c.label;
  }
}

TEST(ConvertCodePage, RefusesBadPairsAndOddUtf16) {
  LM::LMDynamicBuffer out;
  const char bytes[] = "abc";
  errno = 0;
  // An unknown pair fails with errno 9; an odd byte count with a UTF-16 source fails with 42,
  // whether swapped or decoded.
  EXPECT_EQ(LM::ConvertCodePage(kNoCodePagePair, bytes, 3, out), -1);
  EXPECT_EQ(errno, 9);
  EXPECT_EQ(LM::ConvertCodePage(Pair(0xFFFF, 65001), bytes, 3, out), -1);
  EXPECT_EQ(errno, 9);
  // An odd byte count has no whole last unit, for the swap as for decoding.
  errno = 0;
  EXPECT_EQ(LM::ConvertCodePage(Pair(1200, 1201), bytes, 3, out), -1);
  EXPECT_EQ(errno, 42);
  errno = 0;
  EXPECT_EQ(LM::ConvertCodePage(Pair(1200, 65001), bytes, 3, out), -1);
  EXPECT_EQ(errno, 42);
}

TEST(ConvertCodePage, NoInputOrUnknownPageFreesOutput) {
  LM::LMDynamicBuffer out;
  ASSERT_EQ(LM::ConvertCodePage(Pair(65001, 1200), "abc", 3, out), 0);
  ASSERT_GT(out.Capacity(), 0u);
  // Null input still succeeds but releases the output; so does an unsupported source page, leaving
  // capacity and length at 0.
  EXPECT_EQ(LM::ConvertCodePage(Pair(65001, 1200), nullptr, 3, out), 0);
  EXPECT_EQ(out.Capacity(), 0u);

  ASSERT_EQ(LM::ConvertCodePage(Pair(65001, 1200), "abc", 3, out), 0);
  EXPECT_EQ(LM::ConvertCodePage(Pair(1252, 1200), "abc", 3, out), 0);
  EXPECT_EQ(out.Capacity(), 0u);
  EXPECT_EQ(out.Length(), 0u);
}

struct BomCase {
  std::string bytes;
  bool recognised;
  int type;
};

TEST(DetectTextBom, RecognisesMarksInOrder) {
  // FF FE followed by 00 00 is taken as the four-byte mark, type 12, before the two-byte one, type
  // 9; with only three bytes it stays 9. EF BB without BF is not a mark, and type stays 0 whenever
  // nothing is recognised.
  const BomCase cases[] = {
      {std::string("\xFF\xFE" "A\0", 4), true, 9},
      {std::string("\xFF\xFE\0\0", 4), true, 12},
      {std::string("\xFF\xFE\0", 3), true, 9},  // too short for the four-byte mark
      {"\xFE\xFF", true, 8},
      {"\xEF\xBB\xBF" "x", true, 6},
      {"\xEF\xBB", false, 0},
      {std::string("\0\0\xFE\xFF", 4), true, 11},
      {"\xFF", false, 0},
      {"ab", false, 0},
  };
  for (const BomCase& c : cases) {
    int type = 0;
    EXPECT_EQ(LM::DetectTextBom(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &type),
              c.recognised);
    EXPECT_EQ(type, c.type);
  }
  EXPECT_FALSE(LM::DetectTextBom(nullptr, 4, nullptr));
}

TEST(GetTextTypeName, MapsTypesToTableNames) {
  // Numbers outside the table, such as 0 and 19, map to an empty name.
  EXPECT_EQ(LM::GetTextTypeName(2), "ANSI/OEM - Simplified Chinese (PLM, Singapore)");
  EXPECT_EQ(LM::GetTextTypeName(6), "UTF-8");
  EXPECT_EQ(LM::GetTextTypeName(15), "UCS-2-LE");
  EXPECT_EQ(LM::GetTextTypeName(14), "UCS-2-BE");
  EXPECT_EQ(LM::GetTextTypeName(17), "UTF-32-BE");
  EXPECT_EQ(LM::GetTextTypeName(0), "");
  EXPECT_EQ(LM::GetTextTypeName(19), "");
}

TEST(CCodePageConverter, OpensOnceAndClosesOnce) {
  LM::CCodePageConverter converter;
  // Open and OpenTypes fail while already open and for unconvertible pages; Close is true only
  // once per open, and Convert on a closed converter fails.
  EXPECT_FALSE(converter.IsOpen());
  EXPECT_FALSE(converter.Close());
  EXPECT_FALSE(converter.Open("UTF-32-BE", "UTF-8"));
  EXPECT_FALSE(converter.IsOpen());
  EXPECT_TRUE(converter.OpenTypes(9, 6));
  EXPECT_FALSE(converter.Open("UTF-8", "UTF-8"));  // already open
  EXPECT_TRUE(converter.Close());
  EXPECT_FALSE(converter.Close());

  LM::LMDynamicBuffer out;
  EXPECT_FALSE(converter.Convert("abc", 3, out));  // closed
}

TEST(CCodePageConverter, ConvertRefusesEmptyInput) {
  LM::CCodePageConverter converter;
  ASSERT_TRUE(converter.Open("UTF-8", "UTF-8"));
  LM::LMDynamicBuffer out;
  EXPECT_FALSE(converter.Convert(nullptr, 3, out));
  EXPECT_FALSE(converter.Convert("abc", 0, out));
  // errno is set beforehand to show that a successful Convert clears it to 0.
  errno = 5;
  EXPECT_TRUE(converter.Convert("abc", 3, out));
  EXPECT_EQ(errno, 0);
}

TEST(CCodePageConverter, ConvertToWideJoinsPairsAndStopsAtZero) {
  LM::CCodePageConverter toLittle;
  ASSERT_TRUE(toLittle.Open("UCS-2-LE", "UTF-8"));
  std::wstring wide = L"untouched";
  // The zero byte after "z" ends the text, so "tail" is dropped; the result replaces "untouched"
  // and the surrogate pair becomes one character.
  const std::string input("\xF0\x9F\x98\x80z\0tail", 10);
  ASSERT_TRUE(toLittle.ConvertToWide(input.data(), static_cast<std::uint32_t>(input.size()), wide));
  EXPECT_EQ(wide, std::wstring(L"\U0001F600z"));

  // Big-endian output is read in its own byte order.
  LM::CCodePageConverter toBig;
  ASSERT_TRUE(toBig.Open("UCS-2-BE", "UTF-8"));
  // UCS-2-BE output 00 E9 is read big-endian as U+00E9.
  ASSERT_TRUE(toBig.ConvertToWide("\xC3\xA9", 2, wide));
  EXPECT_EQ(wide, L"\u00E9");
}

TEST(CCodePageConverter, ConvertToStringStopsAtZeroAndKeepsOutputOnFailure) {
  LM::CCodePageConverter converter;
  ASSERT_TRUE(converter.Open("UTF-8", "UCS-2-LE"));
  std::string narrow = "untouched";
  // An odd UTF-16 count fails and leaves narrow as it was; "A\0\0\0B\0" converts to "A", cut at
  // the zero unit.
  EXPECT_FALSE(converter.ConvertToString("A", 1, narrow));  // odd UTF-16 count
  EXPECT_EQ(narrow, "untouched");
  const std::string input("A\0\0\0B\0", 6);
  ASSERT_TRUE(converter.ConvertToString(input.data(), 6, narrow));
  EXPECT_EQ(narrow, "A");
}

TEST(CodePageHandle, ClosedPairsCloseTheHandle) {
  // A handle holding kNoCodePagePair is reported closed and its open flag cleared; a real pair
  // reports open and clears errno, and the reset zeroes the pair.
  LM::CodePageHandle handle{kNoCodePagePair, true};
  EXPECT_FALSE(LM::IsCodePageHandleOpen(&handle));
  EXPECT_FALSE(handle.open);

  handle = {Pair(65001, 1200), true};
  errno = 7;
  EXPECT_TRUE(LM::IsCodePageHandleOpen(&handle));
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(LM::ResetCodePageHandle(&handle), 0);
  EXPECT_EQ(handle.pair, 0u);
  EXPECT_FALSE(LM::IsCodePageHandleOpen(nullptr));
}

TEST(CodePageHandle, ConvertWithHandleNeedsEveryPointer) {
  LM::CodePageHandle handle{Pair(65001, 65001), true};
  LM::LMDynamicBuffer out;
  const char* data = "abc";
  const char* missing = nullptr;
  const std::uint32_t count = 3;
  // Any null pointer, including null data behind a valid pointer, gives -1; with all set, a
  // same-page pair copies "abc".
  EXPECT_EQ(LM::ConvertWithHandle(nullptr, &data, &count, &out), -1);
  EXPECT_EQ(LM::ConvertWithHandle(&handle, nullptr, &count, &out), -1);
  EXPECT_EQ(LM::ConvertWithHandle(&handle, &missing, &count, &out), -1);
  EXPECT_EQ(LM::ConvertWithHandle(&handle, &data, nullptr, &out), -1);
  EXPECT_EQ(LM::ConvertWithHandle(&handle, &data, &count, nullptr), -1);
  EXPECT_EQ(LM::ConvertWithHandle(&handle, &data, &count, &out), 0);
  EXPECT_EQ(Bytes(out), "abc");
}

}  // namespace
