// The bars over the picture, made by the popup factory for a real image view
// (the built render library, pictures written to a temporary folder) and
// driven as the user drives them: their buttons, keys, fades and places.

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "common/user_config.h"
#include "render/views/image_view.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_messages.h"
#include "tests/support/test_env.h"
#include "viewer/frame/animation_icon_status_wnd.h"
#include "viewer/frame/animation_status_wnd.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/frame/exit_full_screen_ui_wnd.h"
#include "viewer/frame/float_status_wnd.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/frame/preview_popup_factory.h"
#include "viewer/frame/slider_status_ui_wnd.h"
#include "viewer/frame/tests/frame_test_app.h"
#include "viewer/view/tests/view_test_support.h"

namespace LM {
namespace {

namespace fs = std::filesystem;

// The real factory, keeping a look at what it made.
class RecordingFactory : public CPreviewPopupFactory {
 public:
  using CPreviewPopupFactory::CPreviewPopupFactory;
  // Each override builds the bar through the real factory, then records a non-owning pointer to
  // it. Ownership still goes back to the caller.
  std::unique_ptr<IViewPopup> CreateFloatStatusBar(CImagePreviewView& v) override {
    return Keep(CPreviewPopupFactory::CreateFloatStatusBar(v), floatBar);
  }
  std::unique_ptr<IViewSlideBar> CreateSlideBar(CImagePreviewView& v) override {
    return Keep(CPreviewPopupFactory::CreateSlideBar(v), slideBar);
  }
  std::unique_ptr<IViewAnimationBar> CreateFrameBar(CImagePreviewView& v) override {
    return Keep(CPreviewPopupFactory::CreateFrameBar(v), frameBar);
  }
  std::unique_ptr<IViewAnimationBar> CreateImageBar(CImagePreviewView& v) override {
    return Keep(CPreviewPopupFactory::CreateImageBar(v), imageBar);
  }
  std::unique_ptr<IViewFadeButton> CreateExitFullScreenButton(CImagePreviewView& v) override {
    return Keep(CPreviewPopupFactory::CreateExitFullScreenButton(v), exitButton);
  }

  CFloatStatusWnd* floatBar = nullptr;
  CSliderStatusUiWnd* slideBar = nullptr;
  CAnimationStatusWnd* frameBar = nullptr;
  CAnimationIconStatusWnd* imageBar = nullptr;
  CExitFullScreenUiWnd* exitButton = nullptr;

