// The main window through every change of state a user makes under
// openbox, from a normal and from a maximised window: maximise and restore
// by the caption buttons, full screen and back (Enter, Esc), a slide show
// started and stopped, the last picture deleted in full screen or in a
// slide show, and a second start that brings a picture back. After each
// step the window is whole: the manager's state and rectangle are the ones
// asked for, the viewer lays out for that rectangle (not for one it
// assumed), the screen shows no black or stale band and the tool bar only
// at the bottom of a windowed picture, and a step that fits shows the
// picture at the zoom that fits the view it ended in.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
using namespace std::chrono_literals;

// The picture: large enough that every fit shrinks it, one flat colour so
// the screen tells where it is drawn.
constexpr int kPictureWidth = 6000;
constexpr int kPictureHeight = 4000;
const QColor kPictureColour(40, 120, 160);
const QColor kToolBarColour(255, 255, 255);
// The main window's layout: the caption above the view, the tool bar below
// it, the view inset by 2 on each side; a windowed fit keeps 5 px free.
constexpr int kCaption = 27;
constexpr int kToolBar = 43;
constexpr int kInset = 2;
constexpr int kFitMargin = 5;
// The caption's buttons are this wide, side by side.
constexpr int kCaptionButton = 30;

constexpr const char* kSettled = "Window state reached: ";
constexpr const char* kNotSettled = "Window state not reached in time";
constexpr const char* kFolderReadAgain = "Folder read again: ";

enum class Step {
  kMaximise,     // the caption's maximise button
  kRestore,      // its restore button
  kFullScreen,   // Enter
  kLeave,        // Enter
  kLeaveByEsc,   // Esc
  kSlideShow,    // F5
  kStopSlides,   // Esc
  kDeleteLast,   // Delete, without a question: the page without a picture
  kPutBack,      // the picture back on disk, and the folder read again
  kSecondStart,  // the viewer started again on the picture
};

const char* Name(Step step) {
  switch (step) {
    case Step::kMaximise: return "maximise";
    case Step::kRestore: return "restore";
    case Step::kFullScreen: return "Enter into full screen";
    case Step::kLeave: return "Enter out of full screen";
    case Step::kLeaveByEsc: return "Esc out of full screen";
    case Step::kSlideShow: return "F5 slide show";
    case Step::kStopSlides: return "Esc ends the slide show";
    case Step::kDeleteLast: return "delete the last picture";
    case Step::kPutBack: return "the picture put back";
    case Step::kSecondStart: return "second start";
  }
  return "?";
}

enum class Mode { kNormal, kMaximised, kFullScreen };

const char* Name(Mode mode) {
  switch (mode) {
    case Mode::kNormal: return "normal";
    case Mode::kMaximised: return "maximised";
    case Mode::kFullScreen: return "full screen";
  }
  return "?";
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};
Rect RectOf(const WindowInfo& w) { return {w.x, w.y, w.width, w.height}; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// What the viewer logged once a requested state was reached.
struct Settled {
  std::string mode;
  Rect window;
  int view_width = 0, view_height = 0;
  bool view_hidden = false;
  double zoom = -1;  // none without a picture
};

std::optional<Settled> ParseSettled(const std::string& line) {
  const size_t at = line.find(kSettled);
  if (at == std::string::npos) return std::nullopt;
  const std::string rest = line.substr(at + std::strlen(kSettled));
  Settled s;
  const size_t mode_end = rest.find(" at ");
  if (mode_end == std::string::npos) return std::nullopt;
  s.mode = rest.substr(0, mode_end);
  const std::string numbers = rest.substr(mode_end + 4);
  char hidden[16] = {};
  if (std::sscanf(numbers.c_str(), "%d,%d %dx%d; view %dx%d", &s.window.x, &s.window.y,
                  &s.window.width, &s.window.height, &s.view_width, &s.view_height) == 6) {
  } else if (std::sscanf(numbers.c_str(), "%d,%d %dx%d; view %15s %dx%d", &s.window.x,
                         &s.window.y, &s.window.width, &s.window.height, hidden, &s.view_width,
                         &s.view_height) == 7) {
    s.view_hidden = true;
  } else {
    return std::nullopt;
  }
  if (const size_t zoom = numbers.find("; zoom "); zoom != std::string::npos)
    s.zoom = std::stod(numbers.substr(zoom + 7));
  return s;
}

// The zoom at which the picture just fits a view of that size.
double FitZoom(int view_width, int view_height, bool full_screen) {
  const int margin = full_screen ? 0 : 2 * kFitMargin;
  return std::min(double(view_width - margin) / kPictureWidth,
                  double(view_height - margin) / kPictureHeight);
}

// The zoom percentage at the end of the title, -1 when there is none.
int TitlePercent(const std::string& title) {
  const size_t percent = title.rfind('%');
  if (percent == std::string::npos || percent == 0) return -1;
  size_t start = percent;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(title[start - 1]))) --start;
  return start == percent ? -1 : std::stoi(title.substr(start, percent - start));
}

