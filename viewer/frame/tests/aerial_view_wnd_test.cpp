#include "viewer/frame/aerial_view_wnd.h"

#include <FreeImagePlus.h>

#include <cstring>
#include <string>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <gtest/gtest.h>

#include "common/lang_manager.h"
#include "platform/win/ui/device_context.h"
#include "viewer/frame/arrow_ui_wnd.h"
#include "viewer/frame/overlay_placement.h"
#include "viewer/pipeline/tests/fake_render.h"
#include "viewer/frame/tests/frame_test_app.h"

namespace LM {
namespace {

// A picture of one colour whose size and zoom the test sets.
class PictureView : public lumo::test::StubImageView {
 public:
  PictureView(int width, int height) : width_(width), height_(height) {}
  int GetImageWidth() override { return width_; }
  int GetImageHeight() override { return height_; }
  double GetZoom() override { return zoom; }
  // What the picture's owner hands the navigator: the picture scaled, of
  // the picture's own kind.
  fipImage* ScaledImage(int width, int height) override {
    ++overviews;
    if (type == FIT_UNKNOWN) return nullptr;
    auto* scaled = new fipImage(type, width, height, bpp);
    if (type == FIT_BITMAP && bpp == 8) {
      RGBQUAD* palette = FreeImage_GetPalette(*scaled);
      for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{255, 255, 255, 0};
    }
    const int pitch = static_cast<int>(FreeImage_GetPitch(*scaled));
    for (int y = 0; y < height; ++y)
      std::memset(FreeImage_GetScanLine(*scaled, y), 0xFF, static_cast<size_t>(pitch));
    return scaled;
  }
  double zoom = 1.0;
  FREE_IMAGE_TYPE type = FIT_BITMAP;  // FIT_UNKNOWN: the overview fails
  unsigned bpp = 24;
  int overviews = 0;

 private:
  int width_;
  int height_;
};

// The view as the navigator sees it; the test moves its picture.
struct FakeOwner : IAerialViewOwner {
  HWND Hwnd() const override { return hwnd; }
  IImageView* CurrentImage() const override { return image; }
  std::wstring CurrentPath() const override { return L"/pictures/big.png"; }
  SIZE DisplaySize() const override { return image ? display : SIZE{0, 0}; }
  POINT Origin() const override { return origin; }
  void SetOrigin(POINT o) override { origin = o; }
  SIZE ClientSize() const override { return client; }
  RECT WindowRect() const override { return window; }
  void Focus() override { ++focused; }

  HWND hwnd = nullptr;
  IImageView* image = nullptr;
  SIZE display{0, 0};
  POINT origin{0, 0};
  SIZE client{400, 300};
  RECT window{};
  int focused = 0;
};

class AerialViewWndTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = frame_test::MakeViewerApp();
    // The shell registers the control in the program.
    app_->TplRegisterFactory<SOUI::CAerialView>();
    auto owner = std::make_unique<FakeOwner>();
    owner_ = owner.get();
    owner_->hwnd = frame_.hwnd;
    const QRect r = ScreenRectOf(frame_.widget.get());
    owner_->window = RECT{r.left(), r.top(), r.left() + 400, r.top() + 300};
    navigator_ = std::make_unique<CAerialViewWnd>(std::move(owner));
    ASSERT_TRUE(navigator_->CreateOverlay());
    ASSERT_NE(navigator_->Control(), nullptr);
  }
  // Shows a picture at `zoom` times the fitted 400 x 300, its top-left
  // corner at the view's.
  void Show(PictureView& picture, int zoom) {
    owner_->image = &picture;
    owner_->display = SIZE{400 * zoom, 300 * zoom};
    navigator_->ShowOrRefresh();
  }
  // A point of the thumbnail in the navigator's coordinates.
  POINT At(int x, int y) const {
    const QRect t = navigator_->ThumbnailRect();
    return POINT{t.left() + x, t.top() + y};
  }
  QPoint TopLeft() const { return ScreenRectOf(navigator_->GetHostWidget()).topLeft(); }

