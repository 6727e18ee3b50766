/*
 * Tests LM::DatLib, which reads, checks and writes packed files. Each file is an 80-byte header of
 * little-endian fields, then a payload XORed with a one-byte key at a header-given offset. Packed
 * builds such files by hand so any header field can be set wrong. Each case goes to the file and
 * buffer readers, CheckFile and both text loaders. Further tests cover refusing non-regular or
 * oversized files, the writer, and the Xor helper.
 */
#include "common/dat_lib.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace dat_lib {
namespace {

namespace fs = std::filesystem;
using lumo::test::ScopedTempDir;

// Writes value little-endian into bytes at to at + 3; the caller must have sized bytes to cover
// them.
void Put(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A packed file built by hand, so that every header field can be wrong.
struct Packed {
  std::string payload = "<list/>";
  uint8_t key = 0x5A;
  uint32_t scramble = 1;
  uint32_t offset = 80;
  std::optional<uint32_t> total;         // default: the real size
  std::optional<uint32_t> payload_size;  // default: the payload's
  std::string magic = "KPDF";

  std::string Bytes() const {
    // The string is sized to offset and then its first 80 bytes are zeroed, so only a gap between
    // header and payload keeps the filler.
    std::string bytes(offset, '\x77');  // anything between header and payload
    std::memset(bytes.data(), 0, 80);
    std::memcpy(bytes.data(), magic.data(), 4);
    Put(bytes, 4, 80);
    // By default the total is offset plus payload length, for example 80 + 7 = 87 for "<list/>".
    Put(bytes, 24, total.value_or(static_cast<uint32_t>(offset + payload.size())));
    Put(bytes, 36, offset);
    Put(bytes, 40, payload_size.value_or(static_cast<uint32_t>(payload.size())));
    Put(bytes, 44, scramble);
    bytes[48] = static_cast<char>(key);
    // The payload is stored XORed with key, so key 0 stores it unchanged.
    for (char c : payload) bytes += static_cast<char>(c ^ key);
    return bytes;
  }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(DatLib, HeaderChecksOfBothReaders) {
  // with starts from the default Packed and applies one change, so each case differs from the
  // plain file in a single field.
  auto with = [](auto change) {
    Packed packed;
    change(packed);
    return packed;
  };
  // Scramble values other than 1 pass CheckFile but fail to read, so CheckFile judges the layout
  // only. Totals 86 and 88 are one off the true 87. A payload_size of 8 claims one byte past the 7
  // stored.
  struct Case {
    const char* name;
    Packed packed;
    // reads is the expected result of ReadFile and ReadBuffer, and checks that of CheckFile. text
    // is what both loaders return, which is empty on any failure.
    bool reads;
    bool checks;
    std::wstring text;
  } cases[] = {
      {"plain", Packed{}, true, true, L"<list/>"},
      {"empty payload", with([](Packed& p) { p.payload.clear(); }), true, true, L""},
      {"payload after a gap", with([](Packed& p) { p.offset = 100; }), true, true, L"<list/>"},
      {"key 0", with([](Packed& p) { p.key = 0; }), true, true, L"<list/>"},
      {"UTF-8", with([](Packed& p) { p.payload = "\xE5\x9B\xBE"; }), true, true, L"\u56FE"},
      {"scramble 0", with([](Packed& p) { p.scramble = 0; }), false, true, L""},
      {"scramble 2", with([](Packed& p) { p.scramble = 2; }), false, true, L""},
      {"total one short", with([](Packed& p) { p.total = 86; }), false, false, L""},
      {"total one long", with([](Packed& p) { p.total = 88; }), false, false, L""},
      {"magic", with([](Packed& p) { p.magic = "KPDG"; }), false, false, L""},
      {"payload past the end", with([](Packed& p) { p.payload_size = 8; }), false, false, L""},
      // offset + length wraps to 7 in 32 bits
      {"wrapping sum", with([](Packed& p) { p.payload_size = 0xFFFFFFB7u; }), false, false, L""},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = c.packed.Bytes();
    const fs::path path = dir.WriteFile("f.dat", bytes);

    LM::DatLibContent from_file;
    EXPECT_EQ(LM::DatLib::ReadFile(path.wstring(), from_file), c.reads);
    LM::DatLibHeader header{};
    EXPECT_EQ(LM::DatLib::CheckFile(path.wstring(), header), c.checks);
    // CheckFile fills header even when it returns false.
    EXPECT_EQ(std::memcmp(header.data(), bytes.data(), 80), 0) << "the header as read";
    LM::DatLibContent from_buffer;
    EXPECT_EQ(LM::DatLib::ReadBuffer(bytes.data(), bytes.size(), from_buffer), c.reads);
    EXPECT_EQ(LM::ReadDatLibFile(path.wstring()), c.text);
    EXPECT_EQ(LM::ReadDatLibBuffer(bytes.data(), bytes.size()), c.text);
    if (c.reads) {
      ASSERT_NE(from_file.payload(), nullptr);
      // ReadFile keeps a NUL just past the payload, so the payload can also be used as a C string.
      EXPECT_EQ(from_file.payload()[from_file.payload_size()], '\0');
      EXPECT_EQ(std::string(from_buffer.payload(), from_buffer.payload_size()), c.packed.payload);
    } else {
      EXPECT_EQ(from_file.payload(), nullptr) << "nothing kept of a failed read";
    }
  }
  // One byte beyond the header's total makes the buffer reader refuse the buffer. A null pointer
  // or a buffer shorter than the 80-byte header is refused as well.
  const std::string bytes = Packed{}.Bytes() + "x";
  LM::DatLibContent content;
  EXPECT_FALSE(LM::DatLib::ReadBuffer(bytes.data(), bytes.size(), content)) << "a byte too long";
  EXPECT_FALSE(LM::DatLib::ReadBuffer(nullptr, 100, content));
  EXPECT_FALSE(LM::DatLib::ReadBuffer(bytes.data(), 79, content));
}

TEST(DatLib, OnlyRegularFilesOfBoundedSizeAreRead) {
  ScopedTempDir dir;
  LM::DatLibContent content;
  EXPECT_FALSE(LM::DatLib::ReadFile((dir.path() / "missing.dat").wstring(), content));
  EXPECT_FALSE(LM::DatLib::ReadFile(dir.path().wstring(), content)) << "a folder";
  const fs::path fifo = dir.path() / "pipe.dat";
  // Opening a FIFO with no writer blocks, so this call returns only if ReadFile turns the FIFO
  // away as not a regular file.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LM::DatLib::ReadFile(fifo.wstring(), content)) << "must not wait on a pipe";
  EXPECT_FALSE(LM::DatLib::ReadFile(dir.WriteFile("short.dat", "KPDF").wstring(), content));

  // A valid header claiming a size past the limit, on a sparse file that has it.
  const fs::path big = dir.path() / "big.dat";
  Packed packed;
  // The header's total matches the file's real size of kMaxDatLibBytes + 80, so only the size
  // limit can reject it.
  packed.total = static_cast<uint32_t>(LM::kMaxDatLibBytes + 80);
  dir.WriteFile("big.dat", packed.Bytes());
  fs::resize_file(big, LM::kMaxDatLibBytes + 80);
  EXPECT_FALSE(LM::DatLib::ReadFile(big.wstring(), content));
}

TEST(DatLib, WriterKeepsTheCallersBytesAndReplacesWhole) {
  ScopedTempDir dir;
  const fs::path path = dir.WriteFile("v.dat", "old");
  std::string payload = "<versions a=\"1\"/>";
  const std::string original = payload;
  LM::DatLibDescription description;
  description.value_a = 0x11223344;
  description.value_f = 7;
  // The payload points into the caller's string, which is compared afterwards, so the writer must
  // scramble a copy.
  description.payload = payload.data();
  description.payload_size = static_cast<uint32_t>(payload.size());
  description.key = 0xA5;
  ASSERT_TRUE(LM::DatLib::WriteFile(path.wstring(), description));
  EXPECT_EQ(payload, original) << "the caller's buffer is not scrambled";

  const std::string bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), payload.size() + 80);
  EXPECT_NE(bytes.substr(80), payload) << "stored scrambled";
  // value_a lands little-endian at byte 8, and value_f at byte 32.
  EXPECT_EQ(bytes.substr(8, 4), std::string("\x44\x33\x22\x11", 4));
  EXPECT_EQ(bytes.substr(32, 4), std::string("\x07\0\0\0", 4));
  LM::DatLibContent content;
  ASSERT_TRUE(LM::DatLib::ReadFile(path.wstring(), content));
  EXPECT_EQ(std::string(content.payload(), content.payload_size()), payload);
  std::wstring text = L"untouched";
  // LoadText unscrambles the payload and returns it as wide text.
  EXPECT_TRUE(LM::DatLib::LoadText(path.wstring(), text));
  EXPECT_EQ(text, L"<versions a=\"1\"/>");

  // Writing into a folder that does not exist fails, and LoadText of that path leaves text as it
  // was.
  EXPECT_FALSE(LM::DatLib::WriteFile((dir.path() / "no" / "v.dat").wstring(), description));
  text = L"untouched";
  EXPECT_FALSE(LM::DatLib::LoadText((dir.path() / "no" / "v.dat").wstring(), text));
  EXPECT_EQ(text, L"untouched");
}

TEST(DatLib, XorScramblesAndUnscrambles) {
  // 70 = 2 × 32 + 6.
  std::string bytes(70, 'q');  // two 32-byte steps and a tail
  // Xor returns how many bytes it changed. XORing twice with 0x21 brings back 'q'.
  EXPECT_EQ(LM::DatLib::Xor(bytes.data(), 70, 0x21), 70u);
  EXPECT_EQ(bytes, std::string(70, static_cast<char>('q' ^ 0x21)));
  LM::DatLib::Xor(bytes.data(), 70, 0x21);
  EXPECT_EQ(bytes, std::string(70, 'q'));
  EXPECT_EQ(LM::DatLib::Xor(bytes.data(), 0, 1), 0u);
  // The length is signed: a negative count changes nothing and returns 0.
  EXPECT_EQ(LM::DatLib::Xor(bytes.data(), -3, 1), 0u);
}

}  // namespace

}  // namespace dat_lib
