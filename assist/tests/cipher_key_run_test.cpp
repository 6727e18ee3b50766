/*
 * Tests the check on configured cipher key runs and the two ciphers that read them from
 * Config.ini. A run must be exactly 48 upper-case hex characters. Each cipher uses its own
 * configured key, and a malformed run makes encrypting and decrypting give empty text. The suite
 * points the profile service once at a temporary program folder, and each test rewrites Config.ini
 * there before using the ciphers.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "assist/channel_cipher.h"
#include "assist/cipher_key_run.h"
#include "assist/payload_cipher.h"
#include "common/profile_service.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;

const std::string kRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

class CipherKeyRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the temporary folders outlive SetUpTestSuite and serve every test of the suite.
    static lumo::test::ScopedTempDir folders;
    program_ = folders.path() / "program";
    fs::create_directories(program_);
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    program_.wstring(), L""));
  }
  static void Configure(const std::string& payload, const std::string& channel) {
    std::ofstream(program_ / "Config.ini") << "[ProConfig]\nPayloadCipherKey=" << payload
                                           << "\nChannelCipherKey=" << channel << "\n";
  }
  static fs::path program_;
};
fs::path CipherKeyRun::program_;

TEST_F(CipherKeyRun, RunForm) {
  struct Case {
    std::string run;
    bool ok;
  } cases[] = {
      {kRun, true},
      {std::string(48, 'F'), true},
      {kRun.substr(1), false},
      {kRun + "0", false},
      {"0123456789abcdef0123456789abcdef0123456789abcdef", false},  // lower case
      {std::string(47, '0') + "G", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LM::assist::IsCipherKeyRun(c.run), c.ok) << c.run;
}

TEST_F(CipherKeyRun, ConfiguredRunsDriveBothCiphers) {
  Configure(kRun, std::string(48, 'A'));
  const std::string payload = LM::assist::PayloadCipher::Encrypt("abc");
  // The fixed text pins the payload cipher's output for this run. The channel decrypt must not
  // recover the input, which shows the two keys are separate.
  EXPECT_EQ(payload, "87WIsupmEOAnZqqc1Fy2GQ==");
  EXPECT_EQ(LM::assist::PayloadCipher::Decrypt(payload), "abc");
  EXPECT_NE(LM::assist::ChannelCipher::Decrypt(payload), "abc") << "keys of their own";
  EXPECT_EQ(LM::assist::ChannelCipher::Decrypt(LM::assist::ChannelCipher::Encrypt("chan")),
            "chan");
  EXPECT_EQ(LM::assist::PayloadCipher::Encrypt(""), "");
}

TEST_F(CipherKeyRun, MalformedRunGivesEmptyTexts) {
  // The sample is encrypted under a valid run first, so the loop can check that a bad run gives
  // empty text rather than wrong plaintext.
  const std::string good = [] {
    Configure(kRun, kRun);
    return LM::assist::ChannelCipher::Encrypt("id");
  }();
  for (const std::string& run : {kRun.substr(0, 47), std::string(48, 'g'), kRun + "0"}) {
    SCOPED_TRACE(run);
    Configure(run, run);
    EXPECT_EQ(LM::assist::PayloadCipher::Encrypt("abc"), "");
    EXPECT_EQ(LM::assist::ChannelCipher::Decrypt(good), "");
  }
}

}  // namespace
