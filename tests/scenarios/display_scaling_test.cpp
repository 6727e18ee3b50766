// The viewer under display scaling (Qt's scale factor, or Xft.dpi): the
// picture lands where it belongs in device pixels. At 100 % one picture pixel
// is one screen pixel and the picture is centred in the view; a fitted
// picture reaches the view's inner edges; the navigator and the crop
// selection sit on the picture. Everything is read from the screen's pixels
// after real input.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/open_with_desktop.h"
#include "tests/support/test_env.h"

namespace {

// The main window's layout numbers in logical pixels (its default size,
// bars, the view's side insets and the fit margin).
struct MainWindowLayout {
  static constexpr int kDefaultWidth = 968;
  static constexpr int kCaptionBar = 27;
  static constexpr int kToolBar = 43;
  static constexpr int kViewSideInset = 2;
  static constexpr int kFitMargin = 5;
};
using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;

// Four flat quadrants inside a one-pixel checker border: the border shows
// whether each picture pixel is one screen pixel (a stretched or blurred
// picture has runs of two or greys there).
const QColor kTopLeft(220, 30, 30);
const QColor kTopRight(30, 200, 60);
const QColor kBottomLeft(30, 60, 220);
const QColor kBottomRight(230, 200, 40);
const QColor kCropHandle(0, 174, 255);

std::filesystem::path WriteQuadrants(const lumo::test::ScopedTempDir& dir, const std::string& name,
                                     int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      QColor colour;
      if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
        colour = (x + y) % 2 == 0 ? Qt::black : Qt::white;
      } else if (y < height / 2) {
        colour = x < width / 2 ? kTopLeft : kTopRight;
      } else {
        colour = x < width / 2 ? kBottomLeft : kBottomRight;
      }
      image.setPixelColor(x, y, colour);
    }
  }
  const std::filesystem::path path = dir.path() / name;
  EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
  return path;
}

