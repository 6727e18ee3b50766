// The tray icon's menu while one of the viewer's modal dialogs is open,
// under both kinds of tray: a status-notifier host on the session bus and
// an XEmbed tray on the X server (both served here). The window is closed
// to the tray and brought back, Save as or Image information is opened,
// then a right click on the icon (the host's context request, or a real
// click on the embedded icon) opens the tray menu, and its Exit cancels the
// dialog and ends the viewer as every other exit does.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/tray_watcher.h"

namespace {

using lumo::test::DesktopOptions;
using lumo::test::DesktopSession;
using lumo::test::WindowInfo;
namespace fs = std::filesystem;
using std::chrono::seconds;

// Keeps the test's side of the bus (the watcher) answering while it waits.
template <typename Done>
bool Serve(Done done, std::chrono::milliseconds bound = seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The least of an XEmbed system tray: owns the tray selection of screen 0,
// tells the clients so, and takes each icon that asks to dock into its own
// window at the screen's top-left corner, where a click reaches the icon.
class XEmbedTray {
 public:
  static constexpr int kIconX = 11, kIconY = 11;  // the icon's centre on screen

  explicit XEmbedTray(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->black_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 48, 24, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window_);
    const xcb_atom_t selection = Atom("_NET_SYSTEM_TRAY_S0");
    opcode_ = Atom("_NET_SYSTEM_TRAY_OPCODE");
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t manager{};
    manager.response_type = XCB_CLIENT_MESSAGE;
    manager.format = 32;
    manager.window = screen->root;
    manager.type = Atom("MANAGER");
    manager.data.data32[0] = XCB_CURRENT_TIME;
    manager.data.data32[1] = selection;
    manager.data.data32[2] = window_;
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&manager));
    xcb_flush(connection_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~XEmbedTray() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_) xcb_disconnect(connection_);
  }
  XEmbedTray(const XEmbedTray&) = delete;
  XEmbedTray& operator=(const XEmbedTray&) = delete;

  bool ok() const { return thread_.joinable(); }
  bool Docked() const { return docked_ != 0; }
  void Forget() { docked_ = 0; }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
  }
  void Serve() {
    while (!stop_) {
      xcb_generic_event_t* event = xcb_poll_for_event(connection_);
      if (!event) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      // SYSTEM_TRAY_REQUEST_DOCK (0) names the icon's window.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE && message->type == opcode_ &&
          message->data.data32[1] == 0) {
        const xcb_window_t icon = message->data.data32[2];
        xcb_reparent_window(connection_, icon, window_, 0, 0);
        const uint32_t size[] = {22, 22};
        xcb_configure_window(connection_, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(connection_, icon);
        xcb_flush(connection_);
        docked_ = icon;
      }
      free(event);
    }
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t opcode_ = XCB_ATOM_NONE;
  std::atomic<uint32_t> docked_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct DialogCase {
  const char* name;
  const char* key;    // the shortcut that opens it
  const char* modal;  // the class of its window, as the test hook logs it
};

const DialogCase kDialogs[] = {
    {"save as", "ctrl+s", "QFileDialog"},
    // A host dialog's window has no Qt class of its own.
    {"image information", "ctrl+l", "QWidget"},
};

class TrayMenuScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "scenario_tray_menu_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
  }

  // Calls one of the item's methods, as the host does for a click on it.
  void CallItem(const lumo::test::ServedTrayWatcher& served, QDBusConnection& bus,
                const char* method, int x, int y) {
    const QString item = served.watcher.items.first();
    QDBusMessage call = QDBusMessage::createMethodCall(
        served.watcher.senders.first(), item.startsWith('/') ? item : QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(method));
    call << x << y;
    bus.call(call, QDBus::NoBlock);
  }

  std::optional<WindowInfo> Popup(pid_t viewer) const {
    for (const WindowInfo& w : desktop_.Windows(viewer))
      if (w.popup && !w.hidden && w.width > 20 && w.height > 20) return w;
    return std::nullopt;
  }

  DesktopSession desktop_;
  lumo::test::ScopedTempDir pictures_;
};

