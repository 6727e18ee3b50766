/*
 * Tests C7zPackage, which opens a 7z archive from a file or memory and unpacks its files below a
 * target folder, and the C7zArchive handle with its C-style lookup functions. Archives come from
 * Make7z, so each case controls the entry kinds, names and compression exactly. Extraction is
 * checked by listing the target, reading files back and checking modes. The refusal cases check
 * LastFailure and that nothing was written. The entry-count and decoded-byte bounds are probed
 * right at their limits. Lookups are checked by whole name and by the archive's own index, where
 * folders hold indexes but are not entries.
 */
#include "common/seven_zip_package.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/seven_zip_lookup.h"
#include "common/tests/seven_zip_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::ScopedTempDir;
using LM::C7zFailure;
using lumo::test::Item;
using lumo::test::Make7z;

std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every path below `folder`, relative, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> paths;
  // A missing folder gives an empty list instead of an iterator error.
  if (!fs::exists(folder)) return paths;
  // Linked folders are listed but not entered, because recursive_directory_iterator does not
  // follow symlinks by default.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Eight entries, three of them folders, leave five files. The deep/er/still folders have no
// entries of their own and must be made during unpacking. The empty folder entry is missing from
// the expected listing. The last name is non-ASCII UTF-8 in both of its parts.
const std::vector<Item> kPackage = {
    {Item::kFolder, "skins", ""},
    {Item::kFile, "readme.txt", "read me\n"},
    {Item::kFolder, "skins/dark", ""},
    {Item::kFile, "skins/dark/theme.xml", std::string(100000, 'x') + "<theme/>"},
    {Item::kFile, "empty.dat", ""},
    {Item::kFile, "deep/er/still/leaf.bin", std::string("\0\1\2\xff", 4)},
    {Item::kFolder, "trailing", ""},
    {Item::kFile, "\xe7\x9a\xae\xe8\x82\xa4/\xe4\xb8\xbb.xml", "<zh/>"},
};