 private:
  template <class P, class T>
  static std::unique_ptr<P> Keep(std::unique_ptr<P> made, T*& seen) {
    // The pointer is null if the factory built some other type, which the first test's non-null
    // checks would catch.
    seen = dynamic_cast<T*>(made.get());
    return made;
  }
};

class BarsTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  // The factory's bars exist as soon as SetUp returns, so building the view here is what calls all
  // five Create methods.
  void SetUp() override {
    app_ = frame_test::MakeViewerApp();
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    ASSERT_TRUE(CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(frame_test::SourceDir()) / "res" / "lang").wstring()));
    SetCurrentLanguage("English");
    config_.Init();
    config_.ClearFirstUse();
    // A three-second interval: the slide tests expect 3000 ms and step the stored value from 3.
    config_.SetIntervalTime(3);
    config_.SetSliderPlayLoop(0);
    config_.SetReversePlay(0);
    config_.SetOrderType(0);
    PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &factory_;
    services.config = &config_;
    // A view of 1000 x 600 below a 27 px caption and above the 43 px tool bar.
    host_.widget.setGeometry(100, 200, 1004, 670);
    // The view gets pointers to host_, factory_ and config_, so it is deleted in TearDown while
    // those members still exist.
    view_ = new CImagePreviewView(&host_, services);
    host_.view = view_;
    ASSERT_NE(view_->Create(&host_.widget, L"PreviewView"), nullptr);
    host_.widget.show();
    view_->show();
    view_->UpdateLayout();
    frame_test::PumpPending();
  }
  void TearDown() override {
    delete view_;
    // Pumps after the delete so whatever the teardown queued is handled within this test.
    frame_test::PumpPending();
  }

  std::vector<fs::path> MakeFolder(int count, bool withGif = false) {
    // Each call makes its own temporary folder and keeps it in folders_, so its files last until
    // the fixture ends.
    folders_.push_back(std::make_unique<lumo::test::ScopedTempDir>());
    std::vector<fs::path> paths;
    if (withGif) {
      // The "0-" prefix sorts the gif ahead of "a.png". The tests rely on this by opening files[0]
      // as the gif and expecting it at index 0.
      paths.push_back(folders_.back()->path() / "0-anim.gif");
      EXPECT_TRUE(view_test::WriteAnimatedGif(paths.back(), {Qt::red, Qt::green, Qt::blue}, 40,
                                              30, {100, 100, 100}));
    }
    for (int i = 0; i < count; ++i) {
      // Names run from 'a' upward, one letter per picture, giving a.png, b.png and so on in folder
      // order.
      paths.push_back(folders_.back()->path() / (std::string(1, char('a' + i)) + ".png"));
      EXPECT_TRUE(view_test::WritePicture(paths.back(), 16, 12, Qt::gray));
    }
    return paths;
  }
  bool Open(const fs::path& path) {
    view_->CloseCurrent();
    auto list = std::make_unique<CDiscFiles>();
    // A list that cannot open the path makes Open fail before the view is touched.
    if (!list->Open(path.wstring())) return false;
    list->AddPatterns(L"*.png *.gif");
    // True only if the view took the list and the picture at `path` finished loading; the pump
    // after it runs whatever the load left queued.
    const bool shown = view_->SetFiles(std::move(list), path.wstring()) && view_->IsLoaded();
    frame_test::PumpPending();
    return shown;
  }
  static void Click(SOUI::SHostWnd* host, const wchar_t* name) {
    SOUI::SWindow* control = host->FindChildByName(name);
    ASSERT_NE(control, nullptr) << QString::fromWCharArray(name).toStdString();
    // FireCommand stands in for a click, running the control's command without any mouse events.
    control->FireCommand();
  }
  static std::wstring Text(SOUI::SHostWnd* host, const wchar_t* name) {
    SOUI::SWindow* control = host->FindChildByName(name);
    return control ? control->GetWindowText() : L"<none>";
  }
  static bool Shown(SOUI::SHostWnd* host, const wchar_t* name) {
    SOUI::SWindow* control = host->FindChildByName(name);
    return control && control->IsVisible();
  }
  static bool Enabled(SOUI::SHostWnd* host, const wchar_t* name) {
    SOUI::SWindow* control = host->FindChildByName(name);
    return control && !control->IsDisabled();
  }
  // Sends WM_TIMER directly with the timer's id, so a test advances fades and slides one step at a
  // time without waiting.
  static void Tick(HWND hwnd, UINT timer) { SendMessage(hwnd, WM_TIMER, timer, 0); }
  void SendMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    // A move carries no button of its own; a press or release names the left button, and `buttons`
    // gives the state after the event.
    QMouseEvent event(type, QPointF(to->mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(to, &event);
  }

  std::unique_ptr<SOUI::SApplication> app_;
  view_test::FakeHost host_;
  RecordingFactory factory_{&host_};
  CUserConfig config_;
  CImagePreviewView* view_ = nullptr;
  std::vector<std::unique_ptr<lumo::test::ScopedTempDir>> folders_;
};

TEST_F(BarsTest, FactoryMakesEveryBarHidden) {
  ASSERT_NE(factory_.floatBar, nullptr);
  ASSERT_NE(factory_.slideBar, nullptr);
  ASSERT_NE(factory_.frameBar, nullptr);
  ASSERT_NE(factory_.imageBar, nullptr);
  ASSERT_NE(factory_.exitButton, nullptr);
  for (SOUI::SHostWnd* bar : std::initializer_list<SOUI::SHostWnd*>{
           factory_.floatBar, factory_.slideBar, factory_.frameBar, factory_.imageBar}) {
    EXPECT_FALSE(bar->IsWindowVisible());
    // Every bar is a child widget rather than a top-level window, and none is visible before a
    // picture is shown.
    EXPECT_FALSE(bar->GetHostWidget()->isWindow());
  }
  EXPECT_FALSE(factory_.exitButton->isVisible());
  // The animation bars live inside the view; the others over the window.
  EXPECT_EQ(factory_.frameBar->GetHostWidget()->parentWidget(), view_);
  EXPECT_EQ(factory_.imageBar->GetHostWidget()->parentWidget(), view_);
  EXPECT_EQ(factory_.slideBar->GetHostWidget()->parentWidget(), &host_.widget);
}

