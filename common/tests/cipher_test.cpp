/*
 * Tests LM::CCipher built from 32 characters of a run, through FromRun: text is encrypted to one
 * line of Base64 and decrypted back, and every failure gives an empty string.
 */
#include "common/cipher.h"

#include <string>

#include <gtest/gtest.h>

namespace {

LM::CCipher FromRun(const std::string& run) { return LM::CCipher(run.data(), run.data() + 32); }

const std::string kRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
const std::string kOtherRun = "FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210";

TEST(CCipher, KnownCipherText) {
  // openssl enc -aes-256-cbc -a -K <hex of the 32 key characters> -iv <hex of the 16>
  EXPECT_EQ(FromRun(kRun).EncryptBase64("abc"), "87WIsupmEOAnZqqc1Fy2GQ==");
  EXPECT_EQ(FromRun(kRun).DecryptBase64("87WIsupmEOAnZqqc1Fy2GQ=="), "abc");
}

TEST(CCipher, RoundTripsAroundTheBlockSize) {
  const LM::CCipher cipher = FromRun(kRun);
  for (size_t size : {1, 15, 16, 17, 100, 5000}) {
    std::string plain(size, 'p');
    plain[0] = '\0';  // NUL bytes survive
    const std::string text = cipher.EncryptBase64(plain);
    SCOPED_TRACE(size);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Padding always adds 1 to 16 bytes: 16 bytes pad to 32, whose Base64 takes 4 * ((32 + 2) / 3)
    // = 44 characters.
    const size_t padded = (size / 16 + 1) * 16;
    EXPECT_EQ(text.size(), 4 * ((padded + 2) / 3));
    EXPECT_EQ(cipher.DecryptBase64(text), plain);
  }
}

TEST(CCipher, BadInputGivesEmptyText) {
  const LM::CCipher cipher = FromRun(kRun);
  const std::string text = cipher.EncryptBase64(std::string(40, 's'));
  // A different run does not yield the original text; input cut short, empty input and a
  // default-constructed cipher all give an empty string.
  EXPECT_NE(FromRun(kOtherRun).DecryptBase64(text), std::string(40, 's'));
  EXPECT_EQ(cipher.EncryptBase64(""), "");
  EXPECT_EQ(cipher.DecryptBase64(""), "");
  EXPECT_EQ(cipher.DecryptBase64("not base64 at all!"), "");
  EXPECT_EQ(cipher.DecryptBase64(text.substr(0, text.size() - 4)), "") << "cut short";
  EXPECT_EQ(LM::CCipher().DecryptBase64(text), "") << "zeroed record";

  // Longer than any stored value: refused, never decoded into a fixed area.
  const std::string huge = cipher.EncryptBase64(std::string(60 * 1024, 'h'));
  ASSERT_GT(huge.size(), LM::CCipher::kMaxCipherText);
  EXPECT_EQ(cipher.DecryptBase64(huge), "");
}

}  // namespace
