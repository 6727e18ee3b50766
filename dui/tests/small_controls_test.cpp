// The check box, radio button, icon bar and face window drawn offscreen.

#include <gtest/gtest.h>

#include "dui/s_check_box2.h"
#include "dui/s_face_mask_wnd.h"
#include "dui/s_icon_bar.h"
#include "dui/s_radio_ex.h"
#include "dui/tests/dui_test_support.h"
#include "dui/user_face_wnd.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

const QColor kSmallControlsBack(Qt::white);
// The three frame colours of the "frames" skin, in frame order. Pixel checks compare against them
// to tell which frame a control drew.
const QColor kFrames[3] = {Qt::red, Qt::green, Qt::blue};

// Tests probe pixels at a control's left and top plus an offset inside its @ size; e.g. (65,35)
// lies inside the check box. The icon bars' fileImage values -3 and 9 both fall outside the three
// frames of their skin.
const char kSmallControlsLayout[] = R"(
<SOUI size="300,200">
  <root colorBkgnd="#ffffff">
    <checkbox2 name="check" pos="10,10,@60,@30" skin="frames" iconSkin="dot" iconPos="4,6"/>
    <radioex name="radio" pos="100,10,@60,@30">
      <window name="inner" pos="5,5,@10,@10"/>
      <window name="inner2" pos="20,5,@10,@10"/>
    </radioex>
    <iconbar name="bar" pos="10,60,@20,@20" iconSkin="frames" fileImage="-3"/>
    <iconbar name="past" pos="40,60,@20,@20" iconSkin="frames" fileImage="9"/>
    <userface name="face" pos="10,100,@40,@40" markSkin="dot"/>
    <faceMask name="mask" pos="60,100,@40,@40"/>
  </root>
</SOUI>)";

class DuiSmallControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    // Factories and skins must be registered before the layout is built below, so its tags create
    // these classes and its skin names resolve.
    app_->TplRegisterFactory<SCheckBox2>();
    app_->TplRegisterFactory<SRadioEx>();
    app_->TplRegisterFactory<SIconBar>();
    app_->TplRegisterFactory<CUserFaceWnd>();
    app_->TplRegisterFactory<SFaceMaskWnd>();
    // Strip lays out 20x20 frames side by side (red, green, blue), and AddSkin splits it into the
    // trailing count of 3 frames.
    dui_test::AddSkin(app_.get(), L"frames",
                      dui_test::Strip({20, 20}, {kFrames[0], kFrames[1], kFrames[2]}), 3);
    dui_test::AddSkin(app_.get(), L"dot", dui_test::Strip({4, 4}, {Qt::black}), 1);
    // This yellow default face skin is what shows once a face window has neither picture nor mark.
    dui_test::AddSkin(app_.get(), CUserFaceWnd::kDefaultFaceSkin,
                      dui_test::Strip({4, 4}, {Qt::yellow}), 1);
    ASSERT_TRUE(doc_.load_string(kSmallControlsLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    // Runs the queued layout and paint work, so the first Shot already shows every control.
    soui_test::PumpPending();
  }
  void TearDown() override { host_.DestroyWindow(); }
  template <class T = SWindow>
  T* Find(const wchar_t* name) {
    // A missing name records a failure, but the method still returns null to the caller.
    T* found = host_.FindChildByName2<T>(name);
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Grabbing repaints the host widget, so each call reflects any state changed just before it.
  QImage Shot() { return host_.GetHostWidget()->grab().toImage(); }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
};

TEST_F(DuiSmallControlsTest, CheckBoxFillsItsSkinAndPlacesItsIcon) {
  auto* check = Find<SCheckBox2>(L"check");
  // ModifyState takes bits to add, then bits to remove. Clearing hover keeps the check box on its
  // normal frame, frame 0.
  check->ModifyState(0, WndState_Hover);
  QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(10 + 55, 10 + 25), kFrames[0]) << "the skin fills the control";
  // iconPos 4,6 puts the 4x4 black dot's top-left at (14,16), so one pixel to its left still shows
  // the skin.
  EXPECT_EQ(shot.pixelColor(10 + 4, 10 + 6), QColor(Qt::black));
  EXPECT_EQ(shot.pixelColor(10 + 3, 10 + 6), kFrames[0]);
  check->SetCheck(TRUE);
  // The checked state picks frame 2, blue.
  EXPECT_EQ(Shot().pixelColor(10 + 55, 10 + 25), kFrames[2]);
  check->SetAttribute(L"iconPos", L"20,2", FALSE);
  shot = Shot();
  EXPECT_EQ(shot.pixelColor(10 + 20, 10 + 2), QColor(Qt::black)) << "repainted at once";
  check->SetAttribute(L"iconPos", L"7", FALSE);
  // With only one coordinate given, x becomes 7 and y keeps the 2 set just before.
  EXPECT_EQ(check->GetIconPos(), QPoint(7, 2)) << "a missing value stays as it was";
}

