/*
 * Tests CUserConfig within one process. Covered are the initial table on a first start, how ini
 * text becomes the one-byte settings and how Save writes them back, the string and record values,
 * the program folder's Version ini and its user copy, page resets, named accessors, running
 * without a shared block, and a save on a full disk. The fixture clears the user settings folder
 * and the user copy's folder before each test and points the config at a fresh program folder, so
 * each test begins as a first start. Each test sets the program folder before calling Init.
 */
#include "common/user_config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "common/native_path.h"
#include "common/user_config_keys.h"
#include "common/user_config_paths.h"
#include "platform/win/os/ini_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

using lumo::test::ScopedEnv;
namespace fs = std::filesystem;

// The same file that GetUserIniPath reports, built from UserSettingsFolderPath.
fs::path UserIni() { return fs::path(ToNativePath(UserSettingsFolderPath())) / "LumoImageboxUser.ini"; }
// Where the Version ini is kept when the program folder cannot be written.
fs::path UserCopy() { return fs::path(ToNativePath(ProgramIniUserCopyPath())); }

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  // Binary and trunc, so the file holds exactly the given text with no line-ending changes.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::optional<std::wstring> IniValue(const fs::path& file, const wchar_t* section,
                                     const wchar_t* key) {
  std::wstring value;
  // nullopt when the ini reader reports the key missing, so tests can tell an absent key from an
  // empty one.
  if (!win::CIniFile(FromNativePath(file.string())).GetString(section, key, &value)) {
    return std::nullopt;
  }
  return value;
}

class UserConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(UserIni().parent_path());
    fs::remove_all(UserCopy().parent_path());
    // The fixture passes the folder with a trailing slash and other tests pass it without one;
    // both forms give the same results.
    config_.SetProgramFolder(FromNativePath(program_.path().string()) + L"/");
  }

  // The program folder's Version ini shares the user ini's file name.
  fs::path ProgramIni() const { return program_.path() / "LumoImageboxUser.ini"; }

  lumo::test::ScopedTempDir program_;
  CUserConfig config_;
};

TEST_F(UserConfigTest, FirstStartHasTheInitialTable) {
  ASSERT_TRUE(config_.Init());
  for (int id = 0; id < kUserSettingCount; ++id) {
    EXPECT_EQ(config_.GetValue(id), UserSettingKeyOf(id).initial) << "id " << id;
  }
  EXPECT_EQ(config_.GetSelectLangType(), L"Chinese");
  EXPECT_TRUE(config_.GetIsFirstUse());
  EXPECT_TRUE(config_.GetIsDefaultOpenSoft());
  EXPECT_EQ(config_.GetUserIniPath(), UserSettingsFolderPath() + L"LumoImageboxUser.ini");
  EXPECT_TRUE(fs::is_directory(UserIni().parent_path())) << "the user folder is made";
}

struct LoadCase {
  const char* ini;
  int id;
  int expected;
};

TEST_F(UserConfigTest, ValuesReadFromTheIni) {
  // Each case writes one line. 300 keeps its low 8 bits, 300 - 256 = 44. Text that is not a number
  // reads 0, while a leading space and trailing letters still give 12. Key names match in any
  // case, and ids 22, 26 and 34 check that file-type keys reach their own bytes.
  const LoadCase cases[] = {
      {"IntervalTime=300", kIntervalTime, 44},  // low 8 bits
      {"IntervalTime=abc", kIntervalTime, 0},
      {"IntervalTime= 12abc", kIntervalTime, 12},
      {"UpdateType=", kUpdateType, 0},
      {"MouseWheelStatus=2", kMouseWheelStatus, 2},
      {"isclosEAPPSoftStatus=0", kIsCloseAppSoftStatus, 0},  // keys ignore case
      {"PNG=1", 22, 1},
      {"TIF=1", 26, 1},
      {"HDR=1", 34, 1},
  };
  for (const LoadCase& c : cases) {
    WriteText(UserIni(), std::string("[AppConfig]\n") + c.ini + "\n");
    // A new config per case, so each Init reads only that case's ini.
    CUserConfig config;
    config.SetProgramFolder(FromNativePath(program_.path().string()));
    ASSERT_TRUE(config.Init());
    EXPECT_EQ(config.GetValue(c.id), c.expected) << c.ini;
  }
}

