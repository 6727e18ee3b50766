/*
 * Tests ProfileService. It derives its data, user, program and config paths from three base
 * folders given to Init, and keeps integer, boolean, double and string values of the ProConfig
 * section of Config.ini. Each test builds fresh base folders under a scoped temporary root through
 * Folders and calls Init. It then reads or sets values and calls Save, and often reopens with a
 * second service to see what reached the file. Save writes to the program folder's Config.ini, or
 * to the user copy when the program folder cannot be written or a user copy was loaded over it.
 * The singleton test checks only that every thread gets the same object from GetInstance.
 */
#include "common/profile_service.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::ScopedTempDir;

// A file that cannot be opened reads as empty.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The three base folders of one test: local app data, program, user config.
struct Folders {
  ScopedTempDir root;
  // app_data is never created here, so Init must make whatever it needs below it.
  fs::path app_data = root.path() / "share";
  fs::path program = root.path() / "program";
  fs::path user_config = root.path() / "config" / "LumoImagebox";

  // Only the program folder exists before Init, so a test can write Config.ini into it right away.
  Folders() { fs::create_directories(program); }
  bool Init(ProfileService& service) const {
    // Both base folders get a trailing slash to show that Init accepts one. GetProgramFolder is
    // then expected without it.
    return service.Init(app_data.wstring() + L"/", program.wstring() + L"/",
                        user_config.wstring());
  }
  fs::path ProgramIni() const { return program / "Config.ini"; }
  fs::path UserIni() const { return user_config / "Config.ini"; }
};

TEST(ProfileService, FoldersAfterInit) {
  Folders f;
  ProfileService service;
  EXPECT_EQ(service.GetUserFolder(), L"") << "empty before Init";
  ASSERT_TRUE(f.Init(service));

  // The data folder is a fixed application folder name joined to app_data. The user folder lies
  // below it, and the large-disk folder equals it.
  const fs::path data = f.app_data / "LumoImagebox";
  EXPECT_EQ(service.GetDataFolder(), data.wstring());
  EXPECT_EQ(service.GetUserFolder(), (data / "User").wstring());
  EXPECT_EQ(service.GetLargeDiskFolder(), data.wstring());
  EXPECT_EQ(service.GetProgramFolder(), f.program.wstring()) << "no trailing separator";
  EXPECT_EQ(service.GetLanguagerFolder(), (f.program / "languager").wstring());
  EXPECT_EQ(service.GetRtmpFolder(), (f.program / "rtmp_nginx").wstring());
  EXPECT_EQ(service.GetConfigPath(), f.ProgramIni().wstring());

  EXPECT_TRUE(fs::is_directory(data / "User")) << "created on a first start";
  // The languager and rtmp_nginx paths are only named, not created.
  EXPECT_FALSE(fs::exists(f.program / "languager"));
  EXPECT_FALSE(fs::exists(f.program / "rtmp_nginx"));
}

TEST(ProfileService, MissingBaseFoldersEndInitEarly) {
  ScopedTempDir root;
  ProfileService no_app_data;
  // With no app data base, Init stops before anything else, so even the program folder stays empty
  // and no Config.ini is read.
  EXPECT_FALSE(no_app_data.Init(L"", (root.path() / "p").wstring(), L""));
  EXPECT_EQ(no_app_data.GetDataFolder(), L"");
  EXPECT_EQ(no_app_data.GetProgramFolder(), L"");
  EXPECT_EQ(no_app_data.GetInteger("LanguagerID"), 0) << "Config.ini not loaded";

  ProfileService no_program;
  // With app data but no program base, the app data paths are still set up, yet every
  // program-based path is empty.
  EXPECT_FALSE(no_program.Init(root.path().wstring(), L"", L""));
  EXPECT_EQ(no_program.GetUserFolder(), (root.path() / "LumoImagebox" / "User").wstring());
  EXPECT_EQ(no_program.GetLanguagerFolder(), L"");
  EXPECT_EQ(no_program.GetConfigPath(), L"");
  EXPECT_FALSE(no_program.WriteString("Key", L"1")) << "no Config.ini, and never a relative one";
}

