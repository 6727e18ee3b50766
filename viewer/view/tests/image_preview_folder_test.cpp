// The image view following its folder on disk, with a stand-in render
// library: pictures other programs add or remove come and go while one is
// shown, the shown one keeps its place (also when its own file goes), the
// read-ahead follows the new neighbours and a running slide show goes on.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/preview_slide_show.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/view/tests/fake_render_view_fixture.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

namespace fs = std::filesystem;
using LM::CImagePreviewView;
using lumo::test::PathOf;
using view_test::PumpUntil;

class ImagePreviewFolderTest : public view_test::FakeRenderViewTest {
 protected:
  ImagePreviewFolderTest() : FakeRenderViewTest(2000) {}

  std::wstring Path(const std::string& name) const { return (folder.path() / name).wstring(); }
  void Write(std::initializer_list<const char*> names) {
    for (const char* name : names) folder.WriteFile(name, "the stand-in render library answers");
  }
  bool Open(const std::string& name) { return OpenInFolder(Path(name)); }
  int Count() const {
    int count = 0;
    view->FolderList()->GetCount(&count);
    return count;
  }
  // The watcher's notice, and the wait until the list holds `count`.
  bool Notice(int count) {
    view->OnFolderChanged(false);
    return PumpUntil([&] { return Count() == count; });
  }
  std::wstring Shown() const { return PathOf(view->CurrentImage()); }
};

TEST_F(ImagePreviewFolderTest, PicturesAddedAndRemovedElsewhereComeAndGo) {
  Write({"a.png", "b.png", "c.png", "d.png"});
  ASSERT_TRUE(Open("b.png"));
  EXPECT_EQ(view->CurrentIndex(), 1);

  Write({"a1.png", "e.png", "f.png"});
  ASSERT_TRUE(Notice(7));
  EXPECT_EQ(Shown(), Path("b.png"));
  EXPECT_EQ(view->CurrentIndex(), 2);

  fs::remove(folder.path() / "a.png");
  fs::remove(folder.path() / "c.png");
  ASSERT_TRUE(Notice(5));
  EXPECT_EQ(Shown(), Path("b.png"));
  EXPECT_EQ(view->CurrentIndex(), 1);
  // a1 b d e f
  for (const char* name : {"d.png", "e.png", "f.png", "a1.png"}) {
    EXPECT_TRUE(view->Next());
    EXPECT_EQ(Shown(), Path(name));
  }
  // A notice with nothing new changes nothing.
  view->OnFolderChanged(false);
  view_test::PumpPending();
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Shown(), Path("a1.png"));
}