bool IsPicture(QRgb pixel) {
  return std::abs(qRed(pixel) - kPictureColour.red()) < 24 &&
         std::abs(qGreen(pixel) - kPictureColour.green()) < 24 &&
         std::abs(qBlue(pixel) - kPictureColour.blue()) < 24;
}

struct Sequence {
  const char* name;
  bool from_maximised;
  std::vector<Step> steps;
};

class WindowStatesScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.width = 1280;
    options_.height = 800;
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    image.fill(kPictureColour);
    master_ = kept_.path() / "big.png";
    ASSERT_TRUE(image.save(QString::fromStdString(master_.string()), "PNG"));
    picture_ = pictures_.path() / "big.png";
    fs::copy_file(master_, picture_);
    // English texts; a delete asks nothing.
    DesktopSession::WriteUserIni(
        "[AppConfig]\nIsFirstUse=0\nSelectLangType=English\nDelFileToTipsDlg=0\n");
    viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture_.string()},
                                    {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_max"}});
    ASSERT_GT(viewer_, 0);
    const auto window = desktop_.WaitForWindow(viewer_, "big.png");
    ASSERT_TRUE(window) << "no viewer window";
    window_ = *window;
    normal_ = RectOf(window_);
    // The maximise button, from the window's right edge: the caption's
    // buttons keep that distance at any width (the restore button takes
    // its place).
    const std::string hook = "Test hook: hovering btn_max at ";
    ASSERT_TRUE(DesktopSession::WaitForLog(viewer_, hook)) << "the maximise button was not found";
    const std::string line = DesktopSession::LogLines(viewer_, hook).back();
    std::istringstream in(line.substr(line.find(" at ") + 4));
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(in >> x >> y >> w >> h) << line;
    max_from_right_ = window_.x + window_.width - (x + w / 2);
    max_from_top_ = y + h / 2 - window_.y;
  }

  std::optional<WindowInfo> Now() const {
    for (const WindowInfo& w : desktop_.Windows(viewer_))
      if (w.id == window_.id) return w;
    return std::nullopt;
  }

  Rect Screen() const { return {0, 0, options_.width, options_.height}; }
  // The manager's work area (a maximised window's rectangle).
  Rect WorkArea() const {
    int code = -1;
    const auto out = lumo::test::RunCapture({"xprop", "-root", "_NET_WORKAREA"}, &code);
    if (!out || code != 0) return Screen();
    const size_t at = out->find('=');
    if (at == std::string::npos) return Screen();
    std::string numbers = out->substr(at + 1);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    std::istringstream in(numbers);
    Rect area;
    if (!(in >> area.x >> area.y >> area.width >> area.height)) return Screen();
    return area;
  }
  Rect Expected(Mode mode) const {
    switch (mode) {
      case Mode::kNormal: return normal_;
      case Mode::kMaximised: return WorkArea();
      case Mode::kFullScreen: return Screen();
    }
    return {};
  }

  size_t SettledCount() const { return DesktopSession::LogLines(viewer_, kSettled).size(); }
  std::optional<Settled> LastSettled() const {
    const auto lines = DesktopSession::LogLines(viewer_, kSettled);
    return lines.empty() ? std::nullopt : ParseSettled(lines.back());
  }

  // Keys go to the focused window: the viewer's, once a click gave it.
  void Focus(Mode mode) {
    if (desktop_.WaitForFocus(window_.id, 1s)) return;
    const auto w = Now();
    ASSERT_TRUE(w);
    // The caption's title, or the middle of the full-screen picture.
    if (mode == Mode::kFullScreen) desktop_.Click(w->x + w->width / 2, w->y + w->height / 2);
    else desktop_.Click(w->x + w->width / 3, w->y + 12);
    ASSERT_TRUE(desktop_.WaitForFocus(window_.id)) << "the viewer has no focus";
  }

  void ClickMaximiseButton() {
    const auto w = Now();
    ASSERT_TRUE(w);
    ASSERT_TRUE(desktop_.Click(w->x + w->width - max_from_right_, w->y + max_from_top_));
  }

  // The minimise button sits one button left of the maximise button.
  void ClickMinimiseButton() {
    const auto w = Now();
    ASSERT_TRUE(w);
    ASSERT_TRUE(desktop_.Click(w->x + w->width - max_from_right_ - kCaptionButton, w->y + max_from_top_));
  }

  // A double click on the caption's title toggles maximised; once the
  // manager shows the state, the viewer has settled in it.
  void DoubleClickCaption(bool maximised) {
    auto w = Now();
    ASSERT_TRUE(w);
    const size_t before = SettledCount();
    ASSERT_TRUE(desktop_.DoubleClick(w->x + w->width / 3, w->y + 12));
    const Rect expected = Expected(maximised ? Mode::kMaximised : Mode::kNormal);
    ASSERT_TRUE(DesktopSession::WaitUntil(
        [&] {
          w = Now();
          return w && w->maximized == maximised && RectOf(*w) == expected;
        },
        30s))
        << "not " << (maximised ? "maximised" : "restored") << " by the caption; "
        << desktop_.SaveShot("window_states_caption").string();
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return SettledCount() > before; }, 30s))
        << "the viewer never took the state";
  }

  // A slide show takes no shortcut keys: the picture's menu deletes, its
  // item chosen by keys (the fit item is greyed while the picture fits).
  void DeleteFromMenu() {
    const auto w = Now();
    ASSERT_TRUE(w);
    ASSERT_TRUE(desktop_.Click(w->x + w->width / 2, w->y + w->height / 2, 3));
    ASSERT_TRUE(DesktopSession::WaitUntil([&] {
      for (const WindowInfo& popup : desktop_.Windows(viewer_))
        if (popup.popup && !popup.hidden && popup.height > 200) return true;
      return false;
    })) << "no menu";
    // The menu holds the keyboard once it is up.
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return desktop_.InputGrabbed(); })) << "the menu took no keys";
    for (int i = 0; i < 12; ++i) desktop_.Key("Down");
    desktop_.Key("Return");
  }

  // The watcher tells the viewer a while after the file came; a second
  // start that comes later still finds the picture already listed.
  void PutBack() {
    const size_t before = DesktopSession::LogLines(viewer_, kFolderReadAgain).size();
    fs::copy_file(master_, picture_);
    ASSERT_TRUE(DesktopSession::WaitUntil(
        [&] { return DesktopSession::LogLines(viewer_, kFolderReadAgain).size() > before; }, 60s))
        << "the viewer never read the folder again";
  }

  void SecondStart() {
    if (!fs::exists(picture_)) fs::copy_file(master_, picture_);
    const pid_t second = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture_.string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(desktop_.WaitExit(second), 0) << "the second start did not end";
    ASSERT_TRUE(desktop_.WaitForWindow(viewer_, "big.png")) << "the picture did not come back";
  }

  // What is wrong with the screen for the expected state; empty when
  // nothing is. `zoom` < 0: the zoom is not looked at.
  std::string ScreenFault(Mode mode, bool picture, const Rect& r, double zoom) const {
    const QImage shot = desktop_.Grab();
    if (shot.isNull()) return "no screenshot";
    std::ostringstream fault;
    int black = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == 0) ++black;
    if (black > 0) fault << black << " black pixels in the window; ";
    const bool windowed = mode != Mode::kFullScreen;
    // The tool bar: the bottom rows of a windowed picture, nowhere else.
    const int bottom = r.y + r.height - 6;
    const bool bar = shot.pixel(r.x + 8, bottom) == kToolBarColour.rgb();
    if (windowed && picture && !bar) fault << "no tool bar at the bottom; ";
    if ((!windowed || !picture) && bar) fault << "a tool bar at the bottom; ";
    for (int x = r.x; windowed && x < r.x + r.width; ++x) {
      if (IsPicture(shot.pixel(x, bottom)) || IsPicture(shot.pixel(x, r.y + 3))) {
        fault << "the picture under the tool bar or the caption at x " << x << "; ";
        break;
      }
    }
    if (!picture) {
      for (int y = r.y; y < r.y + r.height; y += 4)
        for (int x = r.x; x < r.x + r.width; x += 4)
          if (IsPicture(shot.pixel(x, y))) {
            fault << "a picture on the page without one at " << x << "," << y << "; ";
            return fault.str();
          }
      return fault.str();
    }
    // The view, and the picture's span through its middle: centred, and as
    // wide and high as the zoom makes it.
    const Rect view = windowed ? Rect{r.x + kInset, r.y + kCaption, r.width - 2 * kInset,
                                      r.height - kCaption - kToolBar}
                               : r;
    const int cx = view.x + view.width / 2, cy = view.y + view.height / 2;
    if (!IsPicture(shot.pixel(cx, cy))) {
      fault << "no picture at the view's centre; ";
      return fault.str();
    }
    // Through the middle row, then down a column near the picture's left
    // edge (the slide-show bar sits under the middle).
    auto span = [&](bool horizontal, int at, int* from, int* to) {
      const int lo = horizontal ? view.x : view.y, hi = lo + (horizontal ? view.width : view.height);
      auto pixel = [&](int i) { return horizontal ? shot.pixel(i, at) : shot.pixel(at, i); };
      *from = *to = horizontal ? cx : cy;
      while (*from > lo && IsPicture(pixel(*from - 1))) --*from;
      while (*to < hi - 1 && IsPicture(pixel(*to + 1))) ++*to;
    };
    if (zoom >= 0) {
      int left = 0, right = 0, top = 0, low = 0;
      span(true, cy, &left, &right);
      span(false, left + 8, &top, &low);
      const double width = right - left + 1, height = low - top + 1;
      if (std::abs(width - kPictureWidth * zoom) > 4 || std::abs(height - kPictureHeight * zoom) > 4)
        fault << "the picture shows " << width << "x" << height << ", not "
              << kPictureWidth * zoom << "x" << kPictureHeight * zoom << "; ";
      if (std::abs((left + right) / 2 - cx) > 3 || std::abs((top + low) / 2 - cy) > 3)
        fault << "the picture is not centred in the view " << view << "; ";
    }
    return fault.str();
  }

  DesktopOptions options_;
  DesktopSession desktop_;
  lumo::test::ScopedTempDir kept_;
  lumo::test::ScopedTempDir pictures_;
  fs::path master_, picture_;
  pid_t viewer_ = -1;
  WindowInfo window_;
  Rect normal_;
  int max_from_right_ = 0, max_from_top_ = 0;
};

