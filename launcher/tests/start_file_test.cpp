/*
 * Table tests for LM::StartFile and LM::PathOfFileUri. Each case builds a command line or address,
 * calls the function and compares the result with the expected path; an empty expected string
 * means no file was found.
 */
#include "launcher/start_file.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/command_line.h"

namespace {

TEST(StartFile, TheSwitchElseTheFirstArgument) {
  // Relative names are expected to be resolved against the test's working folder and reduced
  // lexically, so "./x/../photo.jpg" becomes here + "/photo.jpg".
  const std::string here = std::filesystem::current_path().string();
  const struct {
    std::vector<std::string> args;
    std::string file;
  } cases[] = {
      {{"--FastOpen=/p/a.jpg"}, "/p/a.jpg"},
      {{"-fastopen=/p/a b.jpg", "/p/other.jpg"}, "/p/a b.jpg"},
      {{"--FastOpen="}, ""},
      {{"--FastOpen"}, ""},
      {{"/p/photo.jpg"}, "/p/photo.jpg"},
      {{"photo.jpg"}, here + "/photo.jpg"},
      {{"./x/../photo.jpg"}, here + "/photo.jpg"},
      {{"--", "-dash.jpg"}, here + "/-dash.jpg"},
      {{"file:///p/a%20b%25.jpg"}, "/p/a b%.jpg"},
      {{"FILE://localhost/p/c.jpg"}, "/p/c.jpg"},
      {{"file://elsewhere/p/c.jpg"}, ""},
      {{"/p/a.jpg", "/p/b.jpg"}, "/p/a.jpg"},
      {{}, ""},
      {{"--recover-version=2"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{"Imagebox"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const base::CommandLine command_line(argv);
    // The first argument is printed on a mismatch, which tells the failing row apart, since rows
    // differ in their first argument.
    EXPECT_EQ(LM::StartFile(command_line), c.file) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

// Percent escapes must decode and a fragment is dropped, while a malformed, truncated or %00
// escape, an address with no path, or another scheme each yield an empty path.
TEST(StartFile, FileAddressesDecodeOrFail) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///a/%E5%9B%BE.png", "/a/\xE5\x9B\xBE.png"},
      {"file:///a/b.png#frag", "/a/b.png"},
      {"file:///a/%zz.png", ""},
      {"file:///a/%4", ""},
      {"file:///a/%00.png", ""},
      {"file://", ""},
      {"http://host/a.png", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LM::PathOfFileUri(c.uri), c.path) << c.uri;
}

}  // namespace