TEST_F(BarsTest, SlideBarKeepsTheIntervalBetweenOneAndTwenty) {
  const auto files = MakeFolder(3);
  ASSERT_TRUE(Open(files[0]));
  CSliderStatusUiWnd* bar = factory_.slideBar;
  struct Case {
    int start;
    const wchar_t* text;  // put into the interval text before the click
    bool increase;
    bool increaseAtStart, decreaseAtStart;
    int after;
    bool increaseAfter, decreaseAfter;
  };
  // Columns: starting interval, text typed into the field, which button to press, both buttons'
  // states before, the resulting interval and both buttons' states after. In the first row, 20
  // minus one gives 19 and re-enables increase.
  const Case cases[] = {
      {20, nullptr, false, false, true, 19, true, true},
      {1, nullptr, true, true, false, 2, true, true},
      {20, L"x7", true, false, true, 1, true, true},
      {5, L"seconds", false, true, true, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // The interval is stored first, so the show starts from it and the bar shows it on opening.
    config_.SetIntervalTime(c.start);
    view_->ToggleSlideShow(true);
    EXPECT_EQ(Text(bar, L"txt_delta_time"), std::to_wstring(c.start));
    EXPECT_EQ(Enabled(bar, L"btn_OnIncrease"), c.increaseAtStart);
    EXPECT_EQ(Enabled(bar, L"btn_OnDecrease"), c.decreaseAtStart);
    if (c.text) bar->FindChildByName(L"txt_delta_time")->SetWindowText(c.text);
    Click(bar, c.increase ? L"btn_OnIncrease" : L"btn_OnDecrease");
    EXPECT_EQ(Text(bar, L"txt_delta_time"), std::to_wstring(c.after));
    // "1 second", never "1 seconds".
    EXPECT_EQ(Text(bar, L"txt_delta_unit"), c.after == 1 ? L"second" : L"seconds");
    EXPECT_EQ(Enabled(bar, L"btn_OnIncrease"), c.increaseAfter);
    EXPECT_EQ(Enabled(bar, L"btn_OnDecrease"), c.decreaseAfter);
    EXPECT_EQ(config_.GetIntervalTime(), c.after);
    // The click also stores the new interval and re-times the show: 19 s becomes 19000 ms.
    EXPECT_EQ(view_->SlideIntervalMs(), static_cast<UINT>(c.after) * 1000);
    Click(bar, L"btn_OnExit");
    EXPECT_FALSE(view_->IsSlideShowRunning());
    // Exit ends the show and leaves the full screen the show entered.
    EXPECT_FALSE(host_.fullScreen);
  }
  // The shortest interval cannot go lower, the longest not higher.
  config_.SetIntervalTime(1);
  view_->ToggleSlideShow(true);
  Click(bar, L"btn_OnDecrease");
  // At 1, decrease leaves both the number and the singular unit unchanged.
  EXPECT_EQ(Text(bar, L"txt_delta_time"), L"1");
  EXPECT_EQ(Text(bar, L"txt_delta_unit"), L"second");
  bar->FindChildByName(L"txt_delta_time")->SetWindowText(L"20");
  // The step is read from the field, not the stored value: with 1 stored and "20" typed, increase
  // stays at 20 and stores 20.
  Click(bar, L"btn_OnIncrease");
  EXPECT_EQ(Text(bar, L"txt_delta_time"), L"20");
  EXPECT_EQ(config_.GetIntervalTime(), 20);
}

TEST_F(BarsTest, SlideBarCountsPicturesAndPausedStaysPaused) {
  const auto files = MakeFolder(10);
  ASSERT_TRUE(Open(files[2]));
  CSliderStatusUiWnd* bar = factory_.slideBar;
  view_->ToggleSlideShow(true);
  // The position counts from one: files[2] of ten is shown as 3/10.
  EXPECT_EQ(Text(bar, L"lab_index_text"), L"Image 3/10 in folder");
  EXPECT_TRUE(Shown(bar, L"btn_OnPause"));
  EXPECT_FALSE(Shown(bar, L"btn_OnPlay"));
  ASSERT_TRUE(view_->IsTimerRunning(CImagePreviewView::kSlideTimer));

  Click(bar, L"btn_OnPause");
  // Pausing stops the slide timer while the show itself stays running, and swaps the pause button
  // for play.
  EXPECT_FALSE(view_->IsTimerRunning(CImagePreviewView::kSlideTimer));
  EXPECT_TRUE(Shown(bar, L"btn_OnPlay"));
  EXPECT_FALSE(Shown(bar, L"btn_OnPause"));
  // Neither a new interval nor a step by hand starts it again.
  Click(bar, L"btn_OnIncrease");
  // Increase works while paused, 3 to 4, but does not restart the timer.
  EXPECT_EQ(config_.GetIntervalTime(), 4);
  Click(bar, L"btn_OnNext");
  // A step by hand still moves the picture, index 2 to 3, while the timer stays stopped.
  EXPECT_EQ(view_->CurrentIndex(), 3);
  EXPECT_EQ(Text(bar, L"lab_index_text"), L"Image 4/10 in folder");
  EXPECT_FALSE(view_->IsTimerRunning(CImagePreviewView::kSlideTimer));
  EXPECT_TRUE(view_->IsSlideShowRunning());

  Click(bar, L"btn_OnPlay");
  EXPECT_TRUE(view_->IsTimerRunning(CImagePreviewView::kSlideTimer));
  // Play restarts the timer with the interval set while paused: 4 s, or 4000 ms.
  EXPECT_EQ(view_->SlideIntervalMs(), 4000u);
  EXPECT_TRUE(Shown(bar, L"btn_OnPause"));
  // One tick of the slide timer moves one picture, index 3 to 4, shown as 5/10.
  Tick(view_->GetHwnd(), CImagePreviewView::kSlideTimer);
  EXPECT_EQ(Text(bar, L"lab_index_text"), L"Image 5/10 in folder");
  Click(bar, L"btn_OnPrev");
  EXPECT_EQ(view_->CurrentIndex(), 3);

  // The position speaks the new language at once.
  SetCurrentLanguage("Chinese");
  // OnLanguageChanged rewrites the label from the current picture; setting the language alone is
  // not shown to relabel it.
  view_->OnLanguageChanged();
  EXPECT_EQ(Text(bar, L"lab_index_text"), L"第 4/10 张");
  SetCurrentLanguage("English");
}

// The settings program stores a new interval while the show runs: the
// slide under way keeps its time, the next one waits the new interval, and
// the bar shows it and goes on from it.
TEST_F(BarsTest, SlideBarFollowsAnIntervalStoredWhileTheShowRuns) {
  const auto files = MakeFolder(4);
  ASSERT_TRUE(Open(files[0]));
  CSliderStatusUiWnd* bar = factory_.slideBar;
  view_->ToggleSlideShow(true);
  ASSERT_EQ(view_->SlideIntervalMs(), 3000u);

  config_.SetIntervalTime(7);
  // A stored change leaves the running slide's time alone: still 3000 ms until the next tick.
  EXPECT_EQ(view_->SlideIntervalMs(), 3000u);
  Tick(view_->GetHwnd(), CImagePreviewView::kSlideTimer);
  EXPECT_EQ(view_->CurrentIndex(), 1);
  EXPECT_TRUE(view_->IsTimerRunning(CImagePreviewView::kSlideTimer));
  // The tick that moved to picture 1 rearmed the timer with the stored 7 s.
  EXPECT_EQ(view_->SlideIntervalMs(), 7000u);
  EXPECT_EQ(Text(bar, L"txt_delta_time"), L"7");
  Click(bar, L"btn_OnIncrease");
  EXPECT_EQ(config_.GetIntervalTime(), 8);
  // A step from the bar starts at the new value: 7 + 1 = 8, stored and applied at once.
  EXPECT_EQ(view_->SlideIntervalMs(), 8000u);

  // The longest interval: the bar offers no longer one.
  config_.SetIntervalTime(20);
  Tick(view_->GetHwnd(), CImagePreviewView::kSlideTimer);
  // The tick picks up the stored maximum of 20 s, and the bar disables increase.
  EXPECT_EQ(view_->SlideIntervalMs(), 20000u);
  EXPECT_EQ(Text(bar, L"txt_delta_time"), L"20");
  EXPECT_FALSE(Enabled(bar, L"btn_OnIncrease"));
  EXPECT_TRUE(Enabled(bar, L"btn_OnDecrease"));

  // Paused, the show keeps no timer; playing again takes the stored one.
  Click(bar, L"btn_OnPause");
  config_.SetIntervalTime(5);
  Click(bar, L"btn_OnPlay");
  // Play reads the value stored while paused: 5 s, or 5000 ms.
  EXPECT_EQ(view_->SlideIntervalMs(), 5000u);
}

// Every text of the bar is drawn whole, in both languages: the position in
// a folder of 15 and in one of thousands, the longest interval and its
// unit. The controls stay inside the bar and apart.
TEST_F(BarsTest, SlideBarTextsFitInEveryLanguage) {
  const auto files = MakeFolder(15);
  // files[13] of 15 makes the position read 14/15, which the check below looks for.
  ASSERT_TRUE(Open(files[13]));
  CSliderStatusUiWnd* bar = factory_.slideBar;
  config_.SetIntervalTime(20);
  for (const char* language : {"English", "Chinese"}) {
    SCOPED_TRACE(language);
    SetCurrentLanguage(language);
    view_->OnLanguageChanged();
    view_->ToggleSlideShow(true);
    // Pumps so the bar lays itself out in the new language before any control is measured.
    frame_test::PumpPending();
    const std::wstring position = Text(bar, L"lab_index_text");
    EXPECT_NE(position.find(L" 14/15 "), std::wstring::npos);
    const std::pair<const wchar_t*, std::wstring> texts[] = {
        {L"lab_index_text", position},
        {L"lab_index_text", GetLangText(L"IDS_MAINAPP_CODE_PRE") + L" 8888/8888 " +
                                GetLangText(L"IDS_MAINAPP_CODE_EXT")},
        {L"txt_delta_time", L"20"},
        {L"txt_delta_unit", GetLangText(L"IDS_MAINCONFIG_SLIDER_SECOUNDTIME")},
    };
    for (const auto& [name, text] : texts) {
      SOUI::SWindow* control = bar->FindChildByName(name);
      ASSERT_NE(control, nullptr);
      control->SetWindowText(text);
      // Each text must need no more width than its control has been given.
      EXPECT_LE(control->GetDesiredSize(-1, -1).width(), control->geometry().width())
          << QString::fromStdWString(text).toStdString();
    }
    const QSize barSize = bar->GetHostWidget()->size();
    std::vector<QRect> placed;
    for (const wchar_t* name : {L"btn_OnPrev", L"btn_OnPause", L"btn_OnNext", L"lab_index_text",
                                L"btn_OnDecrease", L"txt_delta_time", L"txt_delta_unit",
                                L"btn_OnIncrease", L"btn_OnSetting", L"btn_OnExit"}) {
      SOUI::SWindow* control = bar->FindChildByName(name);
      ASSERT_NE(control, nullptr);
      const QRect rect = control->geometry();
      // Each control must lie fully inside the bar and overlap none of those checked before it;
      // ten controls give 45 pairs.
      EXPECT_TRUE(QRect(QPoint(0, 0), barSize).contains(rect))
          << QString::fromWCharArray(name).toStdString();
      for (const QRect& other : placed)
        EXPECT_FALSE(rect.intersects(other)) << QString::fromWCharArray(name).toStdString();
      placed.push_back(rect);
    }
    // The show is turned off so the next language opens the bar afresh.
    view_->ToggleSlideShow(false);
  }
  SetCurrentLanguage("English");
}

TEST_F(BarsTest, SlideBarFadesAndCutsItsCorners) {
  const auto files = MakeFolder(2);
  ASSERT_TRUE(Open(files[0]));
  CSliderStatusUiWnd* bar = factory_.slideBar;
  view_->ToggleSlideShow(true);
  ASSERT_TRUE(bar->IsWindowVisible());
  // A bar that has just been shown starts fully transparent.
  EXPECT_EQ(bar->FadeLevel(), 0);
  int ticks = 0;
  // The cap of 100 ticks keeps a fade that never ends from hanging the test.
  while (bar->IsFading() && ticks < 100) {
    Tick(bar->GetHwnd(), CSliderStatusUiWnd::kFadeTimer);
    ++ticks;
  }
  EXPECT_EQ(bar->FadeLevel(), 255);

  frame_test::PumpPending();
  const QRegion mask = bar->GetHostWidget()->mask();
  const int r = bar->GetHostWidget()->width() - 1;
  const int b = bar->GetHostWidget()->height() - 1;
  // Cut pixels at each corner: three at the top left and two each at the other corners checked.
  // The neighbours listed next stay inside the mask, and so does the centre.
  for (QPoint cut : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(r, 0), QPoint(r - 1, 0),
                     QPoint(0, b), QPoint(r, b), QPoint(r, b - 1)})
    EXPECT_FALSE(mask.contains(cut)) << cut.x() << "," << cut.y();
  for (QPoint kept : {QPoint(2, 0), QPoint(1, 1), QPoint(0, 2), QPoint(r - 2, 0), QPoint(r - 1, 1),
                      QPoint(1, b - 1), QPoint(r, b - 2), QPoint(r / 2, b / 2)})
    EXPECT_TRUE(mask.contains(kept)) << kept.x() << "," << kept.y();

  // A hide request hides it 51 ticks later; asking again changes nothing.
  bar->ShowBar(false);
  Tick(bar->GetHwnd(), CSliderStatusUiWnd::kFadeTimer);
  // The second hide request comes after one tick and leaves the fade running at its current level.
  bar->ShowBar(false);
  // One tick took 255 down to 250, a step of 5 per tick.
  EXPECT_EQ(bar->FadeLevel(), 250);
  ticks = 1;
  while (bar->IsWindowVisible() && ticks < 100) {
    Tick(bar->GetHwnd(), CSliderStatusUiWnd::kFadeTimer);
    ++ticks;
  }
  // 255 / 5 = 51 ticks, counting the first one taken above.
  EXPECT_EQ(ticks, 51);
  EXPECT_EQ(bar->FadeLevel(), 0);
  EXPECT_FALSE(bar->IsFading());

  // Placed centred, 70 px above the bottom of the view.
  bar->PlaceBar(RECT{100, 50, 1100, 650});
  const RECT placed = bar->WindowRect();
  // Centred in the 1000 px view: left = 100 + (1000 - width) / 2.
  EXPECT_EQ(placed.left, 100 + (1000 - (placed.right - placed.left)) / 2);
  // The view's bottom is 650, so the bar's bottom is 650 - 70 = 580.
  EXPECT_EQ(placed.bottom, 650 - 70);
}