TEST_F(WindowStatesScenario, EveryStepLeavesAWholeWindowAndFitsWhereItShould) {
  // Each sequence starts from a window showing the picture, normal or
  // maximised, and ends in one.
  const Sequence sequences[] = {
      {"full screen and back", false, {Step::kFullScreen, Step::kLeave}},
      {"full screen and back", true, {Step::kFullScreen, Step::kLeave}},
      {"full screen, Esc back", true, {Step::kFullScreen, Step::kLeaveByEsc}},
      {"maximise, restore, maximise, full screen and back",
       false,
       {Step::kMaximise, Step::kRestore, Step::kMaximise, Step::kFullScreen, Step::kLeave}},
      {"restore, maximise, full screen and back",
       true,
       {Step::kRestore, Step::kMaximise, Step::kFullScreen, Step::kLeave}},
      {"slide show", false, {Step::kSlideShow, Step::kStopSlides}},
      {"slide show", true, {Step::kSlideShow, Step::kStopSlides}},
      {"last picture deleted in full screen",
       false,
       {Step::kFullScreen, Step::kDeleteLast, Step::kSecondStart}},
      {"last picture deleted in full screen",
       true,
       {Step::kFullScreen, Step::kDeleteLast, Step::kSecondStart}},
      // The order a loaded machine gives: the folder read again before the
      // second start's request comes.
      {"last picture deleted in full screen, put back before the second start",
       false,
       {Step::kFullScreen, Step::kDeleteLast, Step::kPutBack, Step::kSecondStart}},
      {"last picture deleted in full screen, put back before the second start",
       true,
       {Step::kFullScreen, Step::kDeleteLast, Step::kPutBack, Step::kSecondStart}},
      {"last picture deleted in a slide show, then full screen",
       true,
       {Step::kSlideShow, Step::kDeleteLast, Step::kSecondStart, Step::kFullScreen, Step::kLeave}},
      {"last picture deleted in a slide show",
       false,
       {Step::kSlideShow, Step::kDeleteLast, Step::kSecondStart}},
  };

  Mode mode = Mode::kNormal;
  Mode back = Mode::kNormal;  // where full screen returns to
  bool slides = false;
  bool picture = true;
  for (const Sequence& sequence : sequences) {
    const std::string name =
        std::string(sequence.name) + (sequence.from_maximised ? ", from maximised" : ", from normal");
    SCOPED_TRACE(name);
    std::vector<Step> steps = sequence.steps;
    // To the sequence's start.
    if (sequence.from_maximised != (mode == Mode::kMaximised))
      steps.insert(steps.begin(), sequence.from_maximised ? Step::kMaximise : Step::kRestore);
    for (const Step step : steps) {
      SCOPED_TRACE(Name(step));
      const size_t settled_before = SettledCount();
      bool state_changes = true;
      bool fits = true;
      switch (step) {
        case Step::kMaximise:
          ClickMaximiseButton();
          mode = Mode::kMaximised;
          fits = false;  // a resize keeps the picture's centre
          break;
        case Step::kRestore:
          ClickMaximiseButton();
          mode = Mode::kNormal;
          fits = false;
          break;
        case Step::kFullScreen:
        case Step::kSlideShow:
          Focus(mode);
          desktop_.Key(step == Step::kFullScreen ? "Return" : "F5");
          slides = step == Step::kSlideShow;
          back = mode;
          mode = Mode::kFullScreen;
          break;
        case Step::kLeave:
        case Step::kLeaveByEsc:
        case Step::kStopSlides:
          Focus(mode);
          desktop_.Key(step == Step::kLeave ? "Return" : "Escape");
          slides = false;
          mode = back;
          break;
        case Step::kDeleteLast:
          Focus(mode);
          if (slides) DeleteFromMenu();
          else desktop_.Key("Delete");
          slides = false;
          state_changes = mode == Mode::kFullScreen;
          if (mode == Mode::kFullScreen) mode = back;
          picture = false;
          break;
        case Step::kPutBack:
          PutBack();
          state_changes = false;
          break;
        case Step::kSecondStart:
          SecondStart();
          state_changes = false;
          picture = true;
          break;
      }
      if (HasFatalFailure()) return;
      const Rect expected = Expected(mode);
      std::optional<WindowInfo> now;
      const bool reached = DesktopSession::WaitUntil(
          [&] {
            now = Now();
            return now && RectOf(*now) == expected && now->fullscreen == (mode == Mode::kFullScreen) &&
                   now->maximized == (mode == Mode::kMaximised);
          },
          30s);
      ASSERT_TRUE(reached) << "the manager does not show the window " << Name(mode) << " at "
                           << expected << "; it has "
                           << (now ? RectOf(*now) : Rect{}) << (now && now->fullscreen ? " full screen" : "")
                           << (now && now->maximized ? " maximised" : "") << "; "
                           << desktop_.SaveShot("window_states_manager").string();

      // What the user sees: the zoom in the title, a whole window.
      double zoom = -1;
      if (picture && fits) {
        const bool full = mode == Mode::kFullScreen;
        zoom = full ? FitZoom(expected.width, expected.height, true)
                    : FitZoom(expected.width - 2 * kInset, expected.height - kCaption - kToolBar, false);
        EXPECT_TRUE(DesktopSession::WaitUntil([&] {
          now = Now();
          return now && std::abs(TitlePercent(now->title) - std::lround(zoom * 100)) <= 1;
        })) << "the title shows another zoom than " << std::lround(zoom * 100) << "%: "
            << (now ? now->title : "");
      }
      desktop_.MoveTo(expected.x + expected.width / 2, expected.y + expected.height / 2);
      std::string fault;
      const bool whole = DesktopSession::WaitUntil([&] {
        fault = ScreenFault(mode, picture, expected, zoom);
        return fault.empty();
      });
      EXPECT_TRUE(whole) << fault << desktop_.SaveShot("window_states_screen").string();

      // The viewer's side: laid out for the rectangle the manager gave.
      std::optional<Settled> settled;
      if (state_changes) {
        ASSERT_TRUE(DesktopSession::WaitUntil([&] { return SettledCount() > settled_before; }, 30s))
            << "the viewer never took the new state ("
            << DesktopSession::LogLines(viewer_, kNotSettled).size() << " waits given up)";
        settled = LastSettled();
        ASSERT_TRUE(settled) << "unreadable: " << DesktopSession::LogLines(viewer_, kSettled).back();
        EXPECT_EQ(settled->mode, Name(mode));
        EXPECT_EQ(settled->window, expected) << "the viewer believes another rectangle";
        const bool full = mode == Mode::kFullScreen;
        EXPECT_EQ(settled->view_width, full ? expected.width : expected.width - 2 * kInset);
        EXPECT_EQ(settled->view_height, full ? expected.height : expected.height - kCaption - kToolBar);
        EXPECT_EQ(settled->view_hidden, !picture);
        if (picture && fits) {
          const double fit = FitZoom(settled->view_width, settled->view_height, full);
          EXPECT_NEAR(settled->zoom, fit, 0.002) << "the picture is not fitted to its view";
        }
      }
      if (HasFailure()) return;
    }
  }
}

