// Why a file given to the window is refused before any list is made.
#include "viewer/view/open_refusal.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// The language folder comes from LUMO_SOURCE_DIR when it is set, and otherwise from three levels
// above this source file's folder; either way res/lang is appended.
fs::path OpenRefusalLangFolder() {
  const char* source = std::getenv("LUMO_SOURCE_DIR");
  const fs::path root = source ? fs::path(source) : fs::path(__FILE__).parent_path() / ".." / ".." / "..";
  return root / "res" / "lang";
}

// OpenRefusalKey returns null for a path it accepts and a string key for one it refuses; both
// sides become "none" when null, so the two results compare as strings.
TEST(OpenRefusal, EachKindOfRefusalHasItsReason) {
  lumo::test::ScopedTempDir dir;
  const fs::path picture = dir.path() / "a.png";
  std::ofstream(picture) << "any bytes: the content is the loader's to judge";
  std::ofstream(dir.path() / "notes.txt") << "text";
  // A folder with a picture extension still has to be refused as not a file.
  fs::create_directories(dir.path() / "x.jpg");
  // A named pipe with a .png name; the table depends on it, so failing to create it stops the
  // test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
  // A .pbm is accepted when the user opens it but refused at startup with its own key.
  std::ofstream(dir.path() / "x.pbm") << "P1\n1 1\n0\n";
  const struct {
    fs::path path;
    const wchar_t* key;
    // Rows that name no source are user opens.
    OpenSource source = OpenSource::kUser;
  } cases[] = {
      {picture, nullptr},
      {picture, nullptr, OpenSource::kStartup},
      // Listed in the folder but not opened at start: the reason says so.
      {dir.path() / "x.pbm", nullptr},
      {dir.path() / "x.pbm", L"IDS_MAINAPP_OPEN_FAIL_STARTTYPE", OpenSource::kStartup},
      {dir.path() / "notes.txt", L"IDS_MAINAPP_OPEN_FAIL_TYPE", OpenSource::kStartup},
      {dir.path() / "gone.png", L"IDS_MAINAPP_OPEN_FAIL_MISSING"},
      {dir.path() / "a.png" / "b.png", L"IDS_MAINAPP_OPEN_FAIL_MISSING"},
      {dir.path() / "x.jpg", L"IDS_MAINAPP_FAIL_NOTFILE"},
      {dir.path() / "x.jpg/", L"IDS_MAINAPP_FAIL_NOTFILE"},
      {dir.path() / "pipe.png", L"IDS_MAINAPP_FAIL_NOTFILE"},
      {dir.path() / "notes.txt", L"IDS_MAINAPP_OPEN_FAIL_TYPE"},
  };
  // A path under a regular file, such as a.png/b.png, counts as missing, and a trailing slash on a
  // folder still counts as not a file.
  for (const auto& c : cases) {
    const wchar_t* key = OpenRefusalKey(c.path.wstring(), c.source);
    EXPECT_EQ(std::wstring(key ? key : L"none"), std::wstring(c.key ? c.key : L"none"))
        << c.path;
  }
}

// The strings are loaded from the real language folder; OpenRefusalText prefixes the translated
// reason with the file's name and a colon, dropping any trailing slash, so "/p/x.jpg/" becomes
// "x.jpg".
TEST(OpenRefusal, TheTipNamesTheFileInTheUsersLanguage) {
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", OpenRefusalLangFolder().wstring()));
  SetCurrentLanguage("English");
  EXPECT_EQ(OpenRefusalText(L"/p/x.jpg/", L"IDS_MAINAPP_FAIL_NOTFILE"),
            L"x.jpg: This is not a picture file (a folder, pipe or device).");
  // The same call follows a language switch, with no reload needed.
  SetCurrentLanguage("Chinese");
  EXPECT_EQ(OpenRefusalText(L"/p/照片.png", L"IDS_MAINAPP_OPEN_FAIL_MISSING"),
            L"照片.png: 此文件不存在：它可能已被移动、重命名或删除。");
}

}  // namespace
}  // namespace LM