  std::unique_ptr<SOUI::SApplication> app_;
  frame_test::OwnerWindow frame_{800, 600};
  FakeOwner* owner_ = nullptr;
  std::unique_ptr<CAerialViewWnd> navigator_;
};

TEST_F(AerialViewWndTest, ThumbnailShrinksToTheControlButNeverGrows) {
  const QRect control = navigator_->Control()->GetWindowRect();
  ASSERT_EQ(control.size(), QSize(200, 150));
  struct Case {
    int width, height;
    QSize thumbnail;
  } cases[] = {{4000, 3000, {200, 150}}, {100, 50, {100, 50}}, {3000, 600, {200, 40}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    PictureView picture(c.width, c.height);
    Show(picture, 2);
    EXPECT_EQ(navigator_->Thumbnail().size(), c.thumbnail);
    EXPECT_EQ(navigator_->Thumbnail().pixelColor(c.thumbnail.width() / 2, 1), QColor(Qt::white));
    // Painted centred in the control.
    EXPECT_EQ(navigator_->ThumbnailRect().center(), control.center());
    navigator_->Hide();
    EXPECT_TRUE(navigator_->Thumbnail().isNull());
  }
}

// Every kind of picture the view shows gives a white thumbnail of white
// pixels: the scaled overview of each kind is made 32-bit.
TEST_F(AerialViewWndTest, ThumbnailOfEveryPixelKind) {
  struct Case {
    FREE_IMAGE_TYPE type;
    unsigned bpp;
  } cases[] = {{FIT_BITMAP, 8}, {FIT_BITMAP, 24}, {FIT_BITMAP, 32}, {FIT_UINT16, 16},
               {FIT_RGB16, 48}, {FIT_RGBA16, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.bpp));
    PictureView picture(800, 600);
    picture.type = c.type;
    picture.bpp = c.bpp;
    Show(picture, 2);
    ASSERT_EQ(navigator_->Thumbnail().size(), QSize(200, 150));
    EXPECT_EQ(navigator_->Thumbnail().pixelColor(100, 75), QColor(Qt::white));
    navigator_->Hide();
  }
}

// A thumbnail that cannot be made is not tried again on every tick (each
// try scales the whole picture), only after the navigator was hidden.
TEST_F(AerialViewWndTest, FailedThumbnailIsNotRetriedOnEveryTick) {
  PictureView picture(4000, 3000);
  picture.type = FIT_UNKNOWN;
  Show(picture, 2);
  for (int tick = 0; tick < 5; ++tick) navigator_->ShowOrRefresh();
  EXPECT_EQ(picture.overviews, 1);
  EXPECT_TRUE(navigator_->Thumbnail().isNull());
  navigator_->Hide();
  picture.type = FIT_BITMAP;
  Show(picture, 2);
  EXPECT_EQ(picture.overviews, 2);
  EXPECT_FALSE(navigator_->Thumbnail().isNull());
}