struct SaveCase {
  int id;
  int byte;
  const wchar_t* written;
};

TEST_F(UserConfigTest, ValuesAsSaveWritesThem) {
  // Per the cases, Save maps some bytes: MouseWheelStatus 3 is written as 0, UpdateType 7 as 2,
  // OrderType 2 as 1 and IsAutoRun 9 as 1, while IntervalTime 255 is written as it is.
  const SaveCase cases[] = {
      {kMouseWheelStatus, 3, L"0"}, {kMouseWheelStatus, 2, L"2"}, {kUpdateType, 7, L"2"},
      {kUpdateType, 1, L"1"},       {kOrderType, 2, L"1"},        {kIntervalTime, 255, L"255"},
      {kIsAutoRun, 9, L"1"},        {kIsTipfileass, 0, L"0"},
  };
  ASSERT_TRUE(config_.Init());
  for (const SaveCase& c : cases) {
    config_.SetValue(c.id, c.byte);
    config_.Save();
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", UserSettingKeyOf(c.id).key), c.written)
        << UserSettingKeyOf(c.id).key << " " << c.byte;
  }
}

TEST_F(UserConfigTest, EveryKeyReachesItsOwnByteAndComesBackInOrder) {
  // Written in reverse so that only the key names, not their places, match.
  std::string text = "[AppConfig]\n";
  // Each id gets the value id + 1, so a key read into the wrong byte shows the wrong number.
  for (int id = kUserSettingCount - 1; id >= 0; --id) {
    std::wstring key = UserSettingKeyOf(id).key;
    text += std::string(key.begin(), key.end()) + "=" + std::to_string(id + 1) + "\n";
  }
  WriteText(UserIni(), text);
  ASSERT_TRUE(config_.Init());
  for (int id = 0; id < kUserSettingCount; ++id) EXPECT_EQ(config_.GetValue(id), id + 1);

  // Removing the ini first makes Save write a fresh file whose key order can be compared.
  fs::remove(UserIni());
  config_.Save();
  std::vector<std::wstring> expected;
  // Save writes the byte settings in UserSettingKeyOrder, followed by the four record keys.
  for (int id : UserSettingKeyOrder()) expected.push_back(UserSettingKeyOf(id).key);
  for (const wchar_t* key : {L"IsFirstUse", L"SelectLangType", L"IsDefaultOpenSoft", L"clientpos"}) {
    expected.push_back(key);
  }
  EXPECT_EQ(win::CIniFile(FromNativePath(UserIni().string())).KeyNames(L"AppConfig"), expected);

  CUserConfig reloaded;
  reloaded.SetProgramFolder(FromNativePath(program_.path().string()));
  ASSERT_TRUE(reloaded.Init());
  for (int id = 0; id < kUserSettingCount; ++id) {
    const UserSettingKey& key = UserSettingKeyOf(id);
    // WrittenText gives the text Save writes for a byte, which for mapped keys differs from id +
    // 1, so the reload expects that text's number.
    EXPECT_EQ(reloaded.GetValue(id), std::stoi(WrittenText(key, std::uint8_t(id + 1))))
        << key.key;
  }
}

