/*
 * Tests HttpGetToMemory and HttpDownloadToFile against a local HTTPS test server. The suite setup
 * starts the server, writes a Config.ini that names the server's CA file and initialises
 * ProfileService with it, then registers each route the tests request. The in-memory tests check
 * the result's success flag, curl error, HTTP status, body and size limit. The file tests check
 * that the target is replaced only by a complete, successful answer and that no temporary file is
 * left beside it, even when the disk fills up.
 */
#include "common/http_download.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/curl_setup.h"
#include "common/profile_service.h"
#include "tests/support/http_test_server.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_env.h"

// Named apart: the folder's tests are built as one unit.
namespace http_download {
namespace {

namespace fs = std::filesystem;
using lumo::test::HttpTestReply;
using lumo::test::HttpTestServer;
using lumo::test::ScopedTempDir;

// Reads a file's bytes without going through the code under test.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Widens an ASCII URL one character at a time; the test server URLs contain only ASCII.
std::wstring AsciiWide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Copies the result body into a string for comparison.
std::string Body(const LM::HttpGetResult& result) {
  return std::string(reinterpret_cast<const char*>(result.body.data()),
                     static_cast<size_t>(result.body.size()));
}

class HttpDownload : public ::testing::Test {
 protected:
  // Runs once before the suite: the server and the profile settings are shared by every test in
  // it.
  static void SetUpTestSuite() {
    server_ = new HttpTestServer(/*tls=*/true);
    // The configured CA is the only way these helpers learn of the test CA.
    static ScopedTempDir folders;
    fs::create_directories(folders.path() / "program");
    std::ofstream(folders.path() / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << server_->ca_file().string() << "\n";
    ASSERT_TRUE(ProfileService::GetInstance()->Init((folders.path() / "data").wstring(),
                                                    (folders.path() / "program").wstring(),
                                                    L""));
    // 17 MiB, sent both plain and gzipped, to go past the body size limit the in-memory test
    // expects.
    const std::string big(17 * 1024 * 1024, 'z');
    server_->Route("/page", HttpTestReply::Body("page body"));
    server_->Route("/empty", HttpTestReply::Body(""));
    server_->Route("/gone", HttpTestReply::Body("missing page", 404));
    server_->Route("/gzip", HttpTestReply::Body("squeezed text").Gzip());
    server_->Route("/nolength", HttpTestReply::Body("until close").NoLength());
    server_->Route("/big", HttpTestReply::Body(big));
    server_->Route("/bomb", HttpTestReply::Body(big).Gzip());
    // The reply is cut after 1000 of its 5000 bytes, to test a truncated download.
    server_->Route("/cut", HttpTestReply::Body(std::string(5000, 'c')).CloseAfter(1000));
    server_->Route("/large", HttpTestReply::Body(std::string(1 << 20, 'l')));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static std::wstring Url(const std::string& path) { return AsciiWide(server_->Url(path)); }

  static HttpTestServer* server_;
};
HttpTestServer* HttpDownload::server_ = nullptr;

// A 404 still keeps its body but reports false. The over-limit plain body is expected to fail with
// CURLE_FILESIZE_EXCEEDED, and the gzip body that inflates past the limit with CURLE_WRITE_ERROR.
// In every case the stored body stays within kMaxHttpBodyBytes.
TEST_F(HttpDownload, GetToMemoryAnswers) {
  struct Case {
    const char* path;
    bool ok;
    int error;
    int status;
    const char* body;  // null: not compared
  } cases[] = {
      {"/page", true, 0, 200, "page body"},
      {"/empty", true, 0, 200, ""},
      {"/gone", false, 0, 404, "missing page"},  // the error page is kept
      {"/gzip", true, 0, 200, "squeezed text"},
      {"/nolength", true, 0, 200, "until close"},
      {"/big", false, CURLE_FILESIZE_EXCEEDED, 200, nullptr},
      {"/bomb", false, CURLE_WRITE_ERROR, 200, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LM::HttpGetResult result;
    EXPECT_EQ(LM::HttpGetToMemory(Url(c.path), result), c.ok);
    EXPECT_EQ(result.error_code, c.error);
    EXPECT_EQ(result.status_code, c.status);
    EXPECT_LE(result.body.size(), LM::kMaxHttpBodyBytes);
    if (c.body != nullptr) {
      EXPECT_EQ(Body(result), c.body);
    }
  }
  // The recorded requests show which User-Agent header the helper sends.
  const auto requests = server_->Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().headers.at("user-agent"), "BaseHTTP");
}

TEST_F(HttpDownload, GetToMemoryFailures) {
  LM::HttpGetResult refused;
  HttpTestServer closed(/*tls=*/false);
  const std::wstring dead = AsciiWide(closed.Url("/x"));
  // Stopping the server leaves a URL whose port no longer accepts connections.
  closed.Stop();
  EXPECT_FALSE(LM::HttpGetToMemory(dead, refused));
  EXPECT_EQ(refused.error_code, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(refused.status_code, -1) << "no answer, no status";

  LM::HttpGetResult local;
  // Non-HTTP schemes are refused before any data is read.
  EXPECT_FALSE(LM::HttpGetToMemory(L"file:///etc/passwd", local));
  EXPECT_EQ(local.error_code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_TRUE(local.body.empty());
}

// Each case downloads over the same target; failures must leave the previous contents, and
// successes replace them, an empty body included.
TEST_F(HttpDownload, FileIsReplacedOnlyByACompleteAnswer) {
  ScopedTempDir dir;
  const fs::path target = dir.WriteFile("pkg.bin", "old contents");
  struct Case {
    const char* path;
    bool ok;
    std::string contents;
  } cases[] = {
      {"/gone", false, "old contents"},
      {"/cut", false, "old contents"},
      {"/big", false, "old contents"},
      {"/page", true, "page body"},
      {"/empty", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LM::HttpDownloadToFile(Url(c.path), target.wstring()), c.ok);
    EXPECT_EQ(ReadAll(target), c.contents);
    // One entry means the target alone remains, so no partial or temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "no temporary file left beside the target";
  }

  // A failed download must not create a target that did not exist.
  const fs::path fresh = dir.path() / "fresh.bin";
  EXPECT_FALSE(LM::HttpDownloadToFile(Url("/gone"), fresh.wstring()));
  EXPECT_FALSE(fs::exists(fresh));
  // A target inside a folder that does not exist fails.
  EXPECT_FALSE(LM::HttpDownloadToFile(Url("/page"), (dir.path() / "no" / "x").wstring()));
}

// A disk that runs out of room during the download keeps the old file whole
// and nothing beside it.
TEST_F(HttpDownload, AFullDiskKeepsTheOldFile) {
  lumo::test::SmallDisk disk;
  SCOPED_TRACE(disk.Describe());
  const fs::path target = disk.path() / "installer.dat";
  std::ofstream(target) << "the last download";
  // The 1 MiB download below must not fit in what remains after filling.
  disk.Fill(64 << 10);
  const bool downloaded = LM::HttpDownloadToFile(Url("/large"), target.wstring());
  // Frees the space before the checks so the retry below has room.
  disk.Release();
  EXPECT_FALSE(downloaded);
  EXPECT_EQ(ReadAll(target), "the last download");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk.path())) {
    // The filler file is ignored; apart from it only the target may remain.
    if (entry.path().filename() != lumo::test::SmallDisk::BallastName()) {
      names.push_back(entry.path().filename().string());
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"installer.dat"});
  EXPECT_TRUE(LM::HttpDownloadToFile(Url("/large"), target.wstring())) << "with room again";
  EXPECT_EQ(fs::file_size(target), 1u << 20);
}

}  // namespace

}  // namespace http_download
