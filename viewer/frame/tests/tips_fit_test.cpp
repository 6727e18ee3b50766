// The tip popup fits its text: every reason the view can show, in every
// language, is drawn whole inside the popup, and the popup stays inside the
// view, centred where the view places it.
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "render/shared/image_failure.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/frame/tips_wnd.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// QtAppFirst is the first base, so it is constructed before ::testing::Test and before the
// members.
class TipsFitTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  // Runs once for the suite: the language tables are loaded from the source tree's res/lang, and
  // every test then switches between them.
  static void SetUpTestSuite() {
    ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
  }
  void SetUp() override {
    app_ = frame_test::MakeViewerApp();
    // Control strings are resolved through GetLangText, so the popup's layout follows the language
    // currently set.
    app_->SetStringResolver([](const std::wstring& key) { return GetLangText(key); });
  }
  // The loops end on English, so the language is put back to Chinese for whatever test runs next.
  void TearDown() override { SetCurrentLanguage("Chinese"); }

  // Every text the view puts into the tip.
  static std::vector<std::wstring> TipKeys() {
    // The tip's own keys, followed by the text key of each failure reason and of each
    // reduced-picture notice.
    std::vector<std::wstring> keys = {L"IDS_MAINAPP_PICTIPS", L"IDS_MAINAPP_FAIL_WALLPAPER",
                                      L"IDS_MAINAPP_FAIL_WALLPAPER_DESKTOP",
                                      L"IDS_MAINAPP_FAIL_WALLPAPER_COPY",
                                      L"IDS_MAINAPP_FAIL_SHOWFOLDER",
                                      L"IDS_MAINAPP_OPEN_FAIL_MISSING",
                                      L"IDS_MAINAPP_OPEN_FAIL_TYPE",
                                      L"IDS_MAINAPP_OPEN_FAIL_STARTTYPE",
                                      L"IDS_MAINAPP_FAIL_SAVEFRAME",
                                      L"IDS_MAINAPP_FAIL_CROPSAVE_TYPE",
                                      L"IDS_MAINAPP_FAIL_CROPSAVE_ENCODE",
                                      L"IDS_MAINAPP_FAIL_CROPSAVE_WRITE",
                                      L"IDS_MAINAPP_FAIL_CROPSAVE_EMPTY"};
    for (ImageFailure failure :
         {ImageFailure::kNotRegularFile, ImageFailure::kUnreadable, ImageFailure::kNotAPicture,
          ImageFailure::kOverPixelBudget, ImageFailure::kDamaged, ImageFailure::kDecoderDied,
          ImageFailure::kStillLoading, ImageFailure::kReadOnly, ImageFailure::kCannotWriteFormat,
          ImageFailure::kWriteFailed, ImageFailure::kOutOfMemory, ImageFailure::kTookTooLong,
          ImageFailure::kMachineBusy})
      keys.push_back(ImageFailureTextKey(failure));
    // Only these two failures have a reduced-picture text in this list.
    for (ImageFailure failure : {ImageFailure::kOutOfMemory, ImageFailure::kDamaged})
      keys.push_back(ReducedPictureTextKey(failure));
    return keys;
  }

  std::unique_ptr<SOUI::SApplication> app_;
  frame_test::OwnerWindow owner_{900, 600};
};

