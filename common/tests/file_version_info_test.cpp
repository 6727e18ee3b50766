/*
 * Tests CFileVersionInfo, which reads key=value version text from a version section of an ELF
 * file. One test reads the text that LUMO_VERSION_INFO puts into this test program. The others
 * build small ELF objects with TinyElf, in every class and byte order, and then corrupt single
 * header fields to check that a damaged or text-free file gives false and empty strings. Close, or
 * an Open that fails, leaves the object closed with every getter returning an empty string.
 */
#include "common/file_version_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/native_path.h"
#include "common/system_settings.h"
#include "common/version_section.h"
#include "tests/support/test_env.h"

// The test below expects the first FileVersion line to win, the trailing \r to be dropped, lines
// without '=' or with an empty key to be skipped, and only the first '=' to split key from value.
LUMO_VERSION_INFO("FileDescription=Lumo 测试程序\n"
                  "FileVersion=1.2.3.4\r\n"
                  "CompanyName=Lumo\n"
                  "FileVersion=9.9.9.9\n"
                  "no equals sign\n"
                  "=empty key\n"
                  "LegalCopyright=a=b\n");

// Named apart: the folder's tests are built as one unit.
namespace file_version_info {
namespace {

// Converts a path to the wide string Open takes.
std::wstring Wide(const std::filesystem::path& path) { return LM::FromNativePath(path.string()); }

// A minimal ELF object: header, section-name table, one data section, then
// the section headers (null, names, data). Field offsets follow the ELF
// format for the chosen class and byte order.
struct TinyElf {
  // true builds ELFCLASS64, false ELFCLASS32; bigEndian selects the byte order of every multi-byte
  // field Put writes.
  bool is64 = true;
  bool bigEndian = false;
  std::string sectionName = ".lumo_version";
  // The content of the version section; tests replace it to give empty or key-free text.
  std::string data = "FileDescription=Tiny\nProductName=Tiny product\n";

  // The header and section header entry sizes are those of the ELF format for each class.
  std::size_t headerSize() const { return is64 ? 64 : 52; }
  std::size_t entrySize() const { return is64 ? 64 : 40; }
  std::size_t wordSize() const { return is64 ? 8 : 4; }
  std::size_t namesOffset() const { return headerSize(); }
  // The section-name table: a leading empty name, ".shstrtab" at offset 1, then sectionName at
  // offset 11.
  std::string names() const { return std::string("\0.shstrtab\0", 11) + sectionName + '\0'; }
  std::size_t dataOffset() const { return namesOffset() + names().size(); }
  // Rounds the end of the data up to a multiple of 8. With the defaults: header 64, name table 25
  // and data 46 end at 135, so the section headers start at 136.
  std::size_t sectionHeadersOffset() const { return (dataOffset() + data.size() + 7) & ~std::size_t{7}; }
  // Gives the file offset of a field in section header index, choosing the 32- or 64-bit field
  // offset by class.
  std::size_t sectionField(int index, std::size_t field32, std::size_t field64) const {
    return sectionHeadersOffset() + static_cast<std::size_t>(index) * entrySize() +
           (is64 ? field64 : field32);
  }
  // Offsets of fields tests break on purpose.
  std::size_t shoffField() const { return is64 ? 0x28 : 0x20; }
  std::size_t shentsizeField() const { return is64 ? 0x3A : 0x2E; }
  std::size_t shnumField() const { return is64 ? 0x3C : 0x30; }
  std::size_t shstrndxField() const { return is64 ? 0x3E : 0x32; }
  std::size_t nameField(int index) const { return sectionField(index, 0, 0); }
  std::size_t typeField(int index) const { return sectionField(index, 4, 4); }
  std::size_t offsetField(int index) const { return sectionField(index, 16, 24); }
  std::size_t sizeField(int index) const { return sectionField(index, 20, 32); }