// The smallest rectangle holding every pixel of that exact colour inside
// `area`; null when there is none.
QRect BoundsOf(const QImage& screen, const QRect& area, QColor colour) {
  const QRgb wanted = colour.rgb();
  int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
  const QRect inside = area & screen.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if ((row[x] | 0xFF000000u) != wanted) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect PictureBounds(const QImage& screen, const QRect& area) {
  return BoundsOf(screen, area, kTopLeft) | BoundsOf(screen, area, kTopRight) |
         BoundsOf(screen, area, kBottomLeft) | BoundsOf(screen, area, kBottomRight);
}

struct Scaling {
  const char* name;
  double scale_factor;  // QT_SCALE_FACTOR, 0 for none
  int xft_dpi;          // 0 for none
  double ratio;         // the device pixels per logical pixel expected
};

class DisplayScaling : public ::testing::TestWithParam<Scaling> {
 protected:
  void SetUp() override {
    options_.width = 2560;
    options_.height = 1600;
    options_.scale_factor = GetParam().scale_factor;
    options_.xft_dpi = GetParam().xft_dpi;
    if (const std::string missing = DesktopSession::Missing(options_); !missing.empty())
      GTEST_SKIP() << "needs " << missing;
    std::string error;
    ASSERT_TRUE(desktop_.Start(options_, &error)) << error;
    DesktopSession::WriteUserIni();
  }

  int Px(double logical) const { return static_cast<int>(std::lround(logical * GetParam().ratio)); }

  // Starts the viewer on the picture and waits until its quadrants are on
  // the screen; the view's rectangle in screen (device) pixels from the
  // window's and the layout's numbers.
  bool Open(const std::filesystem::path& picture) {
    viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
    if (viewer_ <= 0) return false;
    if (!desktop_.WaitForWindow(viewer_, picture.filename().string())) return false;
    // The manager may still place the window after it first shows: the
    // window is read again until the picture shows where it puts the view.
    return DesktopSession::WaitUntil([&] {
      const auto window = desktop_.WaitForWindow(viewer_, picture.filename().string());
      if (!window) return false;
      window_ = *window;
      view_ = QRect(window_.x + Px(MainWindowLayout::kViewSideInset),
                    window_.y + Px(MainWindowLayout::kCaptionBar),
                    window_.width - 2 * Px(MainWindowLayout::kViewSideInset),
                    window_.height - Px(MainWindowLayout::kCaptionBar) -
                        Px(MainWindowLayout::kToolBar));
      const bool shown = !PictureBounds(desktop_.Grab(), view_).isEmpty();
      const auto again = desktop_.WaitForWindow(viewer_, picture.filename().string());
      return shown && again && again->x == window_.x && again->y == window_.y;
    });
  }

  std::string Shot(const std::string& what) const {
    return desktop_.SaveShot(std::string("display_scaling_") + GetParam().name + "_" + what)
        .string();
  }

  // Half a device pixel is rounded one way or the other at a fractional
  // ratio: the view's own edges may lie a pixel off the computed ones.
  int Slack() const { return GetParam().ratio == std::floor(GetParam().ratio) ? 0 : 1; }

  DesktopOptions options_;
  DesktopSession desktop_;
  pid_t viewer_ = -1;
  WindowInfo window_;
  QRect view_;
};

TEST_P(DisplayScaling, ActualSizeIsOnePicturePixelPerScreenPixelAndCentred) {
  lumo::test::ScopedTempDir pictures;
  const int kWidth = 400, kHeight = 240;
  const auto picture = WriteQuadrants(pictures, "quadrants.png", kWidth, kHeight);
  ASSERT_TRUE(Open(picture)) << Shot("actual_open");
  // The window itself follows the scaling: its default size is logical.
  if (GetParam().xft_dpi != 0 && window_.width == MainWindowLayout::kDefaultWidth)
    GTEST_SKIP() << "Qt does not scale by Xft.dpi here";
  EXPECT_EQ(window_.width, Px(MainWindowLayout::kDefaultWidth));

  // A small picture opens at 100 %: its inside is exactly its size in
  // screen pixels.
  QImage screen;
  QRect inside;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    screen = desktop_.Grab();
    inside = PictureBounds(screen, view_);
    return inside.size() == QSize(kWidth - 2, kHeight - 2);
  })) << inside.width() << "x" << inside.height() << " " << Shot("actual");
  // The quadrants meet where they do in the picture.
  EXPECT_EQ(BoundsOf(screen, view_, kTopLeft),
            QRect(inside.topLeft(), QSize(kWidth / 2 - 1, kHeight / 2 - 1)));
  EXPECT_EQ(BoundsOf(screen, view_, kBottomRight),
            QRect(inside.left() + kWidth / 2 - 1, inside.top() + kHeight / 2 - 1, kWidth / 2 - 1,
                  kHeight / 2 - 1));
  // The border alternates every screen pixel: drawn at device resolution,
  // not stretched from a logical-sized buffer.
  const QRect border = inside.adjusted(-1, -1, 1, 1);
  int wrong = 0;
  for (int x = border.left(); x <= border.right(); ++x) {
    for (int y : {border.top(), border.bottom()}) {
      const int px = x - border.left(), py = y - border.top();
      const QRgb want = (px + py) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      wrong += (screen.pixel(x, y) | 0xFF000000u) != want;
    }
  }
  for (int y = border.top(); y <= border.bottom(); ++y) {
    for (int x : {border.left(), border.right()}) {
      const int px = x - border.left(), py = y - border.top();
      const QRgb want = (px + py) % 2 == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      wrong += (screen.pixel(x, y) | 0xFF000000u) != want;
    }
  }
  EXPECT_EQ(wrong, 0) << Shot("actual_border");
  // Centred in the view.
  const int slack = 1 + Slack();
  EXPECT_NEAR(border.left() - view_.left(), (view_.width() - kWidth) / 2, slack) << Shot("centre");
  EXPECT_NEAR(border.top() - view_.top(), (view_.height() - kHeight) / 2, slack);

  // The crop selection starts on the picture's second quarter: only there
  // is the picture undimmed, framed by the handles. Crop mode gives the
  // view the whole window and centres the picture again: the picture's
  // frame is found anew, where the dimmed picture meets the background
  // through the middle of the selection.
  ASSERT_TRUE(desktop_.Click(border.center().x(), border.center().y(), 3));
  ASSERT_TRUE(lumo::test::WaitForPopups(desktop_, viewer_, 1)) << Shot("no_menu");
  for (int i = 0; i < 14; ++i) ASSERT_TRUE(desktop_.Key("Down"));
  ASSERT_TRUE(desktop_.Key("Return"));
  const QRect area(window_.x, window_.y, window_.width, window_.height);
  QRect bright, frame, selection;
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    screen = desktop_.Grab();
    bright = BoundsOf(screen, area, kTopLeft);
    if (bright.isEmpty() || bright.width() > kWidth / 3) return false;
    const QRgb background = screen.pixel(area.left() + Px(10), bright.center().y());
    int left = bright.center().x(), right = left, top = bright.center().y(), bottom = top;
    while (left > area.left() && screen.pixel(left - 1, bright.center().y()) != background) --left;
    while (right < area.right() && screen.pixel(right + 1, bright.center().y()) != background)
      ++right;
    while (top > area.top() && screen.pixel(bright.center().x(), top - 1) != background) --top;
    while (bottom < area.bottom() && screen.pixel(bright.center().x(), bottom + 1) != background)
      ++bottom;
    frame = QRect(QPoint(left, top), QPoint(right, bottom));
    selection = QRect(frame.left() + kWidth / 4, frame.top() + kHeight / 4, kWidth / 4,
                      kHeight / 4);
    return frame.size() == QSize(kWidth, kHeight) && selection.contains(bright);
  })) << "undimmed " << bright.x() << "," << bright.y() << " " << bright.width() << "x"
      << bright.height() << " in picture " << frame.x() << "," << frame.y() << " "
      << frame.width() << "x" << frame.height() << " " << Shot("crop");
  // Just inside the outline, which keeps its logical width.
  const int edge = Px(1) + 1;
  EXPECT_LE(bright.left() - selection.left(), edge);
  EXPECT_LE(bright.top() - selection.top(), edge);
  EXPECT_LE(selection.right() - bright.right(), edge);
  EXPECT_LE(selection.bottom() - bright.bottom(), edge);
  for (const QPoint corner : {selection.topLeft(), selection.bottomRight() + QPoint(1, 1)}) {
    EXPECT_FALSE(BoundsOf(screen, QRect(corner - QPoint(2, 2), QSize(4, 4)), kCropHandle).isEmpty())
        << corner.x() << "," << corner.y() << " " << Shot("crop_handles");
  }
  ASSERT_TRUE(desktop_.Key("Escape"));
}