// Counts the paints a widget receives, or a widget and every child of it.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* widget, bool children = false) {
    widget->installEventFilter(this);
    if (!children) return;
    for (QWidget* child : widget->findChildren<QWidget*>()) child->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(AerialViewWndTest, TicksRepaintOnlyWhenTheThumbnailOrTheFrameChanged) {
  // Each paint of the overlay repaints the view beneath it: a tick that
  // repainted every 10 ms kept a large picture's view busy the whole time
  // the navigator showed.
  PictureView picture(4000, 3000);
  Show(picture, 2);
  // On screen, and painted once as any shown window is.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  PaintCounter counter(navigator_->Control());
  const auto tick = [&] { navigator_->SendMessage(WM_TIMER, CAerialViewWnd::kRefreshTimer); };
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(counter.paints, 0) << "nothing changed since the window's own paint";
  // The view's navigator tick, which runs the whole time the picture is
  // zoomed, refreshes the frame and the title: unchanged, nothing repaints.
  PaintCounter window(navigator_->GetHostWidget(), true);
  for (int i = 0; i < 5; ++i) {
    navigator_->ShowOrRefresh();
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(window.paints, 0) << "refreshed with nothing changed";
  owner_->origin = POINT{-400, -300};
  navigator_->ShowOrRefresh();
  tick();
  tick();
  EXPECT_EQ(counter.paints, 1) << "the frame moved once";
  navigator_->Hide();
  Show(picture, 2);
  tick();
  EXPECT_EQ(counter.paints, 2) << "shown again";
}

TEST_F(AerialViewWndTest, FramesTheVisiblePartAndPaintsItInForestGreen) {
  PictureView picture(4000, 3000);
  Show(picture, 2);
  EXPECT_TRUE(navigator_->IsShown());
  // Twice the fitted size, top-left corner shown: the top-left quarter.
  EXPECT_EQ(navigator_->Viewport(), QRectF(0, 0, 100, 75));
  owner_->origin = POINT{-400, -300};
  navigator_->ShowOrRefresh();
  EXPECT_EQ(navigator_->Viewport(), QRectF(100, 75, 100, 75));

  const RECT control = [&] {
    RECT r{};
    navigator_->Control()->GetWindowRect(&r);
    return r;
  }();
  QImage surface(216, 182, QImage::Format_RGB32);
  surface.fill(Qt::black);
  {
    CDeviceContext dc(surface);
    navigator_->Paint(&dc, &control);
  }
  const QRect t = navigator_->ThumbnailRect();
  const QColor green = QColor::fromRgba(CAerialViewWnd::kFrameColor);
  EXPECT_EQ(surface.pixelColor(t.left() + 100, t.top() + 120), green);
  EXPECT_EQ(surface.pixelColor(t.left() + 150, t.top() + 75), green);
  EXPECT_EQ(surface.pixelColor(t.left() + 150, t.top() + 110), QColor(Qt::white));
  // Outside the frame the pattern dims the thumbnail.
  EXPECT_LT(surface.pixelColor(t.left() + 20, t.top() + 20).lightness(), 255);
}

TEST_F(AerialViewWndTest, PressCentresTheFrameInsideTheThumbnail) {
  PictureView picture(4000, 3000);
  Show(picture, 2);  // thumbnail pixel = 4 display pixels; frame 100 x 75
  struct Case {
    int x, y;
    POINT origin;
  } cases[] = {
      {150, 100, {-400, -248}},  // centred on the point
      {190, 145, {-400, -300}},  // clamped at the right and bottom
      {120, 10, {-280, 0}},      // clamped at the top
  };
  for (const Case& c : cases) {
    owner_->origin = POINT{0, 0};
    navigator_->ShowOrRefresh();
    const POINT p = At(c.x, c.y);
    EXPECT_TRUE(navigator_->OnLButtonDown(&p));
    EXPECT_EQ(owner_->origin.x, c.origin.x) << c.x << "," << c.y;
    EXPECT_EQ(owner_->origin.y, c.origin.y) << c.x << "," << c.y;
    navigator_->OnLButtonUp();
  }
  // The press is read where the thumbnail is painted: a flat picture's
  // thumbnail sits 37 px below the control's top.
  PictureView flat(4000, 1500);
  navigator_->Hide();
  owner_->image = &flat;
  owner_->display = SIZE{1600, 600};
  owner_->origin = POINT{0, 0};
  navigator_->ShowOrRefresh();
  ASSERT_EQ(navigator_->Thumbnail().size(), QSize(200, 75));
  ASSERT_EQ(navigator_->ThumbnailRect().top(), navigator_->Control()->GetWindowRect().top() + 37);
  const POINT onFlat = At(100, 50);
  navigator_->OnLButtonDown(&onFlat);
  navigator_->OnLButtonUp();
  EXPECT_EQ(owner_->origin.x, -600);
  EXPECT_EQ(owner_->origin.y, -248);
  navigator_->Hide();
  Show(picture, 2);

  // On the frame's border: neither a drag nor a jump.
  owner_->origin = POINT{0, 0};
  navigator_->ShowOrRefresh();
  const POINT border = At(100, 30);
  navigator_->OnLButtonDown(&border);
  EXPECT_FALSE(navigator_->IsDragging());
  EXPECT_EQ(owner_->origin.x, 0);
}

TEST_F(AerialViewWndTest, DragMovesTheViewAndDropsStepsPastAnEdge) {
  PictureView picture(4000, 3000);
  Show(picture, 2);
  POINT p = At(50, 30);
  navigator_->OnLButtonDown(&p);
  ASSERT_TRUE(navigator_->IsDragging());
  EXPECT_EQ(owner_->origin.x, 0);

  p = At(60, 35);
  navigator_->OnMouseMove(&p);
  EXPECT_EQ(owner_->origin.x, -40);
  EXPECT_EQ(owner_->origin.y, -20);
  EXPECT_EQ(navigator_->Viewport().topLeft(), QPointF(10, 5));

  // Twenty to the left would put the frame past the left edge.
  p = At(40, 35);
  navigator_->OnMouseMove(&p);
  EXPECT_EQ(owner_->origin.x, -40);
  // As far as the right edge is still fine, one more is not.
  p = At(130, 35);
  navigator_->OnMouseMove(&p);
  EXPECT_EQ(owner_->origin.x, -400);
  p = At(131, 35);
  navigator_->OnMouseMove(&p);
  EXPECT_EQ(owner_->origin.x, -400);

  navigator_->OnLButtonUp();
  EXPECT_FALSE(navigator_->IsDragging());
  p = At(120, 60);
  navigator_->OnMouseMove(&p);
  EXPECT_EQ(owner_->origin.x, -400);
}

TEST_F(AerialViewWndTest, KeepsItsPlaceWhileShownAndGoesBackToTheCornerOnTheNextShow) {
  PictureView picture(4000, 3000);
  Show(picture, 2);
  const RECT& v = owner_->window;
  // A view this low leaves no room below the next arrow: the corner place
  // moves left of it.
  const auto cornerOf = [](const RECT& view) {
    return QPoint(CArrowUiWnd::PlaceFor(view, true).left() - 5 - 216, view.bottom - 182 - 300 / 6);
  };
  const QPoint corner = cornerOf(v);
  EXPECT_EQ(TopLeft(), corner);
  EXPECT_TRUE(navigator_->GetHostWidget()->isVisible());

  // A caption drag moves it inside the window and records the place.
  QWidget* title = navigator_->FindChildByName(CAerialViewWnd::kTitleName);
  ASSERT_NE(title, nullptr);
  auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(title->mapFromGlobal(global)), QPointF(global),
                      Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(title, &event);
  };
  const QPoint grip = title->mapToGlobal(QPoint(5, 5));
  send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  send(QEvent::MouseMove, grip - QPoint(60, 40), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, grip - QPoint(60, 40), Qt::NoButton);
  EXPECT_EQ(TopLeft(), corner - QPoint(60, 40));
  EXPECT_EQ(navigator_->Offset(), corner - QPoint(60, 40) - QPoint(v.left, v.top));
  // Never out of the window.
  send(QEvent::MouseButtonPress, TopLeft() + QPoint(5, 5), Qt::LeftButton);
  send(QEvent::MouseMove, TopLeft() + QPoint(-5000, -5000), Qt::LeftButton);
  send(QEvent::MouseButtonRelease, TopLeft(), Qt::NoButton);
  EXPECT_EQ(TopLeft(), ScreenRectOf(frame_.widget.get()).topLeft());
  const QPoint kept = TopLeft();

  // The view moved by (30, 20) inside the window: the navigator follows.
  const RECT moved{v.left + 30, v.top + 20, v.right + 30, v.bottom + 20};
  owner_->window = moved;
  EXPECT_TRUE(navigator_->Reposition(&moved));
  EXPECT_EQ(TopLeft(), kept + QPoint(30, 20));

  navigator_->Hide();
  EXPECT_FALSE(navigator_->Reposition(&moved));
  EXPECT_FALSE(navigator_->GetHostWidget()->isVisible());
  navigator_->ShowOrRefresh();
  EXPECT_EQ(TopLeft(), cornerOf(moved));
}