  // Writes value into width bytes at at, lowest byte first, or highest first when bigEndian.
  void Put(std::string& bytes, std::size_t at, std::uint64_t value, std::size_t width) const {
    for (std::size_t i = 0; i < width; ++i) {
      std::size_t shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
      bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
  }

  // Lays out the header, name table, data and three section headers (null, names, data) into one
  // buffer; the zero fill leaves entry 0 as the null section.
  std::string Build() const {
    std::string bytes(sectionHeadersOffset() + 3 * entrySize(), '\0');
    bytes.replace(0, 4, "\x7F" "ELF");
    // The identification bytes are class, byte order and ELF version 1.
    bytes[4] = is64 ? 2 : 1;
    bytes[5] = bigEndian ? 2 : 1;
    bytes[6] = 1;
    Put(bytes, 16, 1, 2);  // relocatable object
    Put(bytes, shoffField(), sectionHeadersOffset(), wordSize());
    Put(bytes, shentsizeField(), entrySize(), 2);
    Put(bytes, shnumField(), 3, 2);
    // Section 1 is named as the section-name table, so the reader can look up section names.
    Put(bytes, shstrndxField(), 1, 2);
    bytes.replace(namesOffset(), names().size(), names());
    bytes.replace(dataOffset(), data.size(), data);
    const std::uint64_t kStringTable = 3, kProgramBits = 1;
    // Name offsets 1 and 11 point to ".shstrtab" and sectionName within the name table built by
    // names().
    Put(bytes, nameField(1), 1, 4);
    Put(bytes, typeField(1), kStringTable, 4);
    Put(bytes, offsetField(1), namesOffset(), wordSize());
    Put(bytes, sizeField(1), names().size(), wordSize());
    Put(bytes, nameField(2), 11, 4);
    Put(bytes, typeField(2), kProgramBits, 4);
    Put(bytes, offsetField(2), dataOffset(), wordSize());
    Put(bytes, sizeField(2), data.size(), wordSize());
    return bytes;
  }
};

// Reads the version text compiled into the running test program, found through its own executable
// path.
TEST(FileVersionInfo, ReadsTheTextsCompiledIntoOurOwnProgram) {
  LM::CFileVersionInfo info;
  ASSERT_TRUE(info.Open(LM::GetExePath()));
  EXPECT_EQ(info.GetFileDescription(), L"Lumo 测试程序");
  EXPECT_EQ(info.GetFileVersion(), L"1.2.3.4");  // the first line of a key counts
  EXPECT_EQ(info.GetCompanyName(), L"Lumo");
  EXPECT_EQ(info.GetLegalCopyright(), L"a=b");
  EXPECT_EQ(info.GetProductName(), L"");
  // An empty key finds nothing.
  EXPECT_EQ(info.GetString(L""), L"");

  // After Close the getters return empty strings instead of the old values.
  info.Close();
  EXPECT_FALSE(info.IsOpen());
  EXPECT_EQ(info.GetFileDescription(), L"");
}

TEST(FileVersionInfo, ReadsBothClassesAndByteOrders) {
  lumo::test::ScopedTempDir dir;
  for (bool is64 : {false, true}) {
    for (bool bigEndian : {false, true}) {
      TinyElf elf;
      elf.is64 = is64;
      elf.bigEndian = bigEndian;
      LM::CFileVersionInfo info;
      // Every combination must parse the same text: 32- and 64-bit, little- and big-endian.
      ASSERT_TRUE(info.Open(Wide(dir.WriteFile("tiny.o", elf.Build())))) << is64 << bigEndian;
      EXPECT_EQ(info.GetFileDescription(), L"Tiny");
      EXPECT_EQ(info.GetProductName(), L"Tiny product");
    }
  }
}

// Each case breaks one thing in an otherwise valid file. Open must return false and leave the
// description empty rather than read outside the file or past the end of a buffer.
TEST(FileVersionInfo, FilesWithoutVersionTextOrDamagedOnesGiveFalse) {
  lumo::test::ScopedTempDir dir;
  const TinyElf elf;
  const std::string good = elf.Build();
  // Close to the largest 64-bit value, so adding an offset or size to it wraps.
  const std::uint64_t huge = ~std::uint64_t{0} - 8;
  // Copies the valid image and overwrites one field, so each case differs from good in that field
  // alone.
  auto put = [&](std::size_t at, std::uint64_t value, std::size_t width) {
    std::string bytes = good;
    elf.Put(bytes, at, value, width);
    return bytes;
  };
  TinyElf otherName;
  otherName.sectionName = ".lumo_versions";
  TinyElf emptyData;
  emptyData.data.clear();
  TinyElf noKeys;
  noKeys.data = "just words\n=no key\n";

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"text file", "FileDescription=not an ELF file\n"},
      {"header cut short", good.substr(0, 40)},
      {"section headers cut off", good.substr(0, elf.sectionHeadersOffset() + 10)},
      {"unknown class", [&] { std::string b = good; b[4] = 3; return b; }()},
      {"unknown byte order", [&] { std::string b = good; b[5] = 0; return b; }()},
      {"section headers past the end", put(elf.shoffField(), huge, 8)},
      {"no section headers", put(elf.shoffField(), 0, 8)},
      {"section header too small", put(elf.shentsizeField(), 8, 2)},
      {"section count far too large", put(elf.shnumField(), 0xFFFE, 2)},
      {"name table index out of range", put(elf.shstrndxField(), 7, 2)},
      {"name table past the end", put(elf.offsetField(1), huge, 8)},
      {"name table size wraps", put(elf.sizeField(1), huge, 8)},
      {"section name past the name table", put(elf.nameField(2), 5000, 4)},
      {"data past the end", put(elf.offsetField(2), good.size() - 4, 8)},
      {"data size wraps", put(elf.sizeField(2), huge, 8)},
      {"data larger than any version text", put(elf.sizeField(2), 1 << 20, 8)},
      {"data occupies no file space", put(elf.typeField(2), 8, 4)},
      {"no version section", otherName.Build()},
      {"empty version section", emptyData.Build()},
      {"version section without a key", noKeys.Build()},
  };
  // The same file name is overwritten for each case.
  for (const Case& c : cases) {
    LM::CFileVersionInfo info;
    EXPECT_FALSE(info.Open(Wide(dir.WriteFile("case.bin", c.bytes)))) << c.what;
    EXPECT_EQ(info.GetFileDescription(), L"") << c.what;
  }

  LM::CFileVersionInfo info;
  EXPECT_FALSE(info.Open(Wide(dir.path() / "missing")));
  EXPECT_FALSE(info.Open(Wide(dir.path())));
  // Missing files, directories and an empty path also give false.
  EXPECT_FALSE(info.Open(L""));
}

// A failed Open after a successful one drops the earlier file's text.
TEST(FileVersionInfo, AFailedOpenClosesWhatWasOpen) {
  lumo::test::ScopedTempDir dir;
  LM::CFileVersionInfo info;
  ASSERT_TRUE(info.Open(Wide(dir.WriteFile("tiny.o", TinyElf{}.Build()))));
  EXPECT_FALSE(info.Open(Wide(dir.WriteFile("text", "plain"))));
  EXPECT_FALSE(info.IsOpen());
  EXPECT_EQ(info.GetFileDescription(), L"");
}

}  // namespace

}  // namespace file_version_info