TEST_F(UserConfigTest, RecordValuesAndTheirEdgeCases) {
  // Empty SelectLangType and IsFirstUse fall back to their initial values; InstallTimer needs more
  // than 32 bits; clientpos allows a space after a comma.
  WriteText(UserIni(),
            "[AppConfig]\nSelectLangType=\nIsFirstUse=\nIsDefaultOpenSoft=0\n"
            "InstallTimer=-1234567890123\nclientpos=1, 2,3,4\n");
  ASSERT_TRUE(config_.Init());
  EXPECT_EQ(config_.GetSelectLangType(), L"Chinese") << "present but empty";
  EXPECT_TRUE(config_.GetIsFirstUse()) << "present but empty";
  EXPECT_FALSE(config_.GetIsDefaultOpenSoft());
  EXPECT_EQ(config_.GetInstallTimer(), -1234567890123);
  const RECT pos = config_.GetClientPos();
  EXPECT_EQ(std::vector<int>({pos.left, pos.top, pos.right, pos.bottom}),
            std::vector<int>({1, 2, 3, 4}));

  config_.SetClientPos(5, -6, 7, 8);
  // SetClientPos writes the ini at once, without a Save.
  EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"clientpos"), L"5,-6,7,8") << "written at once";
  // Three parts, five parts, an empty value and an empty part are each refused by Load, which
  // keeps the rectangle from before.
  for (const char* bad : {"1,2,3", "1,2,3,4,5", "", "1,,2"}) {
    WriteText(UserIni(), std::string("[AppConfig]\nclientpos=") + bad + "\n");
    config_.Load();
    EXPECT_EQ(config_.GetClientPos().left, 5) << "'" << bad << "' keeps the previous rectangle";
    EXPECT_EQ(config_.GetClientPos().top, -6);
  }
}

TEST_F(UserConfigTest, SaveEndsTheFirstUseAndKeepsOtherSections) {
  // A comment line and a foreign section must survive Save.
  WriteText(UserIni(), "; the online services keep their own sections here\n"
                       "[assist]\nid=7\n[AppConfig]\nIsFirstUse=1\n");
  ASSERT_TRUE(config_.Init());
  config_.SetSelectLangType(L"English");
  config_.SetIsDefaultOpenSoft(0);
  config_.Save();
  // Save ends the first use both in memory and in the ini.
  EXPECT_FALSE(config_.GetIsFirstUse());
  EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"IsFirstUse"), L"0");
  EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"SelectLangType"), L"English");
  EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"IsDefaultOpenSoft"), L"0");
  EXPECT_EQ(IniValue(UserIni(), L"assist", L"id"), L"7");
  EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"version"), std::nullopt) << "never written";
}

TEST_F(UserConfigTest, ProgramFolderIni) {
  // No "lastupdatetimer": written back as "0" at every start; no "version":
  // the version is empty, not the initial text.
  WriteText(ProgramIni(), "[Version]\nother=1\n");
  ASSERT_TRUE(config_.Init());
  EXPECT_EQ(config_.GetVersion(), L"");
  // Init writes a missing lastupdatetimer back as 0.
  EXPECT_EQ(IniValue(ProgramIni(), L"Version", L"lastupdatetimer"), L"0");

  WriteText(ProgramIni(), "[Version]\nversion=2.1.0.7\nlastupdatetimer=1700000000\n");
  ASSERT_TRUE(config_.Init());
  EXPECT_EQ(config_.GetVersion(), L"2.1.0.7");
  EXPECT_EQ(config_.GetLastUpdateTime(), 1700000000);
  config_.SetLastUpdateTime(-5);
  // SetLastUpdateTime writes to the program folder's ini at once.
  EXPECT_EQ(IniValue(ProgramIni(), L"Version", L"lastupdatetimer"), L"-5");
  EXPECT_FALSE(fs::exists(UserCopy())) << "a writable program folder needs no user copy";
}

TEST_F(UserConfigTest, ReadOnlyProgramFolderIsOverlaidByTheUserCopy) {
  // A program folder that cannot take a file (it is below a file) stands for
  // an installed, read-only one, whoever runs the test.
  const fs::path blocked = program_.WriteFile("not-a-folder", "x");
  WriteText(UserCopy(), "[Version]\nversion=3.0\n");
  CUserConfig config;
  // bin beneath a regular file cannot be created, so the Version ini falls back to the user copy.
  config.SetProgramFolder(FromNativePath((blocked / "bin").string()));
  ASSERT_TRUE(config.Init());
  EXPECT_EQ(config.GetVersion(), L"3.0");
  config.SetLastUpdateTime(42);
  // The write goes to the user copy instead of the program folder.
  EXPECT_EQ(IniValue(UserCopy(), L"Version", L"lastupdatetimer"), L"42");

  CUserConfig again;
  again.SetProgramFolder(FromNativePath((blocked / "bin").string()));
  ASSERT_TRUE(again.Init());
  EXPECT_EQ(again.GetLastUpdateTime(), 42) << "the user copy overlays the program folder";

  // Once the program folder takes the write, a stale copy must not hide it.
  CUserConfig writable;
  writable.SetProgramFolder(FromNativePath(program_.path().string()));
  ASSERT_TRUE(writable.Init());
  // Once the program folder takes the write, a later Init reads 43 from it, not the 42 in the
  // stale user copy.
  writable.SetLastUpdateTime(43);
  CUserConfig reread;
  reread.SetProgramFolder(FromNativePath(program_.path().string()));
  ASSERT_TRUE(reread.Init());
  EXPECT_EQ(reread.GetLastUpdateTime(), 43);
}