TEST_F(BarsTest, FrameBarSwapsPlayAndPauseAndStepsFrames) {
  const auto files = MakeFolder(2, true);
  ASSERT_TRUE(Open(files[0]));
  CAnimationStatusWnd* bar = factory_.frameBar;
  ASSERT_TRUE(bar->IsWindowVisible());
  // With a gif open, the bar is shown and the frame timer is running.
  EXPECT_TRUE(bar->IsPlayShown());
  ASSERT_TRUE(view_->IsTimerRunning(CImagePreviewView::kFrameTimer));

  Click(bar, L"btn_Play");
  // The click on btn_Play stops the frame timer and shows the pause control; btn_Pause then
  // restarts it.
  EXPECT_FALSE(view_->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_FALSE(bar->IsPlayShown());
  EXPECT_TRUE(Shown(bar, L"btnPause"));
  Click(bar, L"btn_Pause");
  EXPECT_TRUE(view_->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_TRUE(bar->IsPlayShown());

  // A step pauses the animation on the frame it reached.
  Click(bar, L"btn_Next");
  // A step also stops the frame timer, leaving the animation paused on that frame.
  EXPECT_FALSE(view_->IsTimerRunning(CImagePreviewView::kFrameTimer));
  EXPECT_FALSE(bar->IsPlayShown());
  Click(bar, L"btn_OnPrev");
  EXPECT_FALSE(bar->IsPlayShown());
  EXPECT_NE(bar->FindChildByName(L"btn_SaveFrame"), nullptr);
  // Frame steps stay within the gif: the folder index is still 0.
  EXPECT_EQ(view_->CurrentIndex(), 0);

  // Both frame bars' step buttons name what they step, in either language.
  SOUI::SHostWnd* bars[] = {bar, factory_.imageBar};
  for (const auto& [language, previous, next] :
       {std::tuple<const char*, const wchar_t*, const wchar_t*>{"English", L"Previous frame",
                                                                L"Next frame"},
        {"Chinese", L"上一帧", L"下一帧"}}) {
    SetCurrentLanguage(language);
    view_->OnLanguageChanged();
    for (SOUI::SHostWnd* frameBar : bars) {
      // Both bars are checked in each language after OnLanguageChanged has relabelled them.
      EXPECT_EQ(frameBar->FindChildByName(L"btnPrev")->GetToolTipText(), previous) << language;
      EXPECT_EQ(frameBar->FindChildByName(L"btnNext")->GetToolTipText(), next) << language;
    }
  }
  SetCurrentLanguage("English");

  // A still picture hides the bar; the gif shows it again, playing.
  Click(bar, L"btn_Pause");
  view_->Next();
  // Picture 1 is a still png, so the frame bar hides.
  EXPECT_FALSE(bar->IsWindowVisible());
  view_->Previous();
  EXPECT_TRUE(bar->IsWindowVisible());
  EXPECT_TRUE(bar->IsPlayShown());
}

TEST_F(BarsTest, FrameBarKeysStepPictures) {
  const auto files = MakeFolder(2, true);
  ASSERT_TRUE(Open(files[0]));
  QWidget* bar = factory_.frameBar->GetHostWidget();
  struct Step {
    Qt::Key key;
    int index;
  };
  // Page Down, Right and Down forward; Page Up, Left and Up back.
  for (Step step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Down, 2}, Step{Qt::Key_PageDown, 0},
                    Step{Qt::Key_Left, 2}, Step{Qt::Key_Up, 1}, Step{Qt::Key_PageUp, 0},
                    Step{Qt::Key_A, 0}}) {
    QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(view_->CurrentIndex(), step.index) << step.key;
  }
}

