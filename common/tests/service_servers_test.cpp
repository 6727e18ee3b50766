/*
 * Tests the server base address rules, and how the update and crash server settings are read from
 * Config.ini through the ProfileService singleton. IsServerBase accepts only lower-case http or
 * https with a host, an optional port from 1 to 65535 and at most a bare trailing slash. User
 * info, a path, a query, blanks, an empty port and other schemes all fail. UpdateServer and
 * CrashServer report whether the key is set, malformed or unset. They return the base without its
 * trailing slash, or empty when it is malformed.
 */
#include "common/service_servers.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/profile_service.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

TEST(ServiceServers, BaseAddresses) {
  struct Case {
    const wchar_t* base;
    bool ok;
  } cases[] = {
      {L"https://update.example.com", true}, {L"http://127.0.0.1:8080", true},
      {L"https://h/", true},                 {L"https://[::1]:443", true},
      {L"", false},                          {L"ftp://h", false},
      {L"file:///etc/passwd", false},        {L"https://", false},
      {L"https://h/update", false},          {L"https://user@h", false},
      {L"https://h:0", false},               {L"https://h:65536", false},
      {L"https://h:", false},                {L"https://h?x", false},
      {L"https://h x", false},               {L"HTTPS://h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsServerBase(c.base), c.ok) << std::string(c.base, c.base + wcslen(c.base));
  }
}

TEST(ServiceServers, ReadFromConfig) {
  lumo::test::ScopedTempDir folders;
  std::filesystem::create_directories(folders.path() / "program");
  std::ofstream(folders.path() / "program" / "Config.ini")
      << "[ProConfig]\nUpdateServer=https://u.example:8443/\nCrashServer=ftp://c.example\n";
  ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                  (folders.path() / "program").wstring(), L""));
  const ServerBase update = UpdateServer();
  EXPECT_EQ(update.setting, ServerSetting::kSet);
  EXPECT_EQ(update.base, L"https://u.example:8443");
  const ServerBase crash = CrashServer();
  EXPECT_EQ(crash.setting, ServerSetting::kMalformed);
  EXPECT_EQ(crash.base, L"");

  // The file is emptied to a bare section and reread with LoadConfig, so an absent key reads as
  // unset.
  std::ofstream(folders.path() / "program" / "Config.ini", std::ios::trunc) << "[ProConfig]\n";
  ProfileService::GetInstance()->LoadConfig();
  EXPECT_EQ(UpdateServer().setting, ServerSetting::kUnset);
}

}  // namespace
}  // namespace LM
