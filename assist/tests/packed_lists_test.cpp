/*
 * Checks that the version table and the recommend list, two singletons reading packed files from
 * one program folder, treat a missing file as an empty list, fail on a damaged one, and load a
 * properly packed empty document.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "assist/config_version.h"
#include "assist/recommend_query.h"
#include "common/dat_lib.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// A missing file is an empty list, a damaged one fails the load, and neither
// invents records.
TEST(PackedListsTest, MissingFileIsEmptyDamagedFileFails) {
  lumo::test::ScopedTempDir folder;
  const std::wstring program_folder = FromNativePath(folder.path().string()) + L"/";
  assist::ConfigVersion* versions = assist::ConfigVersion::GetInstance();
  query::RecommendQuery* list = query::RecommendQuery::GetInstance();
  // Both singletons look in the same folder, and the files below are placed where they read them:
  // verct.dat at the top and qr.dat under dat/.
  versions->SetFolder(program_folder);
  list->SetFolder(program_folder);

  // With no files yet, each load still succeeds.
  EXPECT_TRUE(versions->Load());
  EXPECT_TRUE(list->Load());

  std::ofstream(folder.path() / "verct.dat") << "KPDF";
  std::filesystem::create_directories(folder.path() / "dat");
  std::ofstream(folder.path() / "dat" / "qr.dat") << "KPDF";
  // The bare "KPDF" stub is not a readable packed file, so both loads fail and both counts stay at
  // zero.
  EXPECT_FALSE(versions->Load());
  EXPECT_FALSE(list->Load());
  EXPECT_EQ(versions->VersionCount(), 0u);
  EXPECT_EQ(list->Count(), 0u);

  const std::string xml = "<Main/>";
  DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<uint32_t>(xml.size());
  packed.key = 0x3C;
  ASSERT_TRUE(DatLib::WriteFile((folder.path() / "verct.dat").wstring(), packed));
  const std::string empty_list = "<Main/>";
  // The copy keeps the same key, and only the payload pointer and size change. The description
  // holds pointers, so both strings must outlive WriteFile.
  DatLibDescription packed_list = packed;
  packed_list.payload = empty_list.data();
  packed_list.payload_size = static_cast<uint32_t>(empty_list.size());
  ASSERT_TRUE(DatLib::WriteFile((folder.path() / "dat" / "qr.dat").wstring(), packed_list));
  // Packed files over the same paths load again, so the earlier failure came from the content and
  // not from the files being present.
  EXPECT_TRUE(versions->Load());
  EXPECT_TRUE(list->Load());
}

}  // namespace
}  // namespace LM