// The render library plays every picture of several images as an animation,
// so the image bar is driven here over an animated one.
TEST_F(BarsTest, ImageBarStepsImagesAndKeysStepPictures) {
  const auto files = MakeFolder(1, true);
  ASSERT_TRUE(Open(files[0]));
  CAnimationIconStatusWnd* bar = factory_.imageBar;
  const int first = view_->CurrentImage()->GetCurrentFrameNumber();
  Click(bar, L"btn_Next");
  // btn_Next on the image bar moves one frame within the picture and, as on the frame bar, stops
  // the frame timer.
  EXPECT_EQ(view_->CurrentImage()->GetCurrentFrameNumber(), first + 1);
  EXPECT_FALSE(view_->IsTimerRunning(CImagePreviewView::kFrameTimer));
  Click(bar, L"btn_OnPrev");
  EXPECT_EQ(view_->CurrentImage()->GetCurrentFrameNumber(), first);
  EXPECT_EQ(view_->CurrentIndex(), 0);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  QApplication::sendEvent(bar->GetHostWidget(), &press);
  // PageDown at the bar's widget steps the folder instead: index 1 is a still png, so the image
  // bar hides.
  EXPECT_EQ(view_->CurrentIndex(), 1);
  EXPECT_FALSE(bar->IsWindowVisible());
}