// The navigator's own place, at view sizes from the smallest window to a
// large screen, covers neither arrow and stays in the view; where the
// corner is clear it stays there.
TEST(NavigatorPlace, ClearOfBothArrowsAtEveryViewSize) {
  const QSize size(216, 182);
  // Its place in the default window, kept after the window shrank.
  const QPoint keptFromDefault(964 - 216 - 5, 530 - 182 - 530 / 6);
  const struct {
    QSize view;
    const char* where;  // "corner", "below" the next arrow or "beside" it
    bool kept = false;  // asked for at keptFromDefault
  } rows[] = {
      {{964, 530}, "below"},   // the default window
      {{476, 250}, "beside"},  // the smallest window
      {{476, 250}, "beside", true},
      {{700, 380}, "beside"},
      {{700, 380}, "beside", true},
      {{1276, 954}, "corner"},
      {{476, 900}, "corner"},
      {{1900, 250}, "beside"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.view.width()) + "x" + std::to_string(row.view.height()) +
                 (row.kept ? " kept" : ""));
    const RECT view{100, 50, 100 + row.view.width(), 50 + row.view.height()};
    const QPoint wanted =
        row.kept ? QPoint(view.left, view.top) + keptFromDefault
                 : QPoint(view.right - size.width() - 5,
                          view.bottom - size.height() - row.view.height() / 6);
    const QRect placed(CAerialViewWnd::ClearOfArrows(view, QRect(wanted, size)), size);
    const QRect next = CArrowUiWnd::PlaceFor(view, true);
    EXPECT_FALSE(placed.intersects(next));
    EXPECT_FALSE(placed.intersects(CArrowUiWnd::PlaceFor(view, false)));
    EXPECT_TRUE(QRect(QPoint(view.left, view.top), row.view).contains(placed));
    const std::string where = row.where;
    if (where == "corner") {
      EXPECT_EQ(placed.topLeft(), wanted);
    } else if (where == "below") {
      EXPECT_GT(placed.top(), next.bottom());
    } else {
      EXPECT_LT(placed.right(), next.left());
    }
  }
}