TEST_F(TipsFitTest, EveryReasonIsDrawnWholeInsideTheViewInEveryLanguage) {
  // View rectangles in screen coordinates: wide, the start size's width,
  // and narrower than the start size.
  const RECT views[] = {{100, 100, 900, 600}, {150, 120, 450, 520}, {200, 100, 420, 400}};
  // A fresh popup for each language and view, so no width left by an earlier text carries over
  // into the next case.
  for (const char* language : {"Chinese", "English"}) {
    SetCurrentLanguage(language);
    for (const RECT& view : views) {
      CTipsWnd tips(nullptr, nullptr);
      ASSERT_TRUE(tips.CreatePopup(owner_.hwnd));
      tips.PlaceInView(view);
      // Used only in the trace text, to tell the three views apart.
      const int viewWidth = view.right - view.left;
      for (const std::wstring& key : TipKeys()) {
        const std::wstring text = GetLangText(key);
        // Keys are ASCII, so narrowing them character by character keeps them readable in the
        // trace.
        SCOPED_TRACE(std::string(language) + " " + std::to_string(viewWidth) + " " +
                     std::string(key.begin(), key.end()));
        // An empty text would mean the key is missing from that language, and the fit checks below
        // would prove nothing.
        ASSERT_FALSE(text.empty());
        tips.SetPopupText(text);
        tips.ShowPopup(true);
        frame_test::PumpPending();
        EXPECT_EQ(tips.GetPopupText(), text);

        const RECT placed = tips.WindowRect();
        const int width = placed.right - placed.left;
        // One pixel of slack on each side allows for rounding when the remaining width is split in
        // two.
        EXPECT_GE(placed.left, view.left + CTipsWnd::kViewMargin - 1);
        EXPECT_LE(placed.right, view.right - CTipsWnd::kViewMargin + 1);
        // Centred means the left and right gaps differ by at most one; for the 220-wide view and a
        // 204-wide popup, each gap is 8.
        EXPECT_LE(std::abs((placed.left - view.left) - (view.right - placed.right)), 1)
            << "centred";
        // The top sits at the view's vertical middle: for {100, 100, 900, 600} that is 100 + 250 =
        // 350.
        EXPECT_EQ(placed.top, view.top + (view.bottom - view.top) / 2);
        EXPECT_GE(placed.bottom - placed.top, 32);

        // The text's own extent, broken into lines at the control's width,
        // lies inside the control, and the control inside the popup.
        SOUI::SWindow* control = tips.FindChildByName(CTipsWnd::kTextControl);
        ASSERT_NE(control, nullptr);
        const QRect box = control->geometry();
        // Asks for the text's extent when it is broken at the control's width; a height of 0
        // leaves the height free, so the result shows how tall the wrapped text needs to be.
        const QSize ink = control->GetDesiredSize(box.width(), 0);
        EXPECT_LE(ink.width(), box.width());
        EXPECT_LE(ink.height(), box.height());
        // The control's geometry is in popup coordinates, so it is checked against a rectangle at
        // the origin of the popup's size.
        EXPECT_TRUE(QRect(0, 0, width, placed.bottom - placed.top).contains(box));
        EXPECT_GT(box.width(), 0);
      }
    }
  }
}

TEST_F(TipsFitTest, ALongReasonWidensThenWrapsAndAShortOneTakesTheStartSizeAgain) {
  SetCurrentLanguage("English");
  CTipsWnd tips(nullptr, nullptr);
  ASSERT_TRUE(tips.CreatePopup(owner_.hwnd));
  QWidget* widget = tips.GetHostWidget();

  tips.PlaceInView(RECT{100, 100, 900, 600});
  tips.SetPopupText(GetLangText(L"IDS_MAINAPP_FAIL_FORMAT"));
  // In an 800-wide view the English text fits on one line wider than the 260 start width, so the
  // height stays at 32.
  EXPECT_GT(widget->width(), 260) << "room to widen: one line";
  EXPECT_EQ(widget->height(), 32);

  // A narrow view: the same text breaks into lines and the popup grows.
  tips.PlaceInView(RECT{100, 100, 400, 600});
  // A 300-wide view leaves 300 - 2 * kViewMargin for the popup, so the text wraps and the popup
  // grows taller.
  EXPECT_EQ(widget->width(), 300 - 2 * CTipsWnd::kViewMargin);
  EXPECT_GT(widget->height(), 32);

  tips.SetPopupText(GetLangText(L"IDS_MAINAPP_FAIL_LOADING"));
  // A short text brings back the start size in both directions.
  EXPECT_EQ(widget->size(), QSize(260, 32));
}

}  // namespace
}  // namespace LM
