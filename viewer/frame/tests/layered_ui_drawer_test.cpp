/*
 * Checks how CLayeredUiDrawer handles button elements drawn on one composed picture. The tests
 * cover how mouse input becomes hover, press and click reports, which element wins where two
 * overlap, which names replace an existing element, where a caption is centred, and how an
 * attached window takes the picture's size and the chosen alpha. Every button gets its own colour
 * for each state, so a button's state can be read back by comparing CurrentImage with those
 * pictures. Clicks are collected by name through the IButtonElemntCallback interface.
 */
#include "viewer/frame/layered_ui_drawer.h"

#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/win/ui/window_api.h"
#include "viewer/frame/tests/frame_test_app.h"

namespace LM {
namespace {

QImage Filled(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

// Keeps each element name reported to OnElementClick, in order, so a test can count the presses or
// name the button that fired.
class Clicks : public IButtonElemntCallback {
 public:
  void OnElementClick(const std::wstring& name) override { names.push_back(name); }
  std::vector<std::wstring> names;
};

// QtAppFirst is listed as a base, so it is constructed before drawer_ and the QImage members.
class LayeredUiDrawerTest : public frame_test::QtAppFirst, public ::testing::Test {
 protected:
  // Each button gets the fixture's three pictures, so its state shows in CurrentImage. The button
  // has an empty caption and reports to clicks_. The returned pointer stays owned by drawer_.
  ButtonElement* Add(const std::wstring& name, QRect rect) {
    auto button = std::make_unique<ButtonElement>(name, rect);
    button->SetNormalImage(normal_);
    button->SetHoverImage(hover_);
    button->SetPushImage(push_);
    button->SetCaption(&clicks_, L"", 0, 0);
    ButtonElement* raw = button.get();
    drawer_.AddElement(std::move(button));
    return raw;
  }

  CLayeredUiDrawer drawer_;
  Clicks clicks_;
  // All three are 20×20 but differ in colour, so comparing a button's current picture tells the
  // states apart.
  QImage normal_ = Filled(20, 20, Qt::gray);
  QImage hover_ = Filled(20, 20, Qt::yellow);
  QImage push_ = Filled(20, 20, Qt::red);
};

TEST_F(LayeredUiDrawerTest, PressFiresOnceUntilTheButtonGoesUp) {
  drawer_.SetImage(Filled(100, 40, Qt::black));
  ButtonElement* ok = Add(L"ok", QRect(10, 10, 20, 20));

  // Moving over ok without a press sets hover and reports nothing.
  drawer_.OnMouse(POINT{15, 15}, false);
  EXPECT_TRUE(clicks_.names.empty());
  EXPECT_EQ(ok->CurrentImage(), hover_);

  // The report comes on the press itself, not on a release.
  drawer_.OnMouse(POINT{15, 15}, true);
  EXPECT_EQ(clicks_.names, std::vector<std::wstring>{L"ok"});
  EXPECT_EQ(ok->CurrentImage(), push_);
  // A second press without a release in between reports nothing.
  drawer_.OnMouse(POINT{16, 16}, true);
  EXPECT_EQ(clicks_.names.size(), 1u);
  // Up (anywhere) re-arms it.
  drawer_.OnMouse(POINT{90, 35}, false);
  drawer_.OnMouse(POINT{15, 15}, true);
  EXPECT_EQ(clicks_.names.size(), 2u);

  // A press beside every button reports nothing and leaves them normal.
  drawer_.OnMouse(POINT{-9999, -9999}, false);
  // The pointer is first moved far off to clear hover. The press at (80,5) is outside ok, which
  // covers x 10–29 and y 10–29.
  drawer_.OnMouse(POINT{80, 5}, true);
  EXPECT_EQ(clicks_.names.size(), 2u);
  EXPECT_EQ(ok->State(), ElementBase::kNormal);
  EXPECT_EQ(ok->CurrentImage(), normal_);
}

TEST_F(LayeredUiDrawerTest, LaterElementWinsWhereTheyOverlap) {
  drawer_.SetImage(Filled(100, 40, Qt::black));
  ButtonElement* first = Add(L"first", QRect(0, 0, 30, 30));
  ButtonElement* second = Add(L"second", QRect(20, 0, 30, 30));

  // (25,5) lies inside both buttons: first covers x 0–29 and second covers x 20–49. The
  // later-added second gets the press.
  drawer_.OnMouse(POINT{25, 5}, true);
  EXPECT_EQ(clicks_.names, std::vector<std::wstring>{L"second"});
  EXPECT_EQ(first->State(), ElementBase::kNormal);
  EXPECT_EQ(second->State(), ElementBase::kPressed);
  drawer_.OnMouse(POINT{25, 5}, false);

  // (5,5) is inside first only. Pressing there returns second to normal.
  drawer_.OnMouse(POINT{5, 5}, true);
  EXPECT_EQ(clicks_.names.back(), L"first");
  EXPECT_EQ(second->State(), ElementBase::kNormal);
  // The lookup on its own names the first one.
  EXPECT_EQ(drawer_.HitTest(POINT{25, 5}), first);
  // (60,5) lies past second's right edge at x 49.
  EXPECT_EQ(drawer_.HitTest(POINT{60, 5}), nullptr);
}

TEST_F(LayeredUiDrawerTest, OnlyTheThumbnailNameIsReplaced) {
  Add(L"thumbnail_image", QRect(0, 0, 10, 10));
  Add(L"thumbnail_image", QRect(5, 5, 10, 10));
  Add(L"same", QRect(0, 0, 10, 10));
  Add(L"same", QRect(0, 0, 10, 10));
  // An element with an empty name, and a null one, are not kept. Of the two thumbnail_image
  // buttons only the later one, at (5,5), stays, while both "same" buttons remain.
  drawer_.AddElement(std::make_unique<ButtonElement>(L"", QRect(0, 0, 10, 10)));
  drawer_.AddElement(nullptr);
  ASSERT_EQ(drawer_.Elements().size(), 3u);
  EXPECT_EQ(drawer_.Elements()[0]->Name(), L"thumbnail_image");
  EXPECT_EQ(drawer_.Elements()[0]->Rect().topLeft(), QPoint(5, 5));
  EXPECT_EQ(drawer_.Elements()[1]->Name(), L"same");
  EXPECT_EQ(drawer_.Elements()[2]->Name(), L"same");
}

// The centre of the white pixels of the composed picture.
QPointF InkCentre(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) > 128) box |= QRect(x, y, 1, 1);
  // Takes the bounding box of every pixel brighter than grey 128 and returns its centre. On a
  // black background and picture, only caption ink passes that test.
  return QRectF(box).center();
}

TEST_F(LayeredUiDrawerTest, CaptionIsCentredOnThePictureOrAFortyPixelBox) {
  struct Case {
    QImage picture;
    QPointF centre;
  };
  // With no picture, the caption is centred in a 40×40 box at the button's top-left (20,10),
  // giving (40,30). With an 80×60 picture it is centred on the picture: (20+40, 10+30) = (60,40).
  const Case cases[] = {
      {QImage(), QPointF(20 + 20, 10 + 20)},
      {Filled(80, 60, Qt::black), QPointF(20 + 40, 10 + 30)},
  };
  for (const Case& c : cases) {
    // Labels the case by picture width: 0 for the null image, 80 for the other.
    SCOPED_TRACE(c.picture.width());
    CLayeredUiDrawer drawer;
    drawer.SetImage(Filled(120, 90, Qt::black));
    auto button = std::make_unique<ButtonElement>(L"b", QRect(20, 10, 80, 60));
    button->SetNormalImage(c.picture);
    button->SetCaption(nullptr, L"HH", 0, 0);
    drawer.AddElement(std::move(button));
    drawer.Update();
    const QPointF ink = InkCentre(drawer.Surface());
    // A tolerance of four pixels leaves room for the glyph shapes of "HH".
    EXPECT_NEAR(ink.x(), c.centre.x(), 4);
    EXPECT_NEAR(ink.y(), c.centre.y(), 4);
  }
}

TEST_F(LayeredUiDrawerTest, WindowTakesThePictureSizeAndIsPaintedAtTheAlpha) {
  QWidget window;
  HWND hwnd = RegisterWindow(&window);
  // A null handle is refused, and a second Attach to the same window is refused too.
  EXPECT_FALSE(drawer_.Attach(nullptr));
  ASSERT_TRUE(drawer_.Attach(hwnd));
  EXPECT_FALSE(drawer_.Attach(hwnd));
  // Without a picture there is nothing to see.
  EXPECT_EQ(window.size(), QSize(0, 0));

  drawer_.SetImage(Filled(30, 20, Qt::blue));
  drawer_.Update();
  // Update resizes the attached window to the picture's 30×20.
  EXPECT_EQ(window.size(), QSize(30, 20));
  // At alpha 255 the centre pixel becomes the picture's blue. At alpha 0 the white target shows
  // through unchanged.
  for (int alpha : {255, 0}) {
    drawer_.SetAlpha(static_cast<BYTE>(alpha));
    QImage target = Filled(30, 20, Qt::white);
    QPainter painter(&target);
    drawer_.Paint(painter);
    painter.end();
    EXPECT_EQ(target.pixelColor(15, 10), alpha ? QColor(Qt::blue) : QColor(Qt::white));
  }
  UnregisterWindow(hwnd);
}

}  // namespace
}  // namespace LM