TEST_F(UserConfigTest, WithoutUserFolderTheProgramIniIsLeftAlone) {
  const fs::path blocked = program_.WriteFile("config-file", "x");
  // Pointing XDG_CONFIG_HOME at a file leaves no usable user folder.
  ScopedEnv config_home("XDG_CONFIG_HOME", blocked.string());
  ASSERT_TRUE(config_.Init());
  // Without a user folder the version is the initial UNVERSION, no Version ini path is set, and
  // nothing is created in the program folder.
  EXPECT_EQ(config_.GetVersion(), L"UNVERSION");
  EXPECT_EQ(config_.GetVersionIniPath(), L"");
  EXPECT_FALSE(fs::exists(ProgramIni()));
  config_.Save();  // nowhere to write; must simply fail
  // The failed save keeps the in-memory initial value of 4.
  EXPECT_EQ(config_.GetValue(kIntervalTime), 4);
}

TEST_F(UserConfigTest, ResetsTouchOnlyTheirPage) {
  struct Page {
    void (CUserConfig::*reset)();
    int first;
    int last;
  };
  // The pages cover ids 0-4, 5-11, 12-48, 49-52 and 53; each reset must restore its own range to
  // the initial table and leave every other byte at 0x77.
  const Page pages[] = {
      {&CUserConfig::ResetNormalDefaults, 0, 4},
      {&CUserConfig::ResetHabitDefaults, 5, 11},
      {&CUserConfig::ResetAssociationDefaults, 12, 48},
      {&CUserConfig::ResetSliderDefaults, 49, 52},
      {&CUserConfig::ResetUpdaterDefaults, 53, 53},
  };
  ASSERT_TRUE(config_.Init());
  for (const Page& page : pages) {
    // 0x77 marks every byte, so a reset that touches a byte outside its page shows up.
    for (int id = 0; id < kUserSettingCount; ++id) config_.SetValue(id, 0x77);
    (config_.*page.reset)();
    for (int id = 0; id < kUserSettingCount; ++id) {
      const bool in_page = id >= page.first && id <= page.last;
      EXPECT_EQ(config_.GetValue(id), in_page ? UserSettingKeyOf(id).initial : 0x77)
          << "page from " << page.first << ", id " << id;
    }
  }
  for (int id = 0; id < kUserSettingCount; ++id) config_.SetValue(id, 0x77);
  config_.ResetAllDefaults();
  for (int id = 0; id < kUserSettingCount; ++id) {
    EXPECT_EQ(config_.GetValue(id), UserSettingKeyOf(id).initial) << id;
  }
}

