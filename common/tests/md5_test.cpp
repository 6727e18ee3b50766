#include "common/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

const char kEmptyDigest[] = "d41d8cd98f00b204e9800998ecf8427e";

TEST(Md5Test, Rfc1321Vectors) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", kEmptyDigest},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  cMD5 md5;
  for (const Case& c : cases) EXPECT_EQ(md5.GetStringMD5(c.text), c.digest) << c.text;
  EXPECT_EQ(md5.GetStringMD5(nullptr), "");
}

TEST(Md5Test, UpdateInPiecesAndReuseAfterFinal) {
  cMD5 md5;
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int round = 0; round < 2; ++round) {
    for (std::size_t at = 0; at < text.size(); at += 7) {
      md5.Update(text.data() + at, std::min<std::size_t>(7, text.size() - at));
    }
    unsigned char digest[16];
    ASSERT_TRUE(md5.Final(digest));
    EXPECT_EQ(cMD5::ToHex(digest), "d174ab98d277d9f5a5611c2c9f419d9f");
  }
}

class CountingSink : public IMD5Progress {
 public:
  explicit CountingSink(int stop_at) : stop_at_(stop_at) {}
  bool Notify() override { return ++calls == stop_at_; }
  int calls = 0;

 private:
  int stop_at_;
};

TEST(Md5FileTest, FileDigestMatchesStringDigest) {
  lumo::test::ScopedTempDir dir;
  cMD5 md5;
  // The name reaches the file system as UTF-8.
  dir.WriteFile("\xE5\x9B\xBE\xE7\x89\x87 text.bin", "message digest");
  const std::wstring wide = dir.path().wstring() + L"/\x56FE\x7247 text.bin";
  EXPECT_EQ(md5.GetFileMD5(wide), "f96b697d7cb7938d525a2f31aaf161d0");
  // A name that is not UTF-8 is reached through its escaped bytes, as the
  // folder listing hands it out.
  dir.WriteFile("latin1 \xE9.bin", "message digest");
  EXPECT_EQ(md5.GetFileMD5(FromNativePath(dir.path().string() + "/latin1 \xE9.bin")),
            "f96b697d7cb7938d525a2f31aaf161d0");
  // A NUL would end the name early and name another file.
  EXPECT_EQ(md5.GetFileMD5(wide + std::wstring(1, L'\0') + L"tail"), "");
  const auto empty = dir.WriteFile("empty.bin", "");
  EXPECT_EQ(md5.GetFileMD5(empty.wstring()), kEmptyDigest);
}

TEST(Md5FileTest, UnreadableFileGivesEmpty) {
  lumo::test::ScopedTempDir dir;
  cMD5 md5;
  EXPECT_EQ(md5.GetFileMD5((dir.path() / "missing.bin").wstring()), "");
  // A folder opens for reading here but every read fails.
  EXPECT_EQ(md5.GetFileMD5(dir.path().wstring()), "");
  EXPECT_EQ(md5.GetFileMD5(L""), "");
}

// More than one read buffer, so the digest has to carry across reads.
TEST(Md5FileTest, LargeFileReportsProgressAndMatchesMemoryDigest) {
  lumo::test::ScopedTempDir dir;
  std::string content(16 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 >> 3);
  const auto path = dir.WriteFile("large.bin", content);

  cMD5 memory;
  memory.Update(content.data(), content.size());
  unsigned char digest[16];
  ASSERT_TRUE(memory.Final(digest));

  cMD5 md5;
  CountingSink sink(-1);
  md5.SetProgressSink(&sink);
  EXPECT_EQ(md5.GetFileMD5(path.wstring()), cMD5::ToHex(digest));
  EXPECT_EQ(sink.Total(), content.size());
  EXPECT_EQ(sink.Done(), content.size());
  EXPECT_EQ(sink.calls, 3);  // two reads with data, one after closing

  CountingSink stopper(1);
  md5.SetProgressSink(&stopper);
  EXPECT_EQ(md5.GetFileMD5(path.wstring()), "");  // part of a file is no digest of it
}

// A stream that delivers some bytes and then fails.
ssize_t FailingRead(void* cookie, char* out, std::size_t size) {
  auto* left = static_cast<std::size_t*>(cookie);
  if (*left == 0) {
    errno = EIO;
    return -1;
  }
  const std::size_t n = std::min(size, *left);
  std::memset(out, 'x', n);
  *left -= n;
  return static_cast<ssize_t>(n);
}

TEST(Md5FileTest, ReadErrorMidwayGivesEmpty) {
  std::size_t left = 100000;
  cookie_io_functions_t io{};
  io.read = FailingRead;
  std::FILE* stream = fopencookie(&left, "r", io);
  ASSERT_NE(stream, nullptr);
  cMD5 md5;
  EXPECT_EQ(md5.GetStreamMD5(stream), "");
  EXPECT_EQ(left, 0u);  // the failure came after data had been read
  std::fclose(stream);
}

}  // namespace
}  // namespace LM
