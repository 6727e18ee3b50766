#pragma once
// What the online-service tests share: packed files made in the test, a
// program folder whose Config.ini names the loopback server, and the
// payload key the posts are deciphered with.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dat_lib.h"
#include "common/profile_service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/test_env.h"

namespace LM::assist::test {

namespace fs = std::filesystem;

inline const std::string kPayloadRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
inline const std::string kChannelRun = "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes of a packed data file holding `payload`.
inline std::string Packed(const std::string& payload) {
  lumo::test::ScopedTempDir folder;
  const fs::path path = folder.path() / "packed.dat";
  DatLibDescription packed;
  packed.payload = payload.data();
  packed.payload_size = static_cast<std::uint32_t>(payload.size());
  packed.key = 0x5A;
  EXPECT_TRUE(DatLib::WriteFile(path.wstring(), packed));
  return ReadBytes(path);
}

inline std::string ConfigXml(const std::string& cfgver, const std::string& entries = "") {
  return "<Main><Cfgver>" + cfgver + "</Cfgver>" + entries + "</Main>";
}

// A program folder for ProfileService whose Config.ini the tests rewrite.
class ProgramFolder {
 public:
  ProgramFolder() {
    program_ = folders_.path() / "program";
    fs::create_directories(program_);
    EXPECT_TRUE(ProfileService::GetInstance()->Init((folders_.path() / "data").wstring(),
                                                    program_.wstring(), L""));
  }
  // Lines of [ProConfig], e.g. "ApiServer=https://127.0.0.1:1234".
  void Configure(const std::vector<std::string>& lines) const {
    std::ofstream config(program_ / "Config.ini");
    config << "[ProConfig]\n";
    for (const std::string& line : lines) config << line << "\n";
  }
  // The settings that point every service at `server`, plus `extra`.
  void ConfigureServer(const lumo::test::HttpTestServer& server,
                       std::vector<std::string> extra = {}) const {
    extra.push_back("UpdateServer=" + server.Url(""));
    extra.push_back("ApiServer=" + server.Url(""));
    if (fs::exists(server.ca_file())) extra.push_back("CaFile=" + server.ca_file().string());
    extra.push_back("PayloadCipherKey=" + kPayloadRun);
    extra.push_back("ChannelCipherKey=" + kChannelRun);
    Configure(extra);
  }
  const fs::path& path() const { return program_; }

 private:
  lumo::test::ScopedTempDir folders_;
  fs::path program_;
};

inline size_t CountRequests(const lumo::test::HttpTestServer& server, const std::string& method,
                            const std::string& path) {
  size_t count = 0;
  for (const lumo::test::HttpTestRequest& request : server.Requests()) {
    count += request.method == method && request.path == path;
  }
  return count;
}

}  // namespace LM::assist::test
