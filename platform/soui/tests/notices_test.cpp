/*
 * Tests the timeline that calls registered handlers on each frame, and the notices that carry
 * language, scale and colour changes through a host window. The timeline ticks only while a
 * handler is registered, and a tick has to cope with handlers that unregister themselves or others
 * part way through. The notices test builds a host from XML with a string resolver over a
 * changeable language and a grey built-in skin. It then sends each UM_ message and checks texts,
 * tooltips, sizes and the skin's pixels.
 */
#include <gtest/gtest.h>

#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/s_timeline_handler_mgr.h"
#include "platform/soui/tests/test_app.h"
#include "platform/soui/toolkit_messages.h"
#include "platform/win/ui/window_api.h"

namespace SOUI {
namespace {

class Counter : public ITimelineHandler {
 public:
  // Counts ticks and runs onFrame, which lets a test change the registrations from inside a tick.
  void OnNextFrame() override {
    ++frames;
    if (onFrame) onFrame();
  }
  int frames = 0;
  std::function<void()> onFrame;
};

TEST(Timeline, TicksWhileHandlersAreRegistered) {
  soui_test::EnsureQtApp();
  STimelineHandlerMgr timeline;
  Counter a, b;
  EXPECT_FALSE(timeline.IsTicking());
  EXPECT_TRUE(timeline.RegisterTimelineHandler(&a));
  // The same handler cannot be registered twice.
  EXPECT_FALSE(timeline.RegisterTimelineHandler(&a));
  EXPECT_TRUE(timeline.IsTicking());
  ASSERT_TRUE(soui_test::PumpUntil([&] { return a.frames >= 3; }));

  // A handler leaving during a tick is not told again, and one that
  // unregisters another mid-tick keeps it from being told in that tick.
  timeline.RegisterTimelineHandler(&b);
  // a removes itself and b during its own frame. The test expects b, registered after a, not to be
  // told in this same tick.
  a.onFrame = [&] {
    timeline.UnregisterTimelineHandler(&a);
    timeline.UnregisterTimelineHandler(&b);
  };
  int bBefore = b.frames;
  timeline.OnNextFrame();
  EXPECT_EQ(b.frames, bBefore);
  EXPECT_EQ(timeline.GetCount(), 0u);
  EXPECT_FALSE(timeline.IsTicking());
  int aFrames = a.frames;
  // With no handlers left the ticking has stopped, so pumping events gives a no further frames.
  soui_test::PumpPending();
  EXPECT_EQ(a.frames, aFrames);
}

// dp values follow the host's scale: at 200 the label's 10dp,10dp and 40dp x 20dp become (20,20)
// and 80 x 40, and the 100dp x 50dp host becomes 200 x 100.
const char* kNoticesLayout = R"(
<SOUI title="@string/title" width="100dp" height="50dp">
  <root>
    <text name="label" pos="10dp,10dp,@40dp,@20dp" tip="@string/tip">@string/title</text>
    <img name="pic" skin="grey" pos="0,30,@4,@4"/>
  </root>
</SOUI>)";

TEST(ToolkitNotices, LanguageScaleAndColorizeReachTheTree) {
  auto app = soui_test::MakeApp();
  std::wstring language = L"zh";
  // The resolver reads language by reference, so changing it and sending UM_SETLANGUAGE makes
  // every @string reference resolve again, tooltips included.
  app->SetStringResolver([&](const std::wstring& key) -> std::wstring {
    if (key == L"title") return language == L"zh" ? L"图片" : L"Picture";
    if (key == L"tip") return language == L"zh" ? L"提示" : L"Tip";
    return {};
  });
  // Built in code and added to the built-in pool under the name "grey", which the img element's
  // skin attribute refers to.
  auto grey = SAutoRefPtr<SSkinImgList>(new SSkinImgList, false);
  QImage pixels(4, 4, QImage::Format_ARGB32);
  pixels.fill(QColor(128, 128, 128));
  grey->SetImage(pixels);
  grey->SetAttribute(L"name", L"grey", TRUE);
  app->GetBuiltinSkinPool()->AddSkin(grey);

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kNoticesLayout));
  SHostWnd host;
  ASSERT_NE(host.Create(nullptr, 0, 0, 0, 0, 0, 0), nullptr);
  ASSERT_TRUE(host.InitFromXml(doc.document_element()));
  SWindow* label = host.FindChildByName(L"label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(host.GetWindowText(), L"图片");
  EXPECT_EQ(label->toolTip(), QString::fromStdWString(L"提示"));

  language = L"en";
  ::SendMessage(host.m_hWnd, UM_SETLANGUAGE, 0, 0);
  EXPECT_EQ(host.GetWindowText(), L"Picture");
  EXPECT_EQ(label->GetWindowText(), L"Picture");
  EXPECT_EQ(label->toolTip(), QString("Tip"));

  EXPECT_EQ(host.GetHostWidget()->size(), QSize(100, 50));
  ::SendMessage(host.m_hWnd, UM_SETSCALE, 200, 0);
  EXPECT_EQ(host.GetScale(), 200);
  EXPECT_EQ(host.GetHostWidget()->size(), QSize(200, 100));
  EXPECT_EQ(label->GetWindowRect(), QRect(20, 20, 80, 40));
  ::SendMessage(host.m_hWnd, UM_SETSCALE, 0, 0);  // nonsense is ignored
  EXPECT_EQ(host.GetScale(), 200);

  ::SendMessage(host.m_hWnd, UM_SETCOLORIZE, RGB(0, 0, 255), 0);
  // Tinting toward blue shifts the hue but keeps the grey's lightness, so blue outweighs red at
  // the same lightness.
  QColor tinted = grey->GetImage().pixelColor(1, 1);
  EXPECT_GT(tinted.blue(), tinted.red());
  EXPECT_EQ(tinted.lightness(), QColor(128, 128, 128).lightness());
  ::SendMessage(host.m_hWnd, UM_SETCOLORIZE, 0, 0);
  // Colour 0 restores the original pixels.
  EXPECT_EQ(grey->GetImage().pixelColor(1, 1), QColor(128, 128, 128));
  host.DestroyWindow();
}

}  // namespace
}  // namespace SOUI