TEST_F(ImagePreviewFolderTest, ShownPictureGoneStaysUntilTheUserStepsFromItsPlace) {
  struct Case {
    const char* label;
    bool renamed;  // else deleted
    int step;
    const char* next;
    int nextIndex;
  };
  const Case cases[] = {
      {"deleted, then Right", false, 1, "c.png", 1},
      {"deleted, then Left", false, -1, "a.png", 0},
      {"moved out of the folder, then Right", true, 1, "c.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    view->CloseCurrent();
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    Write({"a.png", "b.png", "c.png", "d.png"});
    ASSERT_TRUE(Open("b.png"));
    // Another change with it, so the list is known to have been read.
    fs::remove(folder.path() / "d.png");
    if (c.renamed) {
      fs::create_directories(folder.path() / "elsewhere");
      fs::rename(folder.path() / "b.png", folder.path() / "elsewhere" / "b.png");
    } else {
      fs::remove(folder.path() / "b.png");
    }
    const int withShown = 3;  // a b* c
    ASSERT_TRUE(Notice(withShown));
    EXPECT_EQ(Shown(), Path("b.png"));
    EXPECT_TRUE(view->IsLoaded());
    EXPECT_EQ(view->CurrentIndex(), 1);
    // Still gone at the next notice: still shown.
    Write({"e.png"});
    ASSERT_TRUE(Notice(withShown + 1));
    EXPECT_EQ(Shown(), Path("b.png"));

    ASSERT_TRUE(c.step > 0 ? view->Next() : view->Previous());
    EXPECT_EQ(Shown(), Path(c.next));
    EXPECT_EQ(view->CurrentIndex(), c.nextIndex);
    EXPECT_EQ(Count(), withShown);  // b gone, e came
    int index = -1;
    EXPECT_EQ(view->FolderList()->IndexOf(Path("b.png"), &index), 1);
  }
}

// The shown picture renamed by another program within its folder is the
// same picture under its new name: listed once, at the new name's place, the
// steps going on from there, and its turns, made before or after the
// rename, written to the file under the new name.
TEST_F(ImagePreviewFolderTest, ShownPictureRenamedElsewhereFollowsItsNewName) {
  struct Case {
    const char* label;
    bool turnBefore;
    bool turnAfter;
  };
  const Case cases[] = {
      {"no turn", false, false},
      {"turned before the rename", true, false},
      {"turned after it", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    view->CloseCurrent();
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    {
      std::lock_guard lock(state.mutex);
      state.commits.clear();
    }
    Write({"a.png", "b.png", "c.png", "d.png"});
    ASSERT_TRUE(Open("b.png"));
    if (c.turnBefore) view->Rotate(false);
    fs::rename(folder.path() / "b.png", folder.path() / "q.png");
    fs::remove(folder.path() / "d.png");
    ASSERT_TRUE(Notice(3));  // a c q: the old name is not kept
    EXPECT_EQ(Shown(), Path("q.png"));
    EXPECT_EQ(view->CurrentIndex(), 2);
    int index = -1;
    EXPECT_EQ(view->FolderList()->IndexOf(Path("b.png"), &index), 1);
    if (c.turnAfter) view->Rotate(false);
    EXPECT_TRUE(popups.tips.text.empty()) << "a turn of a renamed picture is told nothing";

    // Right goes to the next other picture, not to the same one again.
    ASSERT_TRUE(view->Next());
    EXPECT_EQ(Shown(), Path("a.png"));
    const std::vector<std::wstring> commits = state.Commits();
    if (c.turnBefore || c.turnAfter) {
      EXPECT_EQ(commits, std::vector<std::wstring>{Path("q.png")});
    } else {
      EXPECT_TRUE(commits.empty());
    }
    EXPECT_EQ(Count(), 3);
  }
}

// A turn of a picture whose file is gone says so, not that writing failed.
TEST_F(ImagePreviewFolderTest, TurnOfAPictureWhoseFileIsGoneSaysSo) {
  Write({"a.png", "b.png"});
  ASSERT_TRUE(Open("b.png"));
  fs::remove(folder.path() / "b.png");
  {
    // What the render library answers for a turn of a name with no file.
    std::lock_guard lock(state.mutex);
    state.rotateFailure = LM::ImageFailure::kNotRegularFile;
  }
  view->Rotate(false);
  EXPECT_EQ(view->LastFailure(), LM::ImageFailure::kFileChanged);
  EXPECT_EQ(popups.tips.text, LM::GetLangText(L"IDS_MAINAPP_FAIL_CHANGED"));
}

// The whole folder removed while its pictures are stepped through: the
// watcher's notice that it is gone empties the list at once, but for the
// picture on screen, so the title counts one picture, not forty.
TEST_F(ImagePreviewFolderTest, FolderRemovedLeavesOnlyTheShownPicture) {
  const fs::path album = folder.path() / "album";
  fs::create_directories(album);
  for (int i = 0; i < 40; ++i) folder.WriteFile("album/p" + std::to_string(100 + i) + ".png", "picture");
  ASSERT_TRUE(OpenInFolder((album / "p105.png").wstring()));
  ASSERT_EQ(Count(), 40);
  fs::remove_all(album);
  view->OnFolderChanged(true);
  ASSERT_TRUE(PumpUntil([&] { return Count() == 1; })) << Count();
  EXPECT_EQ(Shown(), (album / "p105.png").wstring());
  EXPECT_EQ(view->CurrentIndex(), 0);
}

TEST_F(ImagePreviewFolderTest, ShownPictureBackOnDiskIsAnOrdinaryMemberAgain) {
  Write({"a.png", "b.png", "c.png"});
  ASSERT_TRUE(Open("b.png"));
  fs::rename(folder.path() / "b.png", folder.path() / "b.tmp");
  fs::remove(folder.path() / "c.png");
  ASSERT_TRUE(Notice(2));
  fs::rename(folder.path() / "b.tmp", folder.path() / "b.png");
  Write({"c.png"});
  ASSERT_TRUE(Notice(3));
  EXPECT_TRUE(view->Next());
  EXPECT_TRUE(view->Previous());
  // Stepping off it did not drop it.
  EXPECT_EQ(Shown(), Path("b.png"));
  EXPECT_EQ(Count(), 3);
}

TEST_F(ImagePreviewFolderTest, ReadAheadFollowsTheNewNeighbours) {
  Write({"a.png", "b.png", "c.png"});
  ASSERT_TRUE(Open("a.png"));
  ASSERT_TRUE(view->Next());  // reads ahead forward from b
  ASSERT_TRUE(PumpUntil([&] { return state.LoadCount(Path("c.png")) == 1; }));
  Write({"b1.png", "b2.png"});
  ASSERT_TRUE(Notice(5));
  // The new neighbours are read ahead before the user steps onto them.
  ASSERT_TRUE(PumpUntil([&] {
    return state.LoadCount(Path("b1.png")) == 1 && state.LoadCount(Path("b2.png")) == 1;
  }));
  for (const char* name : {"b1.png", "b2.png"}) {
    ASSERT_TRUE(view->Next());
    EXPECT_EQ(Shown(), Path(name));
    EXPECT_EQ(state.LoadCount(Path(name)), 1u) << "decoded again";
  }
}

TEST_F(ImagePreviewFolderTest, RunningSlideShowGoesOnOverTheNewList) {
  Write({"a.png"});
  ASSERT_TRUE(Open("a.png"));
  view->ToggleSlideShow(true);
  ASSERT_TRUE(view->IsSlideShowRunning());
  // One picture: nothing to step to.
  EXPECT_FALSE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));

  Write({"b.png", "c.png"});
  ASSERT_TRUE(Notice(3));
  EXPECT_TRUE(view->IsTimerRunning(CImagePreviewView::kSlideTimer));
  view->OnSlideTimer();
  EXPECT_EQ(Shown(), Path("b.png"));
  view->OnSlideTimer();
  EXPECT_EQ(Shown(), Path("c.png"));
  EXPECT_TRUE(view->IsSlideShowRunning());
}

struct ShowCase {
  const char* label;
  int startCount;
  int newCount;
  // Steps still to come before a show that does not loop stops.
  int remaining;
};

TEST(PreviewSlideShowTest, StepsToComeFollowTheList) {
  const ShowCase cases[] = {
      {"pictures added are still to come", 4, 7, 6},
      {"pictures removed shorten it", 4, 3, 2},
      {"a show of one picture gets pictures to step to", 1, 4, 3},
      {"folder emptied", 4, 0, 0},
  };
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.label);
    LM::CPreviewSlideShow show;
    show.SetRunning(true);
    show.Arm(c.startCount);
    show.ListChanged(c.startCount, c.newCount);
    EXPECT_EQ(show.StepsRemaining(), c.remaining);
  }
  LM::CPreviewSlideShow stopped;
  stopped.ListChanged(1, 5);
  EXPECT_EQ(stopped.StepsRemaining(), 0);
}

}  // namespace
