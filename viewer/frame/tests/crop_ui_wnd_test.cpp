// The crop bar over a real view: its buttons, its busy time around the
// save, and where it lives.
#include "viewer/frame/crop_ui_wnd.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QTest>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "tests/support/test_env.h"
#include "viewer/view/crop_selection.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/preview_popup_factory.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/view/tests/view_test_support.h"

namespace LM {
namespace {

namespace fs = std::filesystem;
using Request = PreviewViewServices::SaveDialogRequest;

// Points in the bar's own coordinates, both at y 11 inside its 26-pixel height; the tests use 100
// to press the ok button and 33 to press the cancel button.
const QPoint kOkCentre(100, 11);
const QPoint kCancelCentre(33, 11);

// QtAppFirst is the first base, so it is built before any member; the Qt application therefore
// exists before host_ and factory_ create widgets.
class CropBarTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    // MakeViewerApp makes sure the Qt application exists and gives the toolkit the viewer's
    // layouts from the source tree, which the view's Create below reads.
    app_ = frame_test::MakeViewerApp();
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    config_.Init();
    config_.ClearFirstUse();
    PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &factory_;
    services.config = &config_;
    // The desktop's dialog is replaced by this stub. It records each request and runs
    // duringDialog_ so a test can act while the dialog is up. It then answers with answer_; a
    // cleared answer_ is what the tests use as a cancelled dialog.
    services.saveDialog = [this](const Request& request) {
      requests_.push_back(request);
      if (duringDialog_) duringDialog_();
      // Asked as the desktop's dialog asks: a file at the chosen name is
      // one the user agreed to replace.
      return LM::PreviewViewServices::SaveDialogAnswer{answer_, std::filesystem::exists(answer_)};
    };
    host_.widget.resize(900, 700);
    view_ = std::make_unique<CImagePreviewView>(&host_, services);
    host_.view = view_.get();
    ASSERT_NE(view_->Create(&host_.widget, L"PreviewView"), nullptr);
    host_.widget.show();
    view_->show();
    view_->UpdateLayout();
    // A 400x300 picture is written and opened as a one-file list. The bar is fetched only after
    // StartCrop, since the test takes it from the active crop selection.
    ASSERT_TRUE(view_test::WritePicture(dir_.path() / "pic.png", 400, 300, QColor(30, 90, 30)));
    auto list = std::make_unique<CDiscFiles>();
    ASSERT_TRUE(list->Open((dir_.path() / "pic.png").wstring()));
    list->AddPatterns(L"*.png");
    ASSERT_TRUE(view_->SetFiles(std::move(list), (dir_.path() / "pic.png").wstring()));
    view_->StartCrop();
    ASSERT_TRUE(view_->IsCropActive());
    // The cast gives null if Bar() is not a CCropUiWnd, and the ASSERT then stops the test before
    // any use of bar_.
    bar_ = dynamic_cast<CCropUiWnd*>(view_->CropSelection()->Bar());
    ASSERT_NE(bar_, nullptr);
  }
  // Pumping after the view is reset lets events it left queued run while host_ and the other
  // members still exist.
  void TearDown() override {
    view_.reset();
    frame_test::PumpPending();
  }
  // Element 1 is the button the first test shows is named "ok".
  int OkState() const { return bar_->Drawer().Elements()[1]->State(); }

  std::unique_ptr<SOUI::SApplication> app_;
  view_test::FakeHost host_;
  CPreviewPopupFactory factory_{&host_};
  CUserConfig config_;
  lumo::test::ScopedTempDir dir_;
  std::unique_ptr<CImagePreviewView> view_;
  CCropUiWnd* bar_ = nullptr;
  std::vector<Request> requests_;
  std::wstring answer_;
  std::function<void()> duringDialog_;
};

// The bar's right edge lines up with the selection's right edge, 5 pixels below its bottom, in
// global coordinates. For example, a selection right of 300 in a view at global x 50 gives a bar
// right of 350.
TEST_F(CropBarTest, IsAChildOverlayUnderTheSelectionWithItsTwoButtons) {
  EXPECT_EQ(bar_->objectName(), QStringLiteral("CropUIWnd"));
  EXPECT_EQ(bar_->parentWidget(), &host_.widget);
  EXPECT_EQ(bar_->size(), QSize(140, 26));
  EXPECT_TRUE(bar_->IsShown());
  const auto& elements = bar_->Drawer().Elements();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]->Name(), L"cancel");
  EXPECT_EQ(elements[1]->Name(), L"ok");
  const RECT s = view_->CropSelection()->Selection();
  const QPoint v = view_->mapToGlobal(QPoint(0, 0));
  const RECT r = bar_->WindowRect();
  EXPECT_EQ(r.right, v.x() + s.right);
  EXPECT_EQ(r.top, v.y() + s.bottom + 5);
}