TEST(ProfileService, StoredUpdatePluginValues) {
  // Section and key names match without regard to case. A numeric prefix is read as the number, so
  // 12abc gives 12. Pure text or a missing key reads as 0.
  struct Case {
    const char* ini;
    int expected;
  } cases[] = {
      {"[ProConfig]\nUpdatePlugin=17\n", 17},
      {"[proconfig]\nupdateplugin=5\n", 5},
      {"[ProConfig]\nUpdatePlugin=-1\n", 0},  // -1 reads as missing
      {"[ProConfig]\nUpdatePlugin=abc\n", 0},
      {"[ProConfig]\nUpdatePlugin=12abc\n", 12},
      {"[ProConfig]\nLanguagerID=3\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    Folders f;
    // The empty case writes no file, so Init meets a program folder without Config.ini.
    if (*c.ini) std::ofstream(f.ProgramIni()) << c.ini;
    ProfileService service;
    ASSERT_TRUE(f.Init(service));
    EXPECT_EQ(service.GetInteger("UpdatePlugin"), c.expected) << c.ini;
  }
}

TEST(ProfileService, SaveWritesTheThreeKeysAndTheyComeBack) {
  Folders f;
  {
    ProfileService service;
    ASSERT_TRUE(f.Init(service));
    // With no Config.ini, LanguagerID defaults to 1 and UpdateRedbar to 0.
    EXPECT_EQ(service.GetInteger("LanguagerID"), 1);
    EXPECT_EQ(service.GetInteger("UpdateRedbar"), 0);
    service.SetInteger("UpdatePlugin", 23);
    service.SetInteger("UpdateRedbar", -7);
    EXPECT_TRUE(service.Save());
  }
  const std::string ini = ReadAll(f.ProgramIni());
  EXPECT_NE(ini.find("[ProConfig]"), std::string::npos);
  // LanguagerID reaches the file although it was never set, only defaulted.
  EXPECT_NE(ini.find("LanguagerID=1"), std::string::npos);
  EXPECT_NE(ini.find("UpdatePlugin=23"), std::string::npos);
  EXPECT_NE(ini.find("UpdateRedbar=-7"), std::string::npos);

  ProfileService again;
  ASSERT_TRUE(f.Init(again));
  EXPECT_EQ(again.GetInteger("UpdatePlugin"), 23);
  EXPECT_EQ(again.GetInteger("UpdateRedbar"), -7);
}

TEST(ProfileService, EveryValueKindRoundTrips) {
  Folders f;
  {
    ProfileService service;
    ASSERT_TRUE(f.Init(service));
    service.SetBoolean("Flag", true);
    // A double is stored as an integer, so -2.9 becomes -2 on disk and reads back as -2.0.
    service.SetValue("Ratio", LM::TypedValue::Double(-2.9));
    service.SetValue("Name", LM::TypedValue::String(L"图片 one"));
    EXPECT_TRUE(service.Save());
  }
  const std::string ini = ReadAll(f.ProgramIni());
  EXPECT_NE(ini.find("Flag=1"), std::string::npos);
  EXPECT_NE(ini.find("Ratio=-2\n"), std::string::npos) << "truncated toward zero";

  ProfileService again;
  ASSERT_TRUE(f.Init(again));
  // These sets are undone by LoadConfig, which shows that it rereads the file over values held in
  // memory.
  again.SetBoolean("Flag", false);
  again.SetValue("Ratio", LM::TypedValue::Double(0.5));
  again.SetValue("Name", LM::TypedValue::String(L"default"));
  again.LoadConfig();
  EXPECT_TRUE(again.GetBoolean("Flag"));
  EXPECT_EQ(again.GetDouble("Ratio"), -2.0);
  EXPECT_EQ(again.GetString("Name"), L"图片 one");

  // The wrong kind or a missing key reads as false, 0 or empty.
  EXPECT_EQ(again.GetString("UpdatePlugin"), L"");
  EXPECT_FALSE(again.GetBoolean("Name"));
  EXPECT_EQ(again.GetInteger("Nothing"), 0);
}

TEST(ProfileService, RawReadsAndWrites) {
  Folders f;
  ProfileService service;
  ASSERT_TRUE(f.Init(service));
  // The raw read gives -1 for a missing integer key, where GetInteger gives 0.
  EXPECT_EQ(service.ReadInt("Absent"), -1);
  EXPECT_EQ(service.ReadString("Absent"), L"");
  EXPECT_TRUE(service.WriteString("Text", std::wstring(300, L'x')));
  // A 300-character write succeeds but reads back cut to 259 characters.
  EXPECT_EQ(service.ReadString("Text").size(), 259u);
  EXPECT_FALSE(service.WriteString("Text", L"two\nlines")) << "an ini value is one line";
}

TEST(ProfileService, UnwritableProgramFolderWritesToTheUserCopy) {
  Folders f;
  // A program "folder" below a plain file: nobody, root included, can create
  // files there.
  std::ofstream(f.root.path() / "plain") << "x";
  const fs::path program = f.root.path() / "plain" / "program";

  {
    ProfileService service;
    // Init still succeeds although the program folder can never be made.
    ASSERT_TRUE(service.Init(f.app_data.wstring(), program.wstring(), f.user_config.wstring()));
    service.SetInteger("UpdatePlugin", 12);
    EXPECT_TRUE(service.Save());
  }
  // Save fell back to the user copy, and a new service reads the value from it below.
  EXPECT_NE(ReadAll(f.UserIni()).find("UpdatePlugin=12"), std::string::npos);

  ProfileService again;
  ASSERT_TRUE(again.Init(f.app_data.wstring(), program.wstring(), f.user_config.wstring()));
  EXPECT_EQ(again.GetInteger("UpdatePlugin"), 12);
}

TEST(ProfileService, UserCopyOverlaysTheProgramFolderKeyByKey) {
  Folders f;
  const std::string shipped = "[ProConfig]\nLanguagerID=7\nUpdatePlugin=5\n";
  std::ofstream(f.ProgramIni()) << shipped;
  fs::create_directories(f.user_config);
  std::ofstream(f.UserIni()) << "[ProConfig]\nUpdatePlugin=9\n";

  ProfileService service;
  ASSERT_TRUE(f.Init(service));
  // The user copy wins for the keys it has, and the program folder's file supplies the rest.
  EXPECT_EQ(service.GetInteger("UpdatePlugin"), 9);
  EXPECT_EQ(service.GetInteger("LanguagerID"), 7);

  service.SetInteger("UpdateRedbar", 4);
  EXPECT_TRUE(service.Save());
  EXPECT_EQ(ReadAll(f.ProgramIni()), shipped) << "once overlaid, writes go to the user copy";
  EXPECT_NE(ReadAll(f.UserIni()).find("UpdateRedbar=4"), std::string::npos);
}

TEST(ProfileService, OneInstanceForEveryThread) {
  ProfileService* seen[4] = {};
  std::thread threads[4];
  // Four threads call GetInstance at once. Each must get the same pointer as a later call on the
  // main thread.
  for (int i = 0; i < 4; ++i) threads[i] = std::thread([&seen, i] { seen[i] = ProfileService::GetInstance(); });
  for (std::thread& t : threads) t.join();
  for (ProfileService* s : seen) EXPECT_EQ(s, ProfileService::GetInstance());
}

}  // namespace
