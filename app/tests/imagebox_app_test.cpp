/*
 * Tests ImageboxApp as one shared object that lives until the base::AtExitManager in scope ends,
 * and its choice of file to open. SetFileToOpen keeps a path only when its extension names a
 * supported format, while GetGivenFile returns whatever was given.
 */
#include "app/imagebox_app.h"

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/at_exit.h"

namespace LM {
namespace {

TEST(ImageboxAppTest, OneObjectForEveryCallerUntilTheAtExitManagerEnds) {
  ImageboxApp* first = nullptr;
  {
    base::AtExitManager at_exit;
    std::vector<ImageboxApp*> seen(8, nullptr);
    std::vector<std::thread> callers;
    for (size_t i = 0; i < seen.size(); ++i) {
      // Eight threads ask at once, and all must get the same object.
      callers.emplace_back([&seen, i] { seen[i] = ImageboxApp::GetInstance(); });
    }
    for (std::thread& caller : callers) caller.join();
    first = seen[0];
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::set<ImageboxApp*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(ImageboxApp::GetInstance(), first);
    // Set so that the fresh object made after the manager ends can be seen to start empty.
    first->SetFileToOpen(L"/pictures/a.png");
  }
  // The manager deleted it; the next caller gets a fresh object.
  base::AtExitManager at_exit;
  ImageboxApp* next = ImageboxApp::GetInstance();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(next->GetFileToOpen().empty());
}

TEST(ImageboxAppTest, KeepsOnlyFilesOfSupportedFormats) {
  base::AtExitManager at_exit;
  ImageboxApp* app = ImageboxApp::GetInstance();
  ASSERT_NE(app, nullptr);
  struct Case {
    std::wstring path;
    bool kept;
  };
  // The extension is matched without regard to case on the last path part, and a dot in a folder
  // name or a trailing dot does not count.
  const Case cases[] = {
      {L"/pictures/a.png", true},     {L"/pictures/A.JPG", true},
      {L"relative/b.gif", true},      {L"", false},
      {L"/pictures/notes.txt", false}, {L"/pictures/noextension", false},
      {L"/pictures/dot.", false},      {L"/pictures.png/file", false},
  };
  for (const Case& c : cases) {
    // A supported path goes in first, so a refused path is seen to clear it rather than leave it
    // in place.
    app->SetFileToOpen(L"/pictures/earlier.png");
    app->SetFileToOpen(c.path);
    EXPECT_EQ(app->GetFileToOpen(), c.kept ? c.path : L"") << c.kept;
    EXPECT_EQ(app->GetGivenFile(), c.path) << "the window tells why it is refused";
  }
}

}  // namespace
}  // namespace LM