TEST_F(DuiSmallControlsTest, RadioChildrenMirrorHoverPushAndCheck) {
  auto* radio = Find<SRadioEx>(L"radio");
  EXPECT_TRUE(radio->IsClass(L"radio2"));
  SWindow* inner = Find(L"inner");
  SWindow* inner2 = Find(L"inner2");
  inner->ModifyState(WndState_PushDown, 0);
  radio->ModifyState(WndState_Hover | WndState_Check, 0);
  // After the radio gains hover and check, each child's low three state bits are exactly those
  // two, so the push-down set on inner beforehand is gone.
  EXPECT_EQ(inner->GetState() & 7u, static_cast<DWORD>(WndState_Hover | WndState_Check));
  EXPECT_EQ(inner2->GetState() & 7u, static_cast<DWORD>(WndState_Hover | WndState_Check));
  radio->ModifyState(0, WndState_Hover);
  // Removing hover from the radio removes it from the children too, leaving check.
  EXPECT_EQ(inner->GetState() & 7u, static_cast<DWORD>(WndState_Check));
  // Other bits only: the children keep theirs.
  radio->ModifyState(WndState_Disable, WndState_Check);
  EXPECT_EQ(inner->GetState() & 7u, static_cast<DWORD>(WndState_Check));
}

TEST_F(DuiSmallControlsTest, IconBarShowsItsChosenImageWithinTheSkin) {
  // fileImage -3 clamps to the first frame, and 9 clamps to the last of the three.
  EXPECT_EQ(Find<SIconBar>(L"bar")->DrawnIndex(), 0);
  EXPECT_EQ(Find<SIconBar>(L"past")->DrawnIndex(), 2);
  const QImage shot = Shot();
  EXPECT_EQ(shot.pixelColor(15, 65), kFrames[0]);
  EXPECT_EQ(shot.pixelColor(45, 65), kFrames[2]);
  Find<SIconBar>(L"bar")->SetIconIndex(1);
  // Changing the index repaints without an explicit Invalidate.
  EXPECT_EQ(Shot().pixelColor(15, 65), kFrames[1]);
}

TEST_F(DuiSmallControlsTest, FaceShowsItsMarkOverThePictureOrTheDefaultSkin) {
  auto* face = Find<CUserFaceWnd>(L"face");
  // Neither picture nor skin: the mark alone (stretched over the window).
  QImage shot = Shot();
  // (30,120) is the face's centre, covered by the 4x4 black mark stretched over the 40x40 window.
  EXPECT_EQ(shot.pixelColor(10 + 20, 100 + 20), QColor(Qt::black));
  face->SetAttribute(L"markSkin", L"", FALSE);
  // An empty markSkin drops the mark, so the 2x2 cyan picture, stretched, shows alone.
  face->SetFace(dui_test::Strip({2, 2}, {Qt::cyan}));
  EXPECT_EQ(Shot().pixelColor(10 + 20, 100 + 20), QColor(Qt::cyan));
  face->ResetFace();
  EXPECT_TRUE(face->GetFace().isNull());
  // With the picture reset and no mark, the yellow default face skin fills the window.
  EXPECT_EQ(Shot().pixelColor(10 + 20, 100 + 20), QColor(Qt::yellow));
}

TEST_F(DuiSmallControlsTest, FacesReportEachHoverWithItsPositionAndEachLeave) {
  // Both face classes must raise the same two events with the same arguments.
  for (const wchar_t* name : {L"face", L"mask"}) {
    SWindow* face = Find(name);
    std::vector<std::string> seen;
    face->subscribeEvent(EventFaceHover::EventID, [&](EventArgs* e) {
      auto* hover = static_cast<EventFaceHover*>(e);
      seen.push_back("hover " + std::to_string(hover->x) + "," + std::to_string(hover->y));
      return true;
    });
    face->subscribeEvent(EventFaceLeave::EventID, [&](EventArgs*) {
      seen.push_back("leave");
      return true;
    });
    // Positions are reported from lParam as sent. The second hover must come back with x = -2, not
    // clipped.
    face->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(15, 120));
    face->SSendMessage(WM_MOUSEHOVER, 0, MAKELPARAM(-2, 130));
    face->SSendMessage(WM_MOUSELEAVE);
    EXPECT_EQ(seen, (std::vector<std::string>{"hover 15,120", "hover -2,130", "leave"}));
    EXPECT_TRUE(face->GetEventSet()->isEventPresent(EventFaceHover::EventID));
    // Besides firing, each event is registered in the window's event set under its name.
    EXPECT_EQ(face->GetEventSet()->GetEventName(EventFaceLeave::EventID), L"on_faceleave");
  }
}

TEST_F(DuiSmallControlsTest, MaskDrawsItsMarkOverThePictureOnlyWhenItHasOne) {
  auto* mask = Find<SFaceMaskWnd>(L"mask");
  mask->SetImage(dui_test::Strip({40, 40}, {Qt::cyan}));
  // Without a markSkin, only the picture is drawn: cyan at the mask's centre (80,120).
  EXPECT_EQ(Shot().pixelColor(60 + 20, 100 + 20), QColor(Qt::cyan));
  mask->SetAttribute(L"markSkin", L"dot", FALSE);
  // An explicit Invalidate follows the attribute change before grabbing.
  mask->Invalidate();
  EXPECT_EQ(Shot().pixelColor(60 + 20, 100 + 20), QColor(Qt::black));
}

}  // namespace
}  // namespace SOUI
