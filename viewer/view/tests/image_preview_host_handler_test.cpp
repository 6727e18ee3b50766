/*
 * Checks that ImagePreviewRealwndHandler, once installed on the application, builds the preview
 * view only for the realwnd whose class matches its placeholder, and registers that view with the
 * main window. The test loads a host layout that has one matching placeholder and one near-miss
 * placeholder. It then destroys the host and checks that the view, its language observer entry and
 * every pointer to it are cleared.
 */
#include "viewer/view/image_preview_host_handler.h"

#include <memory>

#include <QPointer>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "common/lang_observer_list.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_real_wnd.h"
#include "platform/win/ui/window_api.h"
#include "viewer/view/tests/view_test_support.h"

namespace {

using LM::ImagePreviewRealwndHandler;

// The class of "other" starts with the view's class name, so a handler that matched by prefix
// would also build a view for it.
constexpr char kImagePreviewHostHandlerLayout[] = R"(<SOUI size="640,480"><root>
  <realwnd name="view" wndclass="ImagePreview" pos="0,27,-0,-43"/>
  <realwnd name="other" wndclass="ImagePreviewer" pos="0,0,@10,@10"/>
</root></SOUI>)";

// This is the same bit as WS_POPUP, so the host is a top-level window.
constexpr DWORD kPopup = 0x80000000u;

TEST(ImagePreviewHostHandlerTest, MakesTheViewForItsPlaceholderOnly) {
  view_test::EnsureApp();
  SOUI::SApplication app(nullptr, nullptr);
  view_test::FakeHost mainWindow;
  LM::PreviewViewServices services;
  services.renderSource = &view_test::RenderLibrary();
  services.loadWaitMs = view_test::kInHandWaitMs;
  SOUI::SAutoRefPtr<ImagePreviewRealwndHandler> handler(
      new ImagePreviewRealwndHandler(&mainWindow, services), false);
  // The handler must be installed before InitFromXml, because the realwnds are created while the
  // layout loads.
  app.SetRealWndHandler(handler);

  // A QPointer turns null when its object is deleted, which lets the check after the scope see
  // that the view is gone.
  QPointer<LM::CImagePreviewView> view;
  {
    SOUI::SHostWnd host;
    ASSERT_NE(host.Create(nullptr, kPopup, 0, 0, 0, 640, 480), nullptr);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(kImagePreviewHostHandlerLayout));
    ASSERT_TRUE(host.InitFromXml(doc.child("SOUI")));

    view = handler->View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(mainWindow.view, view.data());
    EXPECT_EQ(mainWindow.viewSets, 1);
    // A child of the host window, with its own handle, accepting drops.
    EXPECT_EQ(view->parentWidget(), host.GetHostWidget());
    EXPECT_TRUE(IsWindow(view->GetHwnd()));
    EXPECT_TRUE(view->acceptDrops());
    EXPECT_EQ(view->windowTitle(), QString("PreviewView"));
    EXPECT_TRUE(LM::GetLangObserverList()->Contains(view.data()));

    auto* other = dynamic_cast<SOUI::SRealWnd*>(host.FindChildByName(L"other"));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetRealHwnd(), nullptr);
    EXPECT_EQ(handler->OnRealWndCreate(other), nullptr);
    EXPECT_EQ(handler->View(), view.data());

    host.DestroyWindow();
    // This runs the queued work so that deferred deletions finish before the checks below.
    view_test::PumpPending();
  }
  // The placeholder's end took the view with it, and the host forgot it.
  EXPECT_TRUE(view.isNull());
  EXPECT_EQ(LM::GetLangObserverList()->Count(), 0u);
  EXPECT_EQ(handler->View(), nullptr);
  EXPECT_EQ(mainWindow.view, nullptr);
  app.SetRealWndHandler(nullptr);
}

}  // namespace