// The first round cancels, so crop mode stays. The second round saves to part.png; that ends crop
// mode and hides the bar once WaitForSave returns.
TEST_F(CropBarTest, OkAnswersAtThePressAndIgnoresPressesUntilTheSaveEnds) {
  int okStateInDialog = -1;
  duringDialog_ = [&] {
    okStateInDialog = OkState();
    // The user presses again while the dialog is up.
    QTest::mousePress(bar_, Qt::LeftButton, {}, kOkCentre);
    QTest::mouseRelease(bar_, Qt::LeftButton, {}, kOkCentre);
  };
  answer_.clear();  // cancelled
  QTest::mousePress(bar_, Qt::LeftButton, {}, kOkCentre);
  EXPECT_TRUE(bar_->IsBusy()) << "at the press, before any release";
  EXPECT_TRUE(requests_.empty()) << "the dialog runs after the press was handled";
  QTest::mouseRelease(bar_, Qt::LeftButton, {}, kOkCentre);
  // This press comes before any pump while the bar is busy, so it queues no second dialog, and
  // requests_ stays at one.
  QTest::mousePress(bar_, Qt::LeftButton, {}, kOkCentre);
  frame_test::PumpPending();
  EXPECT_EQ(requests_.size(), 1u);
  // While the dialog is up, the ok button shows its normal state, not a held press.
  EXPECT_EQ(okStateInDialog, ElementBase::kNormal);
  EXPECT_FALSE(bar_->IsBusy());
  EXPECT_TRUE(view_->IsCropActive()) << "a cancelled save keeps crop mode";

  duringDialog_ = nullptr;
  answer_ = (dir_.path() / "part.png").wstring();
  QTest::mouseRelease(bar_, Qt::LeftButton, {}, kOkCentre);
  QTest::mousePress(bar_, Qt::LeftButton, {}, kOkCentre);
  frame_test::PumpPending();
  EXPECT_EQ(requests_.size(), 2u);
  // The write runs beside the window; the bar stays busy until it ends.
  if (view_->IsSaving()) {
    EXPECT_TRUE(bar_->IsBusy());
  }
  view_->WaitForSave();
  EXPECT_FALSE(bar_->IsBusy());
  EXPECT_TRUE(fs::exists(dir_.path() / "part.png"));
  EXPECT_FALSE(view_->IsCropActive());
  EXPECT_FALSE(bar_->IsShown());
}

TEST_F(CropBarTest, CancelEndsCropModeAndAQueuedSaveAfterItAsksNothing) {
  QTest::mousePress(bar_, Qt::LeftButton, {}, kOkCentre);
  // Crop mode ends before the queued save runs.
  view_->CancelCrop();
  frame_test::PumpPending();
  EXPECT_TRUE(requests_.empty());
  EXPECT_FALSE(bar_->IsBusy());

  view_->StartCrop();
  ASSERT_TRUE(bar_->IsShown());
  // The earlier press on ok is released first, so the cancel press is a fresh one; cancel acts at
  // the press.
  QTest::mouseRelease(bar_, Qt::LeftButton, {}, kOkCentre);
  QTest::mousePress(bar_, Qt::LeftButton, {}, kCancelCentre);
  EXPECT_FALSE(view_->IsCropActive());
  EXPECT_FALSE(bar_->IsShown());
  bar_->OnElementClick(L"cancel");  // already inactive: nothing
  EXPECT_FALSE(view_->IsCropActive());
  EXPECT_TRUE(requests_.empty());
}

// The captions are language texts, drawn inside their buttons, clear of
// the pictures' icons, in every language.
TEST_F(CropBarTest, CaptionsFollowTheLanguageAndStayInsideTheirButtons) {
  // The language texts come from res/lang in the source tree, found through LUMO_SOURCE_DIR.
  ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
      L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
  const struct {
    const char* language;
    std::vector<std::wstring> captions;
  } cases[] = {{"English", {L"Cancel", L"Save as"}}, {"Chinese", {L"取消", L"另存为"}}};
  for (const auto& c : cases) {
    SetCurrentLanguage(c.language);
    bar_->RefreshTexts();
    EXPECT_EQ(bar_->Captions(), c.captions) << c.language;
    for (const auto& element : bar_->Drawer().Elements()) {
      const auto* button = dynamic_cast<const ButtonElement*>(element.get());
      ASSERT_NE(button, nullptr);
      const ButtonElement::CaptionLayout layout = button->LayOutCaption();
      // The first 2 * 10 = 20 pixels of each button are kept for its picture, so a caption box
      // must lie in the rest.
      const QRect room = button->Rect().adjusted(2 * 10, 0, 0, 0);
      EXPECT_TRUE(room.contains(layout.box))
          << c.language << " " << layout.box.x() << "," << layout.box.width();
      // A caption may shrink to fit its button, but never below kSmallestCaptionFontPx.
      EXPECT_GE(layout.fontPx, ButtonElement::kSmallestCaptionFontPx);
    }
  }
  // Chinese was the last case, so the bar already holds those captions. They fit at the full
  // kCaptionFontPx without shrinking.
  SetCurrentLanguage("Chinese");
  // The design's own captions keep the design's place and size.
  for (const auto& element : bar_->Drawer().Elements())
    EXPECT_EQ(dynamic_cast<const ButtonElement*>(element.get())->LayOutCaption().fontPx,
              ButtonElement::kCaptionFontPx);
}

}  // namespace
}  // namespace LM
