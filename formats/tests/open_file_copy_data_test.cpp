/*
 * Checks the record that carries an open-file request, a kind number and a path, between
 * processes. Encode gives either a fixed 524-byte record or, for a longer path, a variable one,
 * and gives nothing for input it cannot carry. Decode must either round-trip a record or return
 * false without touching its output. The fixture places a picture, a text file, a folder named
 * like a picture and a named pipe in a temporary folder. This shows that decoding accepts any
 * absolute path whatever it names.
 */
#include "formats/open_file_copy_data.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// Turns a native narrow path into the wide text the record carries and the tests compare against.
std::wstring Wide(const fs::path& path) { return FromNativePath(path.string()); }

// Encodes one record; an empty vector means Encode refused the kind or the path.
std::vector<BYTE> Record(std::int32_t kind, const std::wstring& path) {
  OpenFileCopyData data;
  data.kind = kind;
  data.path = path;
  return data.Encode();
}

class OpenFileCopyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    picture_ = Wide(dir_.WriteFile("pic.png", "not decoded here"));
    text_ = Wide(dir_.WriteFile("notes.txt", "x"));
    fs::create_directory(dir_.path() / "folder.png");
    // Opening a FIFO for reading blocks until a writer appears, so any decode that opened its path
    // would hang on this entry.
    ASSERT_EQ(mkfifo((dir_.path() / "pipe.jpg").c_str(), 0600), 0);
  }

  lumo::test::ScopedTempDir dir_;
  std::wstring picture_;
  std::wstring text_;
};

// The layout is a little-endian 32-bit kind, then the path as 16-bit units with a zero terminator,
// padded with zeros to 4 + 2 × 260 = 524 bytes. U+732B is stored low byte first, as 0x2B 0x73.
TEST_F(OpenFileCopyDataTest, FixedRecordHasTheWireLayout) {
  const std::vector<BYTE> record = Record(2, L"/a\x732B");
  ASSERT_EQ(record.size(), 524u);
  const std::vector<BYTE> head(record.begin(), record.begin() + 12);
  EXPECT_EQ(head, (std::vector<BYTE>{2, 0, 0, 0, '/', 0, 'a', 0, 0x2B, 0x73, 0, 0}));
  for (size_t i = 12; i < record.size(); ++i) ASSERT_EQ(record[i], 0) << "byte " << i;
}

// A path too long for the 260-unit slot uses 4 + 2 × (length + 1) bytes instead of 524. The odd
// name is expected back as U+DCFF for the byte 0xFF and U+1F600 as a single wchar_t.
TEST_F(OpenFileCopyDataTest, PathsRoundTripInTheirForm) {
  const std::string folder(100, 'd');
  const std::wstring long_picture =
      Wide(dir_.WriteFile(folder + "/" + folder + "/" + folder + "/long.jpg", "x"));
  // A name that is not UTF-8 (byte 0xFF), then a character outside the BMP.
  const std::wstring odd = Wide(dir_.WriteFile("\xFF\xF0\x9F\x98\x80.gif", "x"));
  ASSERT_EQ(odd.substr(odd.size() - 6), L"\xDCFF\x1F600.gif");

  const std::wstring dir = Wide(dir_.path());

  struct Case {
    std::wstring path;
    size_t size;
  } cases[] = {
      {picture_, 524},
      {long_picture, 4 + 2 * (long_picture.size() + 1)},
      {odd, 524},
      // Whatever an absolute path names reaches the window, which says why
      // it refuses it; reading the record never opens the file, so a pipe
      // cannot block the channel.
      {dir + L"/folder.png", 524},
      {dir + L"/folder.png/", 524},
      {dir + L"/pipe.jpg", 524},
      {dir + L"/missing.png", 524},
      {text_, 524},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> record = Record(2, c.path);
    ASSERT_EQ(record.size(), c.size) << ToNativePath(c.path);
    OpenFileCopyData back;
    ASSERT_TRUE(OpenFileCopyData::Decode(record.data(), record.size(), &back))
        << ToNativePath(c.path);
    EXPECT_EQ(back.kind, 2);
    EXPECT_EQ(back.path, c.path);
  }
}