TEST_F(AerialViewWndTest, TitleShowsTheZoomAndWithoutAPictureNothingIsFramed) {
  PictureView picture(4000, 3000);
  picture.zoom = 1.5;
  Show(picture, 2);
  const std::wstring text = GetLangText(L"IDS_MAINAPP_AERIALVIEWWND");
  EXPECT_EQ(navigator_->Title(), text + L" 150%");

  // The picture went away while the thumbnail stayed.
  owner_->image = nullptr;
  navigator_->ShowOrRefresh();
  EXPECT_EQ(navigator_->Title(), text + L"  0%");
  EXPECT_TRUE(navigator_->Viewport().isEmpty());
  RECT control{};
  navigator_->Control()->GetWindowRect(&control);
  QImage surface(216, 182, QImage::Format_RGB32);
  surface.fill(Qt::black);
  {
    CDeviceContext dc(surface);
    navigator_->Paint(&dc, &control);
  }
  EXPECT_EQ(surface.pixelColor(108, 100), QColor(Qt::black));
  POINT p = At(150, 100);
  EXPECT_TRUE(navigator_->OnLButtonDown(&p));
  EXPECT_TRUE(navigator_->OnMouseMove(&p));
  EXPECT_EQ(owner_->origin.x, 0);

  // Never a picture at all: shown, empty, no thumbnail.
  navigator_->Hide();
  navigator_->ShowOrRefresh();
  EXPECT_TRUE(navigator_->Thumbnail().isNull());
  EXPECT_EQ(navigator_->Title(), text + L"  0%");
}

}  // namespace
}  // namespace LM
