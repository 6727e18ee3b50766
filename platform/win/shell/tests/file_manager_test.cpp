/*
 * Checks FileUriOf's encoding and ShowItemInFileManager against a private session bus, with and
 * without the fake file manager owning the name.
 */
#include "platform/win/shell/file_manager.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/win/shell/tests/fake_file_manager.h"
#include "platform/win/shell/tests/private_session_bus.h"

namespace {

using LM::win::shell::FileUriOf;
using LM::win::shell::ShowItemInFileManager;

using lumo::test::FakeFileManager;

TEST(FileManager, ShowItemsReachesTheFileManagerOnTheSessionBus) {
  lumo::test::PrivateSessionBus bus;
  ASSERT_TRUE(bus.ok());
  const std::string uri = FileUriOf("/tmp/p q/it's.png");
  EXPECT_EQ(uri, "file:///tmp/p%20q/it's.png");
  // Nobody owns the name yet: the call fails without waiting out its bound.
  EXPECT_FALSE(ShowItemInFileManager(uri));
  {
    FakeFileManager manager(bus.address());
    EXPECT_TRUE(ShowItemInFileManager(uri));
    // The fake adds a newline after each URI, so one shown item reads as the URI plus one newline.
    EXPECT_EQ(manager.shown(), uri + "\n");
  }
  EXPECT_FALSE(ShowItemInFileManager(""));
}

}  // namespace
