/*
 * Tests option buttons, a check box and a link, all laid out from one XML layout in a host window.
 * The fixture makes the application, parses kTabAndLinkLayout, creates the host and builds its
 * children from the XML. TearDown clears the link's URL opener and then destroys the host. Click
 * sends a left button down and then up at a window's centre, and RecordCommands appends each
 * EVT_CMD sender's name to commands_, so the tests can compare both which windows fired and in
 * what order.
 */
#include <gtest/gtest.h>

#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_link.h"
#include "platform/soui/s_option_button.h"
#include "platform/soui/tests/test_app.h"
#include "platform/win/ui/window_messages.h"

namespace SOUI {
namespace {

// The three options carry checked values of "1", "false" and "0", which lets the test show that
// only "0" reads as unchecked. The check box sits outside their group.
const char* kTabAndLinkLayout = R"(
<SOUI size="400,200">
  <root>
    <option name="tab1" pos="0,0,@80,@30" checked="1">one</option>
    <option name="tab2" pos="[0,0,@80,@30" checked="false">two</option>
    <option name="tab3" pos="[0,0,@80,@30" checked="0">three</option>
    <check name="box" pos="0,40,@80,@20" checked="1"/>
    <link name="lnk" pos="0,80,@200,@20">site</link>
  </root>
</SOUI>)";

class TabAndLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    ASSERT_TRUE(doc_.load_string(kTabAndLinkLayout));
    ASSERT_NE(host_.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
    ASSERT_TRUE(host_.InitFromXml(doc_.document_element()));
  }
  void TearDown() override {
    // The opener set in a test captures that test's local vector by reference, so it is cleared
    // before the test's frame is gone.
    SLink::SetUrlOpener(nullptr);
    host_.DestroyWindow();
  }
  template <class T>
  T* Find(const wchar_t* name) {
    T* found = host_.FindChildByName2<T>(name);
    // A missing child is recorded as a failure but null is still returned, so callers assert
    // before using it.
    EXPECT_NE(found, nullptr);
    return found;
  }
  // Names of the windows that fired a command, in order.
  void RecordCommands(std::initializer_list<SWindow*> windows) {
    for (SWindow* w : windows)
      w->subscribeEvent(EVT_CMD, [this](EventArgs* e) {
        commands_.push_back(e->nameFrom);
        return true;
      });
  }
  static void Click(SWindow* w) {
    QPoint pt = w->GetWindowRect().center();
    w->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x(), pt.y()));
    w->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x(), pt.y()));
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  SHostWnd host_;
  std::vector<std::wstring> commands_;
};

TEST_F(TabAndLinkTest, OptionsCheckOneAtATimeAndClickAlwaysCommands) {
  auto* tab1 = Find<SOptionButton>(L"tab1");
  auto* tab2 = Find<SOptionButton>(L"tab2");
  auto* tab3 = Find<SOptionButton>(L"tab3");
  SWindow* box = Find<SWindow>(L"box");
  ASSERT_TRUE(tab1 && tab2 && tab3 && box);
  // Only "0" unchecks; "false" checks, taking the check from tab1.
  EXPECT_FALSE(tab1->IsChecked());
  EXPECT_TRUE(tab2->IsChecked());
  EXPECT_FALSE(tab3->IsChecked());
  // Asking any member of the group returns its one checked sibling.
  EXPECT_EQ(tab1->GetSelectedSiblingInGroup(), tab2);

  RecordCommands({tab1, tab2, tab3});
  Click(tab3);
  Click(tab3);  // a checked option stays checked and commands again
  EXPECT_EQ(commands_, (std::vector<std::wstring>{L"tab3", L"tab3"}))
      << "the unchecked sibling fires nothing";
  EXPECT_TRUE(tab3->IsChecked());
  // Clicking tab3 took the check from tab2 without tab2 firing a command.
  EXPECT_FALSE(tab2->IsChecked());
  EXPECT_TRUE(box->IsChecked()) << "other controls are not part of the group";

  // Checking by code and by focus moves the check too, without a command.
  tab1->SetCheck(TRUE);
  EXPECT_FALSE(tab3->IsChecked());
  // Focus alone moves the check to tab2.
  tab2->SSendMessage(WM_SETFOCUS);
  EXPECT_TRUE(tab2->IsChecked());
  EXPECT_FALSE(tab1->IsChecked());
  // Neither SetCheck nor focus added a command, so the count stays at the two clicks.
  EXPECT_EQ(commands_.size(), 2u);
  EXPECT_EQ(tab2->GetStateIndex(), 2) << "a checked tab draws its checked frame";
}

TEST_F(TabAndLinkTest, LinkCommandsAndOpensOnlyWebAddresses) {
  auto* link = Find<SLink>(L"lnk");
  ASSERT_NE(link, nullptr);
  // A link shows the pointing-hand cursor.
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  std::vector<QUrl> opened;
  SLink::SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  RecordCommands({link});

  Click(link);  // no address: only the command
  EXPECT_TRUE(opened.empty());
  // Both "href" and "url" set the address. Each click after this opens it through the opener as
  // well as firing the command.
  link->SetAttribute(L"href", L"https://example.com/a?b=1;c", FALSE);
  Click(link);
  link->SetAttribute(L"url", L"mailto:someone@example.com", FALSE);
  Click(link);
  EXPECT_EQ(commands_, (std::vector<std::wstring>{L"lnk", L"lnk", L"lnk"}));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.com/a?b=1;c"));
  EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));

  // A press that leaves the link before release is no click.
  QPoint in = link->GetWindowRect().center();
  link->SSendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x(), in.y()));
  // The button goes down inside the link and comes up at y=300, outside it, so no command is
  // added.
  link->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(in.x(), 300));
  EXPECT_EQ(commands_.size(), 3u);
}

TEST(LinkAddress, OnlyAbsoluteWebAndMailAddressesOpen) {
  struct Case {
    const wchar_t* href;
    bool opens;
  } cases[] = {
      {L"http://example.com", true},
      {L" HTTPS://example.com/x ", true},
      {L"mailto:a@example.com", true},
      {L"file:///usr/bin/xterm", false},
      {L"/usr/bin/xterm", false},
      {L"example.com", false},
      {L"javascript:alert(1)", false},
      {L"x-scheme-handler:run", false},
      {L"http://", false},
      {L"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!SLink::OpenableUrl(c.href).isEmpty(), c.opens)
        << QString::fromWCharArray(c.href).toStdString();
}

}  // namespace
}  // namespace SOUI