// Maximised by a double click on the caption, minimised (by its button or
// by the manager), then brought back by a second start on a picture of
// another folder: maximised every time, the viewer settled in that state
// and the picture fitted to the maximised view. Repeated, as the hand-over
// meets the manager's answers at a different moment each time.
TEST_F(WindowStatesScenario, AMinimisedMaximisedWindowComesBackMaximisedEveryTime) {
  constexpr int kRounds = 16;
  const Rect area = WorkArea();
  // Every second start opens a folder other than the shown one.
  const fs::path others[] = {kept_.path() / "one" / "other.png", kept_.path() / "two" / "other.png"};
  for (const fs::path& other : others) {
    fs::create_directories(other.parent_path());
    fs::copy_file(master_, other);
  }
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round + 1));
    const auto start = Now();
    ASSERT_TRUE(start);
    if (start->maximized) DoubleClickCaption(false);
    if (HasFatalFailure()) return;
    DoubleClickCaption(true);
    if (HasFatalFailure()) return;
    const bool by_button = round % 2 == 0;
    if (by_button) ClickMinimiseButton();
    else ASSERT_TRUE(desktop_.Xdotool({"windowminimize", std::to_string(window_.id)}));
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DesktopSession::WaitUntil([&] {
      const auto w = Now();
      return w && w->hidden;
    })) << "not minimised by " << (by_button ? "the button" : "the manager");

    const size_t settled_before = SettledCount();
    const pid_t second = desktop_.StartProgram("Imagebox", {"--FastOpen=" + others[round % 2].string()});
    ASSERT_GT(second, 0);
    EXPECT_EQ(desktop_.WaitExit(second), 0) << "the second start did not end";
    std::optional<WindowInfo> now;
    ASSERT_TRUE(DesktopSession::WaitUntil(
        [&] {
          now = Now();
          return now && !now->hidden && now->maximized && RectOf(*now) == area;
        },
        30s))
        << "not back maximised at " << area << "; the manager has " << (now ? RectOf(*now) : Rect{})
        << (now && now->maximized ? " maximised" : "") << (now && now->hidden ? " hidden" : "") << "; "
        << desktop_.SaveShot("window_states_handover").string();
    ASSERT_TRUE(DesktopSession::WaitUntil([&] { return SettledCount() > settled_before; }, 30s))
        << "the viewer did not follow the window back";
    // The picture may come after the window's state: the last word counts.
    const double fit = FitZoom(area.width - 2 * kInset, area.height - kCaption - kToolBar, false);
    EXPECT_TRUE(DesktopSession::WaitUntil([&] {
      now = Now();
      return now && std::abs(TitlePercent(now->title) - std::lround(fit * 100)) <= 1;
    })) << "the title shows another zoom than " << std::lround(fit * 100) << "%: " << (now ? now->title : "");
    const std::optional<Settled> settled = LastSettled();
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->mode, "maximised");
    EXPECT_EQ(settled->window, area) << "the viewer believes another rectangle";
    desktop_.MoveTo(area.x + area.width / 2, area.y + area.height / 2);
    std::string fault;
    EXPECT_TRUE(DesktopSession::WaitUntil([&] {
      fault = ScreenFault(Mode::kMaximised, true, area, fit);
      return fault.empty();
    })) << fault << desktop_.SaveShot("window_states_handover_screen").string();
    if (HasFailure()) return;
  }
}

}  // namespace
