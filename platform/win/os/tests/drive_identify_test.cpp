/*
 * Checks that ReadDriveIdentify refuses a missing path with ENOENT, and a regular file, a folder
 * and a character device with ENOTBLK, clearing the caller's words on each refusal.
 */
#include "platform/win/os/drive_identify.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

TEST(DriveIdentify, RefusesWhatIsNoDiskAndLeavesNoStaleWords) {
  lumo::test::ScopedTempDir dir;
  struct Case {
    std::string path;
    int error;
  } const cases[] = {
      {(dir.path() / "missing").string(), ENOENT},
      {dir.WriteFile("plain", "not a disk").string(), ENOTBLK},
      {dir.path().string(), ENOTBLK},
      {"/dev/null", ENOTBLK},
  };
  for (const Case& c : cases) {
    std::uint16_t words[LM::win::kIdentifyWords];
    // A nonzero fill shows whether a refusal really clears every word.
    for (auto& word : words) word = 0xABCD;
    EXPECT_EQ(LM::win::ReadDriveIdentify(c.path, words), c.error) << c.path;
    for (const auto word : words) ASSERT_EQ(word, 0) << c.path;
  }
}

}  // namespace