TEST_P(DisplayScaling, FittedPictureReachesTheViewsInnerEdgesAndNavigatorSitsInside) {
  lumo::test::ScopedTempDir pictures;
  // Wider than the view at every scaling: the fit is set by the width.
  const int kWidth = 3200, kHeight = 1200;
  const auto picture = WriteQuadrants(pictures, "wide.png", kWidth, kHeight);
  ASSERT_TRUE(Open(picture)) << Shot("fit_open");
  if (GetParam().xft_dpi != 0 && window_.width == MainWindowLayout::kDefaultWidth)
    GTEST_SKIP() << "Qt does not scale by Xft.dpi here";

  const int margin = Px(MainWindowLayout::kFitMargin);
  const double zoom = double(view_.width() - 2 * margin) / kWidth;
  const int height = static_cast<int>(kHeight * zoom);
  QRect shown;
  // Edges are filtered: the flat quadrants' exact colours end a few pixels
  // inside the picture's edges.
  const int slack = 4 + Slack();
  ASSERT_TRUE(DesktopSession::WaitUntil([&] {
    shown = PictureBounds(desktop_.Grab(), view_);
    return std::abs(shown.left() - (view_.left() + margin)) <= slack &&
           std::abs(shown.right() - (view_.right() - margin)) <= slack &&
           std::abs(shown.height() - height) <= 2 * slack;
  })) << "shown " << shown.x() << "," << shown.y() << " " << shown.width() << "x"
      << shown.height() << " in view " << view_.x() << "," << view_.y() << " " << view_.width()
      << "x" << view_.height() << " " << Shot("fit");
  EXPECT_NEAR(shown.center().y(), view_.center().y(), slack + 1) << Shot("fit_centre");

  // Zoomed in about the top-left quarter until the view shows nothing
  // else: the bottom-right quarter's colour is then only the navigator's
  // thumbnail, which lies inside the view at its bottom right.
  const QPoint anchor(shown.left() + shown.width() / 4, shown.top() + shown.height() / 4);
  ASSERT_TRUE(desktop_.MoveTo(anchor.x(), anchor.y()));
  QRect thumbnail;
  bool found = false;
  for (int notch = 0; notch < 16 && !found; ++notch) {
    ASSERT_TRUE(desktop_.KeyDown("ctrl"));
    ASSERT_TRUE(desktop_.Click(anchor.x(), anchor.y(), 4));
    ASSERT_TRUE(desktop_.KeyUp("ctrl"));
    found = DesktopSession::WaitUntil(
        [&] {
          const QImage screen = desktop_.Grab();
          thumbnail = BoundsOf(screen, view_, kBottomRight);
          return !thumbnail.isEmpty() && thumbnail.width() < view_.width() / 4 &&
                 BoundsOf(screen, view_, kTopLeft).contains(view_.center());
        },
        std::chrono::milliseconds(800));
  }
  ASSERT_TRUE(found) << Shot("navigator");
  EXPECT_TRUE(view_.contains(thumbnail)) << Shot("navigator_inside");
  EXPECT_GT(thumbnail.left(), view_.center().x()) << Shot("navigator_right");
  EXPECT_GT(thumbnail.top(), view_.center().y()) << Shot("navigator_bottom");
}