TEST_F(BarsTest, FrameBarSitsAtTheTopMiddleAndIsDraggedByItsGrip) {
  ASSERT_EQ(view_->size(), QSize(1000, 600));
  CAnimationStatusWnd* bar = factory_.frameBar;
  QWidget* widget = bar->GetHostWidget();
  bar->MoveWindow(0, 0, 300, 44);
  view_->UpdateLayout();
  // Centred across the 1000 px view: (1000 - 300) / 2 = 350, with its top 48 px below the view's.
  EXPECT_EQ(widget->pos(), QPoint(350, 48));

  bar->Show(true);
  frame_test::PumpPending();
  SOUI::SWindow* grip = bar->FindChildByName(L"imgDrop");
  ASSERT_NE(grip, nullptr);
  const QPoint from = grip->mapToGlobal(grip->rect().center());
  SendMouse(grip, QEvent::MouseButtonPress, from, Qt::LeftButton);
  SendMouse(grip, QEvent::MouseMove, from + QPoint(30, 20), Qt::LeftButton);
  SendMouse(grip, QEvent::MouseButtonRelease, from + QPoint(30, 20), Qt::NoButton);
  // The drag moves the bar by exactly the mouse's (30, 20): from (350, 48) to (380, 68).
  EXPECT_EQ(widget->pos(), QPoint(380, 68));

  // A press on the bar beside the grip moves nothing.
  SOUI::SWindow* root = bar->GetRoot();
  const QPoint beside = root->mapToGlobal(QPoint(2, 2));
  // (2, 2) on the root falls outside the grip, so the same drag leaves the bar where it was.
  SendMouse(root, QEvent::MouseButtonPress, beside, Qt::LeftButton);
  SendMouse(root, QEvent::MouseMove, beside + QPoint(30, 20), Qt::LeftButton);
  SendMouse(root, QEvent::MouseButtonRelease, beside + QPoint(30, 20), Qt::NoButton);
  EXPECT_EQ(widget->pos(), QPoint(380, 68));
}