TEST_F(UserConfigTest, NamedAccessorsReachTheirOwnByte) {
  struct Named {
    int id;
    std::uint8_t (CUserConfig::*get)() const;
    void (CUserConfig::*set)(int);
  };
  const Named named[] = {
      {0, &CUserConfig::GetIsAutoRun, &CUserConfig::SetIsAutoRun},
      {1, &CUserConfig::GetIsShowHideFolderOrFile, &CUserConfig::SetIsShowHideFolderOrFile},
      {2, &CUserConfig::GetIsHighspeedFileLoadMode, &CUserConfig::SetIsHighspeedFileLoadMode},
      {3, &CUserConfig::GetIsDefaultSeePicSoft, &CUserConfig::SetIsDefaultSeePicSoft},
      {4, &CUserConfig::GetIsCloseAppSoftStatus, &CUserConfig::SetIsCloseAppSoftStatus},
      {5, &CUserConfig::GetTopMostAllWnd, &CUserConfig::SetTopMostAllWnd},
      {6, &CUserConfig::GetIsOpenMoreWnd, &CUserConfig::SetIsOpenMoreWnd},
      {7, &CUserConfig::GetPageTurningWaitTips, &CUserConfig::SetPageTurningWaitTips},
      {8, &CUserConfig::GetSaveAutoRename, &CUserConfig::SetSaveAutoRename},
      {9, &CUserConfig::GetScreenWndSwitch, &CUserConfig::SetScreenWndSwitch},
      {10, &CUserConfig::GetMouseWheelStatus, &CUserConfig::SetMouseWheelStatus},
      {11, &CUserConfig::GetDelFileToTipsDlg, &CUserConfig::SetDelFileToTipsDlg},
      {47, &CUserConfig::GetIsTipfileass, &CUserConfig::SetIsTipfileass},
      {48, &CUserConfig::GetIsEnableViewPlugins, &CUserConfig::SetIsEnableViewPlugins},
      {49, &CUserConfig::GetOrderType, &CUserConfig::SetOrderType},
      {50, &CUserConfig::GetSliderPlayLoop, &CUserConfig::SetSliderPlayLoop},
      {51, &CUserConfig::GetReversePlay, &CUserConfig::SetReversePlay},
      {52, &CUserConfig::GetIntervalTime, &CUserConfig::SetIntervalTime},
      {53, &CUserConfig::GetUpdateType, &CUserConfig::SetUpdateType},
  };
  ASSERT_TRUE(config_.Init());
  for (const Named& n : named) {
    // With every byte zeroed first, only the named byte can read 9; 265 = 256 + 9 keeps 9 in the
    // low 8 bits.
    for (int id = 0; id < kUserSettingCount; ++id) config_.SetValue(id, 0);
    (config_.*n.set)(256 + 9);  // the low 8 bits are kept
    EXPECT_EQ(config_.GetValue(n.id), 9) << n.id;
    EXPECT_EQ((config_.*n.get)(), 9) << n.id;
    // The bytes are contiguous, so id n lies n bytes after id 0.
    EXPECT_EQ(config_.ValuePtr(n.id), config_.ValuePtr(0) + n.id);
  }
  // kUserSettingCount is one past the last id: it has no pointer, setting it does nothing and
  // getting it reads 0.
  EXPECT_EQ(config_.ValuePtr(kUserSettingCount), nullptr);
  config_.SetValue(kUserSettingCount, 1);  // not mapped: nothing happens
  EXPECT_EQ(config_.GetValue(kUserSettingCount), 0);
}