TEST_F(TrayMenuScenario, TheTrayMenuOpensOverADialogAndItsExitEndsTheViewer) {
  DesktopOptions options;
  options.session_bus = true;
  if (const std::string missing = DesktopSession::Missing(options); !missing.empty())
    GTEST_SKIP() << "needs " << missing;
  std::string error;
  ASSERT_TRUE(desktop_.Start(options, &error)) << error;
  const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  ASSERT_FALSE(address.empty());

  QImage image(320, 240, QImage::Format_RGB32);
  image.fill(QColor(40, 120, 160));
  const fs::path picture = pictures_.path() / "tray.png";
  ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));

  for (const bool xembed : {false, true}) {
    SCOPED_TRACE(xembed ? "XEmbed tray" : "status-notifier tray");
    // One kind of tray at a time: Qt takes the bus's when it has one.
    std::optional<lumo::test::ServedTrayWatcher> served;
    std::optional<XEmbedTray> embedder;
    if (xembed) {
      embedder.emplace(desktop_.display());
      ASSERT_TRUE(embedder->ok()) << "no XEmbed tray";
    } else {
      served.emplace(QString::fromStdString(address), "tray");
      ASSERT_TRUE(served->ok()) << served->error().toStdString();
    }
    for (const DialogCase& dialog : kDialogs) {
      SCOPED_TRACE(dialog.name);
      // Closing goes to the tray; a save as proposes the picture's own name.
      DesktopSession::WriteUserIni("[AppConfig]\nIsFirstUse=0\nIsCloseAppSoftStatus=0\nSaveAutoRename=0\n");
      if (served) {
        served->watcher.items.clear();
        served->watcher.senders.clear();
      }
      if (embedder) embedder->Forget();
      // The test hook logs each modal window as it shows.
      const pid_t viewer = desktop_.StartProgram(
          "Imagebox", {"--FastOpen=" + picture.string()},
          {{"LUMO_MAIN_FRAME_KEYS_AFTER_OPEN", "Hover:btn_close"},
           {"DBUS_SESSION_BUS_ADDRESS", xembed ? "" : address}});
      ASSERT_GT(viewer, 0);
      std::optional<WindowInfo> window = desktop_.WaitForWindow(viewer, "tray.png");
      ASSERT_TRUE(window) << "no viewer window";

      // Into the tray and back: the icon stays.
      desktop_.Click(window->x + window->width / 3, window->y + 12);
      ASSERT_TRUE(desktop_.CloseWithAltF4(viewer, window->id)) << "the window did not go to the tray";
      ASSERT_TRUE(Serve([&] { return served ? !served->watcher.items.isEmpty() : embedder->Docked(); }))
          << "no tray icon";
      if (served) CallItem(*served, served->connection(), "Activate", 0, 0);
      else desktop_.Click(XEmbedTray::kIconX, XEmbedTray::kIconY);
      ASSERT_TRUE(Serve([&] {
        window = desktop_.WaitForWindow(viewer, "tray.png", seconds(0));
        return window.has_value();
      })) << "the tray did not give the window back";

      // The dialog, by its shortcut in the focused window.
      desktop_.Click(window->x + window->width / 2, window->y + window->height / 2);
      ASSERT_TRUE(desktop_.WaitForFocus(window->id));
      ASSERT_TRUE(desktop_.Key(dialog.key));
      const std::string shown = std::string("Test hook: modal ") + dialog.modal + " shown";
      ASSERT_TRUE(Serve([&] { return !DesktopSession::LogLines(viewer, shown).empty(); }))
          << "no " << dialog.modal << " came";

      // A right click on the icon: the menu comes over the dialog.
      if (served) {
        desktop_.MoveTo(40, 40);
        CallItem(*served, served->connection(), "ContextMenu", 40, 40);
      } else {
        desktop_.Click(XEmbedTray::kIconX, XEmbedTray::kIconY, 3);
      }
      std::optional<WindowInfo> menu;
      ASSERT_TRUE(Serve([&] {
        menu = Popup(viewer);
        return menu.has_value();
      })) << "no tray menu" << desktop_.SaveShot("tray_menu_none").string();
      // Exit, the last item.
      ASSERT_TRUE(desktop_.Click(menu->x + menu->width / 2, menu->y + menu->height - menu->height / 8));
      EXPECT_TRUE(Serve([&] { return !desktop_.IsRunning(viewer); }))
          << "the viewer did not end" << desktop_.SaveShot("tray_menu_exit").string();
      EXPECT_EQ(desktop_.WaitExit(viewer), 0);
      EXPECT_FALSE(DesktopSession::LogLines(viewer, "cancelled for the exit").empty());
      EXPECT_EQ(DesktopSession::LogLines(viewer, "Viewer ended with").size(), 1u);
      EXPECT_TRUE(fs::exists(picture));
    }
  }
}

}  // namespace