// The next-picture arrow and the navigator never cover each other: at the
// window's default size, at its smallest, and at sizes between and above.
// The picture is one flat colour, zoomed in until it fills the view, so
// every other pixel there is one of the popups; the navigator is found on
// the screen, and the arrow is where it fades in when the pointer nears the
// view's right edge.
TEST_P(DisplayScaling, NextArrowAndNavigatorKeepClearOfEachOtherAtEverySize) {
  // Their layout is in logical pixels: one scaled and one unscaled desktop
  // show it, and the program's time stays within its bound.
  if (GetParam().xft_dpi != 0 || GetParam().ratio != std::floor(GetParam().ratio)) return;
  lumo::test::ScopedTempDir pictures;
  const QColor flat(200, 60, 40);
  QImage image(6000, 4000, QImage::Format_RGB32);
  image.fill(flat);
  const auto picture = pictures.path() / "flat.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
  viewer_ = desktop_.StartProgram("Imagebox", {"--FastOpen=" + picture.string()});
  ASSERT_GT(viewer_, 0);
  ASSERT_TRUE(desktop_.WaitForWindow(viewer_, "flat.png")) << Shot("arrow_open");

  // Everything in the view that is not the picture's colour.
  const auto others = [&](const QImage& screen) {
    // A little inside the view's computed edges, which may be a pixel off.
    const QRect inside = view_.adjusted(2, 2, -2, -2) & screen.rect();
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) {
        if ((screen.pixel(x, y) | 0xFF000000u) == flat.rgb()) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
  };
  const QSize navigatorSize(Px(216), Px(182));
  const auto isNavigator = [&](const QRect& r) {
    return std::abs(r.width() - navigatorSize.width()) <= 2 + Slack() &&
           std::abs(r.height() - navigatorSize.height()) <= 2 + Slack();
  };
  const struct {
    int width, height;  // logical; 0 keeps the default size
  } sizes[] = {{0, 0}, {480, 320}, {640, 420}, {1240, 760}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const std::string name = "arrow_" + std::to_string(size.width) + "x" + std::to_string(size.height);
    if (size.width) {
      const auto window = desktop_.WaitForWindow(viewer_, "flat.png");
      ASSERT_TRUE(window);
      ASSERT_TRUE(desktop_.Xdotool({"windowsize", std::to_string(window->id),
                                    std::to_string(Px(size.width)), std::to_string(Px(size.height))}));
    }
    // The view from the window as the manager left it.
    ASSERT_TRUE(DesktopSession::WaitUntil([&] {
      const auto window = desktop_.WaitForWindow(viewer_, "flat.png");
      if (!window || (size.width && std::abs(window->width - Px(size.width)) > 2)) return false;
      window_ = *window;
      view_ = QRect(window_.x + Px(MainWindowLayout::kViewSideInset),
                    window_.y + Px(MainWindowLayout::kCaptionBar),
                    window_.width - 2 * Px(MainWindowLayout::kViewSideInset),
                    window_.height - Px(MainWindowLayout::kCaptionBar) -
                        Px(MainWindowLayout::kToolBar));
      return true;
    })) << Shot(name + "_size");
    // Zoomed in about the centre until the picture fills the view and the
    // navigator alone (no zoom percentage) is left over it.
    const QPoint centre = view_.center();
    QRect navigator;
    bool found = false;
    for (int notch = 0; notch < 12 && !found; ++notch) {
      ASSERT_TRUE(desktop_.MoveTo(centre.x(), centre.y()));
      const QImage screen = desktop_.Grab();
      const bool filled = screen.pixelColor(view_.topLeft() + QPoint(2, 2)) == flat &&
                          screen.pixelColor(view_.bottomLeft() + QPoint(2, -2)) == flat;
      if (!filled) {
        ASSERT_TRUE(desktop_.KeyDown("ctrl"));
        ASSERT_TRUE(desktop_.Click(centre.x(), centre.y(), 4));
        ASSERT_TRUE(desktop_.KeyUp("ctrl"));
      }
      found = DesktopSession::WaitUntil(
          [&] {
            navigator = others(desktop_.Grab());
            return isNavigator(navigator);
          },
          std::chrono::seconds(3));
    }
    ASSERT_TRUE(found) << "left over the picture: " << navigator.x() << "," << navigator.y() << " "
                       << navigator.width() << "x" << navigator.height() << " " << Shot(name);
    EXPECT_TRUE(view_.contains(navigator)) << Shot(name + "_outside");

    // The arrow fades in beside the right edge, vertically centred.
    const QRect arrow(view_.right() - Px(10) - Px(72) + 1, view_.top() + (view_.height() - Px(72)) / 2,
                      Px(72), Px(72));
    const QImage before = desktop_.Grab();
    ASSERT_TRUE(desktop_.MoveTo(view_.right() - Px(30), view_.center().y()));
    QRect changed;
    EXPECT_TRUE(DesktopSession::WaitUntil([&] {
      const QImage after = desktop_.Grab();
      changed = QRect();
      for (int y = view_.top(); y <= view_.bottom(); ++y)
        for (int x = view_.center().x(); x <= view_.right(); ++x)
          if (after.pixel(x, y) != before.pixel(x, y)) changed |= QRect(x, y, 1, 1);
      return !changed.isEmpty();
    })) << "no arrow faded in " << Shot(name + "_no_arrow");
    const int slack = 2 + Slack();
    EXPECT_TRUE(arrow.adjusted(-slack, -slack, slack, slack).contains(changed))
        << "the arrow is not where it was looked for: " << changed.x() << "," << changed.y() << " "
        << changed.width() << "x" << changed.height() << " " << Shot(name + "_arrow_elsewhere");
    EXPECT_FALSE(navigator.intersects(arrow))
        << "navigator " << navigator.x() << "," << navigator.y() << " " << navigator.width() << "x"
        << navigator.height() << " covers the arrow " << arrow.x() << "," << arrow.y() << " "
        << Shot(name + "_covered");
    ASSERT_TRUE(desktop_.MoveTo(centre.x(), centre.y()));
  }
}

INSTANTIATE_TEST_SUITE_P(Scalings, DisplayScaling,
                         ::testing::Values(Scaling{"scale1", 1.0, 0, 1.0},
                                           Scaling{"scale1_5", 1.5, 0, 1.5},
                                           Scaling{"scale2", 2.0, 0, 2.0},
                                           Scaling{"xft192", 0, 192, 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