TEST(C7zPackage, ExtractsFilesIntoTheirFolders) {
  // Each compression method, stored included, must give the same result.
  for (const char* compression : {"lzma1", "lzma2", "store"}) {
    SCOPED_TRACE(compression);
    ScopedTempDir dir;
    const fs::path archive = dir.WriteFile("package.7z", Make7z(kPackage, compression));
    LM::C7zPackage package;
    ASSERT_TRUE(package.OpenFile(archive.wstring()));
    EXPECT_EQ(package.Count(), 5u);  // folders are not counted
    const fs::path target = dir.path() / "out" / "plugins";  // made as needed
    package.SetTargetFolder(target.wstring());
    // On failure, the message shows LastFailure as a number.
    ASSERT_TRUE(package.ExtractAll()) << static_cast<int>(package.LastFailure());

    EXPECT_EQ(Listing(target),
              (std::vector<std::string>{"deep", "deep/er", "deep/er/still", "deep/er/still/leaf.bin",
                                        "empty.dat", "readme.txt", "skins", "skins/dark",
                                        "skins/dark/theme.xml", "\xe7\x9a\xae\xe8\x82\xa4",
                                        "\xe7\x9a\xae\xe8\x82\xa4/\xe4\xb8\xbb.xml"}));
    EXPECT_EQ(ReadAll(target / "readme.txt"), "read me\n");
    EXPECT_EQ(ReadAll(target / "skins/dark/theme.xml"), kPackage[3].data);
    EXPECT_EQ(ReadAll(target / "deep/er/still/leaf.bin"), kPackage[5].data);
    EXPECT_TRUE(fs::is_regular_file(target / "empty.dat"));
    EXPECT_EQ(fs::file_size(target / "empty.dat"), 0u);
    struct stat info {};
    ASSERT_EQ(::stat((target / "readme.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);  // not the archive's 0600

    // Unpacking again replaces the files.
    std::ofstream(target / "readme.txt") << "changed by hand, and longer than before";
    // The second ExtractAll reuses the open package. The hand-written text is longer, so a file
    // that was only overwritten from the start would keep a tail.
    ASSERT_TRUE(package.ExtractAll());
    EXPECT_EQ(ReadAll(target / "readme.txt"), "read me\n");
  }
}

TEST(C7zPackage, RefusesEntriesThatLeaveTheTargetAndWritesNothing) {
  struct Case {
    const char* what;
    Item bad;
  } const cases[] = {
      {"parent step", {Item::kFile, "../x", "escaped"}},
      {"parent step inside", {Item::kFile, "a/../../x", "escaped"}},
      {"backslash parent step", {Item::kFile, "..\\x", "escaped"}},
      {"absolute", {Item::kFile, "/tmp/lumo-7z-absolute-entry", "escaped"}},
      {"symbolic link", {Item::kLink, "link", "/etc/passwd"}},
      {"device", {Item::kDevice, "null", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    // The bad entry comes last, after files that would have been written.
    const std::string bytes = Make7z({{Item::kFile, "good.txt", "ok"}, c.bad});
    LM::C7zPackage package;
    // Opening succeeds despite the bad entry, so the check happens during extraction.
    ASSERT_TRUE(package.OpenMemory(bytes.data(), bytes.size()));
    const fs::path target = dir.path() / "a" / "target";
    package.SetTargetFolder(target.wstring());
    EXPECT_FALSE(package.ExtractAll());
    EXPECT_EQ(package.LastFailure(), C7zFailure::kUnsafeEntry);
    // The whole scratch folder is listed, not just the target, which proves the target's parent
    // folders were not made either and good.txt was not written before the bad entry was found.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists("/tmp/lumo-7z-absolute-entry"));
  }
}

TEST(C7zPackage, NeverWritesThroughALinkBelowTheTarget) {
  ScopedTempDir dir;
  const fs::path target = dir.path() / "target";
  const fs::path outside = dir.path() / "outside";
  fs::create_directories(target);
  fs::create_directories(outside);
  std::ofstream(outside / "file") << "keep";
  // target/sub links to a folder outside the target, and target/file links to a file outside it.
  fs::create_directory_symlink(outside, target / "sub");
  fs::create_symlink(outside / "file", target / "file");

  const std::string bytes =
      Make7z({{Item::kFile, "file", "replaced"}, {Item::kFile, "sub/inner", "escaped"}});
  LM::C7zPackage package;
  ASSERT_TRUE(package.OpenMemory(bytes.data(), bytes.size()));
  package.SetTargetFolder(target.wstring());
  EXPECT_FALSE(package.ExtractAll());
  // The run fails on the entry that would pass through sub. This is reported as a write failure,
  // not as an unsafe entry.
  EXPECT_EQ(package.LastFailure(), C7zFailure::kWriteFailed);
  // The link named like the file was replaced, not written through; the
  // linked folder was not entered.
  EXPECT_FALSE(fs::is_symlink(target / "file"));
  EXPECT_EQ(ReadAll(target / "file"), "replaced");
  EXPECT_EQ(ReadAll(outside / "file"), "keep");
  EXPECT_FALSE(fs::exists(outside / "inner"));
}

TEST(C7zPackage, WriteFailuresAreReported) {
  ScopedTempDir dir;
  // A target that is a file, and an entry whose folder is another entry's file.
  const fs::path file_target = dir.WriteFile("plain", "x");
  const std::string bytes = Make7z({{Item::kFile, "a", "file"}, {Item::kFile, "a/b", "below"}});
  LM::C7zPackage package;
  ASSERT_TRUE(package.OpenMemory(bytes.data(), bytes.size()));
  package.SetTargetFolder(file_target.wstring());
  // A target that is a plain file fails when writing.
  EXPECT_FALSE(package.ExtractAll());
  EXPECT_EQ(package.LastFailure(), C7zFailure::kWriteFailed);
  package.SetTargetFolder((dir.path() / "t").wstring());
  // The second run writes a, then cannot make a folder named a for a/b, so it fails after a is
  // already in place.
  EXPECT_FALSE(package.ExtractAll());
  EXPECT_EQ(package.LastFailure(), C7zFailure::kWriteFailed);
  EXPECT_EQ(ReadAll(dir.path() / "t" / "a"), "file");
  // No temporary file is left behind.
  EXPECT_EQ(Listing(dir.path() / "t"), std::vector<std::string>{"a"});

  package.Close();
  // After Close there is nothing to unpack, and kNoArchive is reported.
  EXPECT_FALSE(package.ExtractAll());
  EXPECT_EQ(package.LastFailure(), C7zFailure::kNoArchive);
}

TEST(C7zPackage, OpenFileRefusesWhatIsNoArchive) {
  ScopedTempDir dir;
  std::string damaged = Make7z({{Item::kFile, "a.txt", std::string(5000, 'a')}}, "store");
  damaged[100] ^= 0x55;  // inside the stored data: the checksum fails
  // Missing, empty and folder paths cannot be read. Bytes without a 7z header, including a zip
  // signature and an archive cut to 200 bytes, give kNotArchive. A checksum failure gives
  // kDamaged, found while opening.
  struct Case {
    const char* what;
    fs::path path;
    C7zFailure failure;
  } const cases[] = {
      {"missing", dir.path() / "missing.7z", C7zFailure::kUnreadable},
      {"empty", dir.WriteFile("empty.7z", ""), C7zFailure::kUnreadable},
      {"folder", dir.path(), C7zFailure::kUnreadable},
      {"text", dir.WriteFile("text.7z", "this is no archive at all"), C7zFailure::kNotArchive},
      {"zip", dir.WriteFile("zip.7z", std::string("PK\3\4", 4) + std::string(60, '\0')),
       C7zFailure::kNotArchive},
      {"cut short", dir.WriteFile("cut.7z", Make7z(kPackage).substr(0, 200)),
       C7zFailure::kNotArchive},
      {"damaged data", dir.WriteFile("damaged.7z", damaged), C7zFailure::kDamaged},
  };
  for (const Case& c : cases) {
    LM::C7zPackage package;
    EXPECT_FALSE(package.OpenFile(c.path.wstring())) << c.what;
    EXPECT_EQ(package.LastFailure(), c.failure) << c.what;
    // Each failed open leaves the package empty, with no count and no archive handle.
    EXPECT_EQ(package.Count(), 0u) << c.what;
    EXPECT_EQ(package.archive(), nullptr) << c.what;
  }
}

TEST(C7zPackage, EntryCountIsBounded) {
  std::vector<Item> items;
  // 70000 files exceed kMaxEntries. Resizing keeps the first kMaxEntries of them, which makes an
  // archive exactly at the bound, and that one must still open.
  for (int i = 0; i < 70000; ++i) items.push_back({Item::kFile, "f" + std::to_string(i), ""});
  const std::string too_many = Make7z(items);
  items.resize(LM::C7zArchive::kMaxEntries);
  const std::string at_limit = Make7z(items);

  LM::C7zFailure failure = C7zFailure::kNone;
  EXPECT_EQ(LM::C7zArchive::OpenMemory(too_many.data(), too_many.size(), &failure), nullptr);
  EXPECT_EQ(failure, C7zFailure::kTooManyEntries);
  const auto archive = LM::C7zArchive::OpenMemory(at_limit.data(), at_limit.size(), &failure);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->entries().size(), LM::C7zArchive::kMaxEntries);
}

TEST(C7zPackage, DecodedBytesAreBounded) {
  const std::string bytes = Make7z({{Item::kFile, "a", std::string(1000, 'a')},
                                    {Item::kFile, "b", std::string(1000, 'b')},
                                    {Item::kFile, "c", std::string(1000, 'c')}});
  // The three files decode to 3000 bytes in all. A limit one below that fails with kTooLarge and a
  // limit equal to it succeeds, so the bound is inclusive.
  for (const std::uint64_t limit : {2999ull, 3000ull}) {
    LM::C7zFailure failure = C7zFailure::kNone;
    const auto archive =
        LM::C7zArchive::OpenMemory(bytes.data(), bytes.size(), &failure, {100, limit});
    EXPECT_EQ(archive != nullptr, limit == 3000) << limit;
    EXPECT_EQ(failure, limit == 3000 ? C7zFailure::kNone : C7zFailure::kTooLarge) << limit;
  }
}

TEST(C7zArchive, LookupByNameAndIndex) {
  const std::string bytes = Make7z(kPackage);
  // release hands ownership to the C-style functions, and C7zClose at the end frees the archive.
  LM::C7zArchive* handle = LM::C7zArchive::OpenMemory(bytes.data(), bytes.size()).release();
  ASSERT_NE(handle, nullptr);
  std::uint32_t count = 0;
  ASSERT_EQ(LM::C7zGetCount(handle, &count), LM::kC7zOk);
  EXPECT_EQ(count, 5u);

  std::uint32_t index = 0;
  std::uint64_t size = 0;
  ASSERT_EQ(LM::C7zFindName(handle, L"skins/dark/theme.xml", &index, &size), LM::kC7zOk);
  EXPECT_EQ(size, kPackage[3].data.size());
  std::uint32_t length = 0;
  // The name skins/dark/theme.xml has 20 characters, so the length of 21 is the buffer size a
  // caller must allocate.
  ASSERT_EQ(LM::C7zGetNameLength(handle, index, &length), LM::kC7zOk);
  EXPECT_EQ(length, 21u);  // the NUL counts
  std::string data(size, '\0');
  // The buffer is prefilled with '?', so the check of its last element proves the terminator was
  // written.
  std::vector<wchar_t> name(length, L'?');
  ASSERT_EQ(LM::C7zGetDataAndName(handle, index, data.data(), name.data()), LM::kC7zOk);
  EXPECT_EQ(data, kPackage[3].data);
  EXPECT_EQ(std::wstring(name.data()), L"skins/dark/theme.xml");
  EXPECT_EQ(name.back(), L'\0');

  ASSERT_EQ(LM::C7zFindNameA(handle, "empty.dat", &index, &size), LM::kC7zOk);
  EXPECT_EQ(size, 0u);
  // An empty file's data can be fetched with a null buffer, since nothing is copied.
  EXPECT_EQ(LM::C7zGetData(handle, index, nullptr), LM::kC7zOk);

  // Only whole names match; folders and unknown indexes are no entries.
  EXPECT_EQ(LM::C7zFindName(handle, L"skins/dark/theme", &index, &size), LM::kC7zFailed);
  EXPECT_EQ(LM::C7zFindName(handle, L"skins/dark/theme.xml2", &index, &size), LM::kC7zFailed);
  // skins is a folder entry, so it is not found.
  EXPECT_EQ(LM::C7zFindName(handle, L"skins", &index, &size), LM::kC7zFailed);
  // Indexes are the archive's, where folders take places of their own.
  std::set<std::uint32_t> file_indexes;
  for (const Item& item : kPackage) {
    if (item.kind != Item::kFile) continue;
    ASSERT_EQ(LM::C7zFindNameA(handle, item.name.c_str(), &index, &size), LM::kC7zOk);
    EXPECT_EQ(size, item.data.size());
    std::uint64_t by_index = 0;
    ASSERT_EQ(LM::C7zGetSize(handle, index, &by_index), LM::kC7zOk);
    EXPECT_EQ(by_index, size);
    file_indexes.insert(index);
  }
  ASSERT_EQ(file_indexes.size(), 5u);
  // Each index below the item count that no file holds belongs to a folder, and C7zGetSize fails
  // for it.
  for (std::uint32_t i = 0; i < kPackage.size(); ++i) {
    if (file_indexes.count(i) == 0) {
      EXPECT_EQ(LM::C7zGetSize(handle, i, &size), LM::kC7zFailed) << i;
    }
  }
  // An index past the archive's entries fails, as does a null handle in C7zGetCount or C7zClose.
  EXPECT_EQ(LM::C7zGetSize(handle, 99, &size), LM::kC7zFailed);
  EXPECT_EQ(LM::C7zGetCount(nullptr, &count), LM::kC7zFailed);
  EXPECT_EQ(LM::C7zClose(nullptr), LM::kC7zFailed);
  EXPECT_EQ(LM::C7zClose(handle), LM::kC7zOk);
}

}  // namespace