// Encode refuses an embedded NUL, a lone high surrogate, a 4096-unit path and kind 3. A 4095-unit
// path is the longest accepted: with its terminator it takes 4 + 2 × 4096 bytes.
TEST_F(OpenFileCopyDataTest, PathsThatCannotTravelAreNotEncoded) {
  const std::wstring with_nul(L"/a\0b.png", 8);
  for (const std::wstring& path :
       {with_nul, std::wstring(4096, L'a'), std::wstring(L"/\xD800.png")}) {
    EXPECT_TRUE(Record(2, path).empty()) << path.size();
  }
  EXPECT_TRUE(Record(3, picture_).empty());
  EXPECT_EQ(Record(1, std::wstring(4095, L'a')).size(), 4 + 2 * 4096u) << "longest path";
}

// Each malformed record must make Decode return false and leave the preset kind 7 in place. The
// cases cover truncation, kinds other than 1 and 2, paths with no terminator in either form, an
// odd byte count and a lone surrogate. They also cover relative and empty paths, and a record one
// unit past the longest.
TEST_F(OpenFileCopyDataTest, ReceiverRefusesMalformedAndRelativeRecords) {
  const std::vector<BYTE> good = Record(2, picture_);
  std::vector<BYTE> unterminated = good;
  // Setting the low byte of every unit to 'a' leaves no zero unit anywhere in the fixed slot, so
  // the path never ends.
  for (size_t i = 4; i < unterminated.size(); i += 2) unterminated[i] = 'a';
  std::vector<BYTE> long_unterminated(4 + 2 * 300, 'a');
  long_unterminated[0] = 2;
  long_unterminated[1] = long_unterminated[2] = long_unterminated[3] = 0;
  std::vector<BYTE> lone_high = Record(1, L"/x.png");
  lone_high[4] = 0x00;
  lone_high[5] = 0xD8;
  std::vector<BYTE> odd_size = Record(1, std::wstring(300, L'a'));
  odd_size.push_back(0);
  auto with_kind = [&](std::int32_t kind) {
    std::vector<BYTE> record = good;
    const auto raw = static_cast<std::uint32_t>(kind);
    // Writes the kind in little-endian order, so -1 becomes four 0xFF bytes.
    for (int i = 0; i < 4; ++i) record[i] = static_cast<BYTE>(raw >> (8 * i));
    return record;
  };
  struct Case {
    const char* what;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"short payload", std::vector<BYTE>(good.begin(), good.begin() + 523)},
      {"kind only", std::vector<BYTE>(good.begin(), good.begin() + 4)},
      {"kind 0", with_kind(0)},
      {"kind 3", with_kind(3)},
      {"kind -1", with_kind(-1)},
      {"unterminated path", unterminated},
      {"unterminated long form", long_unterminated},
      {"odd long size", odd_size},
      {"lone surrogate", lone_high},
      {"relative path", Record(2, L"pic.png")},
      {"relative to the current folder", Record(2, L"./pic.png")},
      {"empty kind-2 path", Record(2, L"")},
      {"too long", std::vector<BYTE>(4 + 2 * 4096 + 2, 0)},
  };
  for (const Case& c : cases) {
    OpenFileCopyData out;
    out.kind = 7;
    EXPECT_FALSE(OpenFileCopyData::Decode(c.bytes.data(), c.bytes.size(), &out)) << c.what;
    EXPECT_EQ(out.kind, 7) << c.what << ": output touched";
  }
}

// Kind 1 asks for the start-up file, so its path decodes without any check that it exists. A
// structure with no data, or no structure at all, also yields kind 1, but a claimed size of 524
// with no bytes behind it is refused.
TEST_F(OpenFileCopyDataTest, StartupFileRequestNeedsNoExistingPath) {
  OpenFileCopyData out;
  const std::vector<BYTE> kind1 = Record(1, L"/gone/away.png");
  ASSERT_TRUE(OpenFileCopyData::Decode(kind1.data(), kind1.size(), &out));
  EXPECT_EQ(out.kind, 1);
  EXPECT_EQ(out.path, L"/gone/away.png");

  // A message without data asks for the start-up file too.
  win::COPYDATASTRUCT empty;
  out = {};
  ASSERT_TRUE(OpenFileCopyData::FromCopyData(&empty, &out));
  EXPECT_EQ(out.kind, 1);
  out = {};
  ASSERT_TRUE(OpenFileCopyData::FromCopyData(nullptr, &out));
  EXPECT_EQ(out.kind, 1);

  win::COPYDATASTRUCT sized_without_bytes;
  sized_without_bytes.cbData = 524;
  EXPECT_FALSE(OpenFileCopyData::FromCopyData(&sized_without_bytes, &out));
}

}  // namespace
}  // namespace LM