TEST_F(BarsTest, ExitButtonFadesAtTheViewsTopRight) {
  CExitFullScreenUiWnd* button = factory_.exitButton;
  button->SetSkins(QImage(150, 36, QImage::Format_ARGB32_Premultiplied),
                   QImage(150, 36, QImage::Format_ARGB32_Premultiplied));
  button->SetVisible(true);
  // The fade-in starts from fully transparent.
  EXPECT_EQ(button->Drawer().GetAlpha(), 0);
  // The view's own top, not the screen's: the window is 200 px down.
  const QRect view = ScreenRectOf(view_);
  EXPECT_EQ(button->WindowRect().top, view.top());
  EXPECT_GT(view.top(), 0);
  // Right-aligned with the view in screen coordinates, at the size of its 150 x 36 skin.
  EXPECT_EQ(button->WindowRect().right, view.left() + view.width());
  EXPECT_EQ(button->size(), QSize(150, 36));

  for (int i = 0; i < 3; ++i) Tick(button->GetHwnd(), CExitFullScreenUiWnd::kFadeTimer);
  // Three fade ticks of 5 each give an alpha of 15.
  EXPECT_EQ(button->Drawer().GetAlpha(), 15);
  // Asked again while it fades in: it goes on from where it is.
  button->SetVisible(true);
  // A repeated show keeps the running fade instead of restarting it from 0.
  EXPECT_EQ(button->Drawer().GetAlpha(), 15);
  EXPECT_TRUE(button->IsFading());
  // A language switch changes the label, not the fade.
  const std::wstring english = button->Drawer().GetText();
  SetCurrentLanguage("Chinese");
  view_->OnLanguageChanged();
  EXPECT_NE(button->Drawer().GetText(), english);
  EXPECT_EQ(button->Drawer().GetText(), L"退出全屏");
  EXPECT_EQ(button->Drawer().GetAlpha(), 15);
  EXPECT_TRUE(button->IsFading());
  SetCurrentLanguage("English");

  // Hidden during the fade-in: out from full opacity, 51 ticks.
  button->SetVisible(false);
  // Hiding mid-fade jumps to full opacity before fading out, so the fade-out always takes 255 / 5
  // = 51 ticks.
  EXPECT_EQ(button->Drawer().GetAlpha(), 255);
  int ticks = 0;
  while (button->isVisible() && ticks < 100) {
    Tick(button->GetHwnd(), CExitFullScreenUiWnd::kFadeTimer);
    ++ticks;
  }
  EXPECT_EQ(ticks, 51);
  EXPECT_FALSE(button->IsFading());
  button->SetVisible(true);
  // A show after a full fade-out starts again from 0.
  EXPECT_EQ(button->Drawer().GetAlpha(), 0);
}

