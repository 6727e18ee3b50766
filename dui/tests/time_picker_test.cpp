// The time picker: its three fields, the spin stepping and the text forms.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "dui/s_edit_timer.h"
#include "dui/s_time_picker_ctrl.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// Tests STimePickerCtrl, a control that shows hours, minutes and seconds in three SEditTimer
// fields with a spin column at its right edge. The fixture builds a window from this layout, which
// puts an edit before the picker, and finds the picker by name. Helpers then reach each field's
// editor directly with focus and key events, and Spin clicks the top or bottom of the picker's
// client rect. The tests check the field layout and maxima, padding and clamping when a field is
// left, the typing rules, spin stepping, and the text and numeric forms of the whole time.
const char kTimePickerLayout[] = R"(
<SOUI size="300,100">
  <root colorBkgnd="#ffffff">
    <edit name="first" pos="160,10,@40,@24"/>
    <timepicker name="picker" pos="10,10,@136,@24"/>
  </root>
</SOUI>)";

class TimePickerTest : public ::testing::Test {
 protected:
  // The picker's factory has to be registered before InitFromXml parses the layout, and pending
  // work is pumped after showing so the fields exist before they are looked up.
  void SetUp() override {
    app_ = soui_test::MakeApp();
    app_->TplRegisterFactory<STimePickerCtrl>();
    ASSERT_TRUE(doc_.load_string(kTimePickerLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
    host_.ShowWindow(SW_SHOWNORMAL);
    soui_test::PumpPending();
    picker_ = host_.FindChildByName2<STimePickerCtrl>(L"picker");
    ASSERT_NE(picker_, nullptr);
  }
  void TearDown() override { host_.DestroyWindow(); }

  SEditTimer* Field(int i) { return picker_->GetField(i); }
  std::wstring Text(int i) { return Field(i)->GetWindowText(); }
  // Focus and leaving are simulated by sending focus events straight to the field's editor, so the
  // window never needs real keyboard focus.
  void Focus(int i) {
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(Field(i)->GetEditor(), &in);
  }
  void Leave(int i) {
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(Field(i)->GetEditor(), &out);
  }
  // Each character goes as its own key press with key code 0, so the field can act only on the
  // event's text.
  void Type(int i, const QString& text) {
    for (QChar ch : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(Field(i)->GetEditor(), &press);
    }
  }
  // A press on the upper (0) or lower (1) half of the spin column.
  void Spin(int part) {
    const QRect r = picker_->GetClientRect();
    const int x = r.right() - 2;
    // Two pixels in from the right edge and from the top or bottom edge; the move comes before the
    // press and release, the order a real click produces.
    const int y = part == 0 ? r.top() + 2 : r.bottom() - 2;
    picker_->SSendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    picker_->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(x, y));
    picker_->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  STimePickerCtrl* picker_ = nullptr;
};

TEST_F(TimePickerTest, FieldsSitBetweenColonsWithTheirMaxima) {
  // (136 - 16 - 6) / 3 = 38 per field.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Field(i), nullptr);
    // Fields step by 40 pixels, so each 38-pixel field is followed by a 2-pixel gap; field 2
    // starts at x 80.
    EXPECT_EQ(Field(i)->geometry(), QRect(i * 40, 0, 38, 24));
  }
  EXPECT_EQ(Field(0)->GetMaximum(), 24);
  EXPECT_EQ(Field(1)->GetMaximum(), 59);
  EXPECT_EQ(Field(2)->GetMaximum(), 59);
  EXPECT_FALSE(picker_->IsClass(L"timeredit"));
  EXPECT_TRUE(Field(0)->IsClass(L"edit"));
}

TEST_F(TimePickerTest, LeavingAFieldPadsAndClamps) {
  struct Case {
    int field;
    QString typed;
    std::wstring shown;
  } cases[] = {{0, "7", L"07"}, {1, "75", L"59"}, {0, "30", L"24"}, {2, "12", L"12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Cleared first so that text left by an earlier case cannot join the new digits.
    Field(c.field)->SetWindowText(L"");
    Focus(c.field);
    Type(c.field, c.typed);
    Leave(c.field);
    EXPECT_EQ(Text(c.field), c.shown);
  }
}

TEST_F(TimePickerTest, TypingDropsLettersAndMovesOnAfterAFullFieldOrADot) {
  Focus(0);
  Type(0, "a1b");
  EXPECT_EQ(Text(0), L"1");
  EXPECT_FALSE(Field(0)->GetEditor()->testAttribute(Qt::WA_InputMethodEnabled))
      << "no input method composes in a field";
  Type(0, ".");
  Leave(0);
  EXPECT_EQ(Text(0), L"01") << "a dot is not typed";
  EXPECT_TRUE(Field(0)->GetEditor()->testAttribute(Qt::WA_InputMethodEnabled))
      << "the input method comes back when the field is left";
  Focus(1);
  // Two digits fill the minutes field, so the third character comes after the picker has already
  // moved on to the seconds field.
  Type(1, "123");
  EXPECT_EQ(picker_->GetActiveField(), Field(2)) << "a full field moves on";
}

TEST_F(TimePickerTest, SpinStepsTheActiveFieldWithinItsRange) {
  Spin(0);
  EXPECT_EQ(picker_->GetTimeText(), L"0:0:0") << "no field has had the focus yet";
  Focus(0);
  Spin(1);
  EXPECT_EQ(Text(0), L"00") << "no wrap below the minimum";
  Spin(0);
  Spin(0);
  EXPECT_EQ(Text(0), L"02");
  // Both the whole time and the hour field itself are set to 24, the hour maximum, so the next up
  // press has nothing to step to.
  picker_->SetTimeParts(24, 0, 0);
  Field(0)->SetValue(24);
  Spin(0);
  EXPECT_EQ(Text(0), L"24") << "no wrap above the maximum";
  Focus(1);
  // Stepping follows focus: once field 1 has the focus, only the minutes change and the hour keeps
  // 24.
  Spin(0);
  EXPECT_EQ(Text(1), L"01");
  EXPECT_EQ(Text(0), L"24");
}

TEST_F(TimePickerTest, TextFormsRoundTrip) {
  int h = -1, m = -1, s = -1;
  // The parts start at -1 so that the test can see GetTimeParts wrote them.
  picker_->GetTimeParts(&h, &m, &s);
  // Untouched fields give "0:0:0"; the later expectations ("07:05:30" after SetTimeParts, "12:3:4"
  // after SetTimeText) show that each field keeps the text it was set with.
  EXPECT_EQ(picker_->GetTimeText(), L"0:0:0");
  EXPECT_EQ(h + m + s, 0);

  picker_->SetTimeParts(7, 5, 30);
  EXPECT_EQ(picker_->GetTimeText(), L"07:05:30");
  // The refused text leaves the earlier time as it was.
  picker_->SetTimeText(L"12:3");
  EXPECT_EQ(picker_->GetTimeText(), L"07:05:30") << "two parts are not a time";
  picker_->SetTimeText(L"12:3:4");
  EXPECT_EQ(picker_->GetTimeText(), L"12:3:4");
  picker_->GetTimeParts(&h, &m, &s);
  EXPECT_EQ(std::vector<int>({h, m, s}), std::vector<int>({12, 3, 4}));

  // 5 hours, 4 minutes and 3 seconds make 18243 seconds; the expected "5:04:03" pads the minutes
  // and seconds but not the hour.
  picker_->SetTime(3600 * 5 + 60 * 4 + 3);
  EXPECT_EQ(picker_->GetTimeText(), L"5:04:03");
  // Far beyond any calendar year: gmtime cannot convert it; fields unchanged.
  picker_->SetTime(INT64_MAX);
  EXPECT_EQ(picker_->GetTimeText(), L"5:04:03");
}

}  // namespace
}  // namespace SOUI
