/*
 * Runs the system trash on real files in a temporary folder: one successful move, then two
 * failures checked for their reasons.
 */
#include "platform/win/shell/gio_trash.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::win::shell::SystemTrash;
using LM::win::shell::TrashFailure;

TEST(GioTrash, MovesTheFileIntoTheUsersTrash) {
  lumo::test::ScopedTempDir dir;
  const fs::path file = dir.WriteFile("gone.jpg", "x");
  const auto result = SystemTrash().MoveToTrash(file.string());
  // On failure, each wide character of the message is narrowed into the assertion's output.
  ASSERT_TRUE(result.ok()) << std::string(result.message.begin(), result.message.end());
  EXPECT_TRUE(result.message.empty());
  EXPECT_FALSE(fs::exists(file));
  // The trashed file is looked for under Trash/files in the folder that XDG_DATA_HOME names,
  // keeping its own name.
  EXPECT_TRUE(fs::exists(fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/files/gone.jpg"));
}

TEST(GioTrash, FailuresCarryTheirReasonAndTheSystemsWords) {
  lumo::test::ScopedTempDir dir;
  const auto missing = SystemTrash().MoveToTrash((dir.path() / "missing.jpg").string());
  EXPECT_EQ(missing.reason, TrashFailure::kNotFound);
  EXPECT_FALSE(missing.message.empty());

  // Never the current folder.
  const auto empty = SystemTrash().MoveToTrash("");
  EXPECT_EQ(empty.reason, TrashFailure::kEmptyPath);
  EXPECT_TRUE(fs::exists(fs::current_path()));
}

}  // namespace
