/*
 * Checks LMWinInFileStream against a 200000-byte file of known bytes: reading to the end and past
 * it, seeking from each origin, size and name queries, clones that keep their own position,
 * QueryInterface by numeric id with its reference counting, and refusal of missing paths,
 * directories and special files. The fixture holds one reference from SetUp to TearDown, so
 * reference counts seen inside a test start from one.
 */
#include "render/files/win_in_file_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/tests/special_files.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// Byte i is (i * 131 + 7) mod 256, so byte 1 is 138. Because 131 is odd, each aligned run of 256
// bytes holds every byte value once. A read from the wrong offset therefore shows up as a
// mismatch.
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = Pattern(200000);
    path_ = dir_.WriteFile("data.bin", content_).wstring();
    stream_ = new LMWinInFileStream();
    // The stream is created with new and is reference counted; this AddRef is balanced by the
    // Release in TearDown.
    stream_->AddRef();
    ASSERT_TRUE(stream_->Open(path_, kShareRead));
  }
  void TearDown() override { stream_->Release(); }

  lumo::test::ScopedTempDir dir_;
  std::string content_;
  std::wstring path_;
  LMWinInFileStream* stream_ = nullptr;
};

TEST_F(FileStreamTest, ReadsAcrossChunksAndStopsAtTheEnd) {
  std::string buffer(250000, 'x');
  // It starts non-zero so that the check below proves Read writes the count.
  unsigned processed = 1;
  ASSERT_EQ(stream_->Read(buffer.data(), 200000, &processed), S_OK);
  EXPECT_EQ(processed, 200000u);
  EXPECT_EQ(buffer.substr(0, 200000), content_);
  // At the end: success, nothing read.
  ASSERT_EQ(stream_->Read(buffer.data(), 10, &processed), S_OK);
  EXPECT_EQ(processed, 0u);
}

TEST_F(FileStreamTest, SeekSizeAndName) {
  std::uint64_t pos = 0;
  // Positions chain: 1000 from the start, then 24 on from there gives 1024, then 4 back from the
  // end of 200000 gives 199996.
  const struct {
    std::int64_t offset;
    unsigned origin;
    std::uint64_t expected;
  } moves[] = {{1000, kSeekBegin, 1000}, {24, kSeekCurrent, 1024}, {-4, kSeekEnd, 199996}};
  for (const auto& m : moves) {
    ASSERT_EQ(stream_->Seek(m.offset, m.origin, &pos), S_OK);
    EXPECT_EQ(pos, m.expected);
  }
  EXPECT_EQ(stream_->Seek(0, 3, &pos), E_INVALIDARG);
  // Seeking before the start reports S_FALSE and still writes position 0 over the 99.
  pos = 99;
  EXPECT_EQ(stream_->Seek(-1, kSeekBegin, &pos), S_FALSE);
  EXPECT_EQ(pos, 0u);

  std::uint64_t size = 0;
  // A null size pointer gives S_FALSE rather than an error code.
  EXPECT_EQ(stream_->GetSize(nullptr), S_FALSE);
  ASSERT_EQ(stream_->GetSize(&size), S_OK);
  EXPECT_EQ(size, 200000u);
  std::wstring name;
  ASSERT_EQ(stream_->GetFileName(&name), S_OK);
  EXPECT_EQ(name, path_);
}

TEST_F(FileStreamTest, CloneStartsWhereTheStreamIsAndMovesAlone) {
  ASSERT_EQ(stream_->Seek(5000, kSeekBegin, nullptr), S_OK);
  // The clone begins at the stream's offset 5000. Both reads return the same 4 bytes, which shows
  // the clone's read did not move the stream.
  IInStream* clone = stream_->Clone();
  ASSERT_NE(clone, nullptr);
  clone->AddRef();
  char a[4] = {}, b[4] = {};
  unsigned n = 0;
  ASSERT_EQ(clone->Read(a, 4, &n), S_OK);
  ASSERT_EQ(stream_->Read(b, 4, &n), S_OK);
  EXPECT_EQ(std::string(a, 4), content_.substr(5000, 4));
  EXPECT_EQ(std::string(b, 4), content_.substr(5000, 4));
  // A return of 0 means the test's AddRef was the clone's only reference, so this Release frees
  // it.
  EXPECT_EQ(clone->Release(), 0);
}

TEST_F(FileStreamTest, QueryInterfaceByIdCountsReferences) {
  const struct {
    int id;
    HRESULT result;
  } cases[] = {{0, S_OK},    {1026, S_OK}, {1028, S_OK},        {1030, S_OK},
               {1031, S_OK}, {1029, E_NOINTERFACE}, {1, E_NOINTERFACE}};
  for (const auto& c : cases) {
    void* out = nullptr;
    EXPECT_EQ(stream_->QueryInterface(c.id, &out), c.result) << c.id;
    EXPECT_EQ(out != nullptr, c.result == S_OK) << c.id;
    if (out) {
      // Each success holds one more reference; the count before AddRef is 2.
      EXPECT_EQ(stream_->AddRef(), 2) << c.id;
      stream_->Release();
      stream_->Release();
    }
  }
  // A null out pointer is rejected with E_INVALIDARG.
  EXPECT_EQ(stream_->QueryInterface(1026, nullptr), E_INVALIDARG);

  void* sizePart = nullptr;
  ASSERT_EQ(stream_->QueryInterface(kStreamGetSizeId, &sizePart), S_OK);
  std::uint64_t size = 0;
  EXPECT_EQ(static_cast<IStreamGetSize*>(sizePart)->GetSize(&size), S_OK);
  EXPECT_EQ(size, 200000u);
  // The size interface shares the stream's count, so releasing it leaves only the fixture's one
  // reference.
  EXPECT_EQ(static_cast<IStreamGetSize*>(sizePart)->Release(), 1);
}

TEST(FileStreamOpen, RefusesWhatIsNotAReadableFile) {
  lumo::test::ScopedTempDir dir;
  // After a failed Open the stream reads nothing: Read returns S_FALSE with the count zeroed, and
  // the stream cannot be cloned.
  LMWinInFileStream stream;
  EXPECT_FALSE(stream.Open((dir.path() / "missing").wstring(), kShareRead));
  EXPECT_FALSE(stream.Open(dir.path().wstring(), kShareRead));
  unsigned n = 7;
  char c = 0;
  EXPECT_EQ(stream.Read(&c, 1, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(stream.Clone(), nullptr);

  int socketFd = -1;
  const auto files = lumo::test::MakeSpecialFiles(dir.path(), &socketFd);
  for (const auto& special : files) {
    bool opened = true;
    // Each special file must be refused, and Open on it must return within the bound
    // FinishesWithin checks rather than block.
    EXPECT_TRUE(lumo::test::FinishesWithin(
        [&] { opened = stream.Open(special.path.wstring(), kShareRead); }, files.front().path))
        << special.kind;
    EXPECT_FALSE(opened) << special.kind;
  }
  // The socket descriptor made by MakeSpecialFiles is closed here when one was created.
  if (socketFd >= 0) ::close(socketFd);
}

}  // namespace
}  // namespace LM