// Without a usable runtime folder there is no shared block: the program
// keeps one of its own, read from the ini and saved to it, and a save
// writes only what this program changed, so another program's stored
// values stay.
TEST_F(UserConfigTest, WithoutASharedBlockTheUsersSettingsStillCount) {
  lumo::test::ScopedTempDir runtime;
  std::vector<std::pair<std::string, fs::path>> cases = {
      {"missing", runtime.path() / "missing"},
      {"a file", program_.WriteFile("runtime-file", "x") / "run"},
  };
  // Only root can give a folder to uid 65534, so the case of another user's folder runs only as
  // root.
  if (geteuid() == 0) {
    const fs::path foreign = runtime.path() / "foreign";
    fs::create_directories(foreign / "LumoImagebox");
    // The runtime folder exists but belongs to another user, and Init must not use it.
    ASSERT_EQ(::chown((foreign / "LumoImagebox").c_str(), 65534, 65534), 0);
    cases.emplace_back("another user's", foreign);
  }
  for (const auto& [what, folder] : cases) {
    SCOPED_TRACE(what);
    // XDG_RUNTIME_DIR points at this case's unusable folder.
    ScopedEnv env("XDG_RUNTIME_DIR", folder.string());
    fs::remove_all(UserIni().parent_path());
    WriteText(UserIni(), "[AppConfig]\nIntervalTime=9\nSelectLangType=English\nOrderType=1\n");
    CUserConfig config;
    config.SetProgramFolder(FromNativePath(program_.path().string()) + L"/");
    EXPECT_TRUE(config.Init());
    EXPECT_FALSE(config.HasSharedBlock());
    // Describe must say that there is no shared block and name the runtime folder that was tried.
    EXPECT_NE(config.Describe().find("no shared block"), std::string::npos) << config.Describe();
    EXPECT_NE(config.Describe().find(folder.string()), std::string::npos) << config.Describe();
    EXPECT_EQ(config.GetIntervalTime(), 9);
    EXPECT_EQ(config.GetSelectLangType(), L"English");
    EXPECT_EQ(config.GetIsCloseAppSoftStatus(), 1) << "a missing key keeps its initial value";

    // Another program stores its own change meanwhile.
    win::CIniFile(FromNativePath(UserIni().string())).WriteString(L"AppConfig", L"OrderType", L"0");
    config.SetTopMostAllWnd(1);
    config.SetIntervalTime(5);
    EXPECT_EQ(config.SaveBlock(), SettingsSaveFailure::kNone);
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"TopMostAllWnd"), L"1");
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"IntervalTime"), L"5");
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"OrderType"), L"0") << "the other program's save was undone";
    // The save also writes IsFirstUse as 0.
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"IsFirstUse"), L"0");
    // Changed back after a save: that too is written.
    config.SetTopMostAllWnd(0);
    config.SetSelectLangType(L"Chinese");
    // Both values differ from what the previous save wrote, so this save writes them.
    EXPECT_EQ(config.Save(), SettingsSaveFailure::kNone);
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"TopMostAllWnd"), L"0");
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"SelectLangType"), L"Chinese");
    EXPECT_EQ(IniValue(UserIni(), L"AppConfig", L"OrderType"), L"0");
  }
}

// A save the disk cannot take says why and leaves the ini as it was.
TEST(UserConfigSaveTest, AFullDiskIsReportedAndTheIniKept) {
  // A small filesystem whose space can be filled; the config home is placed on it.
  lumo::test::SmallDisk disk;
  ScopedEnv config_home("XDG_CONFIG_HOME", (disk.path() / "config").string());
  WriteText(UserIni(), "[AppConfig]\nIntervalTime=9\nSelectLangType=English\n");
  const std::string before = [] {
    std::ifstream in(UserIni(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  CUserConfig config;
  ASSERT_TRUE(config.Init());
  config.SetIntervalTime(3);
  // Fills the disk before the save.
  disk.Fill(0);
  // The expected reason follows ReportsFullDisk: kDiskFull when the filesystem reports a full
  // disk, otherwise kWriteFailed.
  EXPECT_EQ(config.Save(), disk.ReportsFullDisk() ? SettingsSaveFailure::kDiskFull
                                                  : SettingsSaveFailure::kWriteFailed)
      << disk.Describe();
  EXPECT_NE(config.SaveBlock(), SettingsSaveFailure::kNone) << disk.Describe();
  std::ifstream in(UserIni(), std::ios::binary);
  // The ini must be byte for byte what it was before the failed saves.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_EQ(SettingsSaveFailureKey(SettingsSaveFailure::kDiskFull),
            std::wstring(L"IDS_SETTINGS_SAVE_FAIL_DISKFULL"));
  // kNone has no message key.
  EXPECT_EQ(SettingsSaveFailureKey(SettingsSaveFailure::kNone), nullptr);
}

TEST(UserConfigSingletonTest, OneInstancePerProcess) {
  EXPECT_EQ(CUserConfig::GetInstance(), CUserConfig::GetInstance());
  // GetInstance returns the same object on every call, and before Init its bytes read 0.
  EXPECT_EQ(CUserConfig::GetInstance()->GetIntervalTime(), 0) << "nothing before Init";
}

}  // namespace
}  // namespace LM