TEST_F(BarsTest, ExitButtonEndsTheSlideShowElseFullScreen) {
  const auto files = MakeFolder(2);
  ASSERT_TRUE(Open(files[0]));
  CExitFullScreenUiWnd* button = factory_.exitButton;
  button->SetSkins(QImage(150, 36, QImage::Format_ARGB32_Premultiplied),
                   QImage(150, 36, QImage::Format_ARGB32_Premultiplied));

  view_->ToggleSlideShow(true);
  ASSERT_TRUE(host_.fullScreen);
  // The slide show turned full screen on; the count is taken here so one more toggle can be seen.
  const int toggles = host_.fullScreenToggles;
  button->SetVisible(true);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_FALSE(view_->IsSlideShowRunning());
  EXPECT_FALSE(host_.fullScreen);
  // One click ends the show and leaves full screen with exactly one toggle, and the button hides
  // at once, without a fade.
  EXPECT_EQ(host_.fullScreenToggles, toggles + 1);
  EXPECT_FALSE(button->isVisible());
  EXPECT_FALSE(button->IsShowing());

  // Full screen without a slide show; the next click only leaves it.
  host_.ToggleFullScreen();
  button->SetVisible(true);
  EXPECT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_FALSE(host_.fullScreen);
  EXPECT_FALSE(button->isVisible());
}

TEST_F(BarsTest, FloatStatusBarGivesTipsAndDocksAtTheViewsBottom) {
  CFloatStatusWnd* bar = factory_.floatBar;
  for (int i = 0; i < CFloatStatusWnd::kButtonCount; ++i) {
    SOUI::SWindow* button = bar->ButtonAt(i);
    ASSERT_NE(button, nullptr) << i;
    // Every button's tooltip is its language string under the button's own key, and none is empty.
    EXPECT_EQ(button->GetToolTipText(), GetLangText(CFloatStatusWnd::kButtons[i].tipKey));
    EXPECT_FALSE(button->GetToolTipText().empty());
  }
  SetCurrentLanguage("Chinese");
  view_->OnLanguageChanged();
  EXPECT_EQ(bar->ButtonAt(0)->GetToolTipText(), GetLangText(L"IDS_MAINAPP_BTNFITVIEW"));
  SetCurrentLanguage("English");

  bar->DockToOwnerBottom();
  const QRect view = ScreenRectOf(view_);
  const RECT docked = bar->WindowRect();
  // Docked 557 px below the top of the 600 px view and as wide as the view.
  EXPECT_EQ(docked.top - view.top(), 557);
  EXPECT_EQ(docked.right - docked.left, 1000);
  // Its buttons act on nothing.
  const int index = view_->CurrentIndex();
  Click(bar, L"btn_status_wnd_next");
  // The float bar's next button leaves the picture where it was.
  EXPECT_EQ(view_->CurrentIndex(), index);
}

}  // namespace
}  // namespace LM
