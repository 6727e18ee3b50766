// The portal path against a fake org.freedesktop.portal.Desktop on a
// private bus: a known picture comes back equal; no service, a refusal and
// an unreadable file fail with a reason.
#include "platform/screen/portal_screenshot.h"

#include <QImage>
#include <QString>
#include <csignal>
#include <cstdio>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>

#undef signals
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"

namespace LM::screen {
namespace {

// A private bus: `dbus-daemon --session --fork`, ended with the suite.
struct PrivateBus {
  // Stays empty, and pid stays -1, when popen or dbus-daemon failed or printed nothing; SetUp
  // turns an empty address into a failed test.
  std::string address;
  pid_t pid = -1;
  PrivateBus() {
    // --print-address and --print-pid both write to descriptor 1, the popen pipe: the address line
    // first, then the pid line. With --fork the daemon keeps running after pclose waits for the
    // launching process.
    FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (!out) return;
    char line[512];
    // Keeps the line up to its newline; a line without one is taken whole, because find returns
    // npos.
    if (fgets(line, sizeof line, out)) address = std::string(line).substr(0, std::string(line).find('\n'));
    if (fgets(line, sizeof line, out)) pid = std::atoi(line);
    pclose(out);
  }
  ~PrivateBus() {
    // Signals only when a pid was read.
    if (pid > 0) kill(pid, SIGTERM);
  }
};

// The introspection for the Screenshot method with the signature (s, a{sv}) -> o. Calls with that
// signature on the registered object are dispatched to OnCall.
const char kIntrospection[] =
    "<node><interface name='org.freedesktop.portal.Screenshot'>"
    "<method name='Screenshot'><arg type='s' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='o' direction='out'/></method></interface></node>";

// The portal's stand-in, on a thread of its own with its own main loop: it
// answers every request with `response` and `uri`.
class FakePortal {
 public:
  FakePortal(const std::string& address, guint32 response, std::string uri)
      : response_(response), uri_(std::move(uri)) {
    // Run sets ok_ and loop_ and only then signals ready_ under the mutex. So once the constructor
    // returns, both can be read from this thread.
    thread_ = std::thread([this, address] { Run(address); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  ~FakePortal() {
    // loop_ is set before the constructor returns, so this only skips when Run never got that far;
    // GLib allows quitting a loop from another thread.
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  static void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
    auto* self = static_cast<FakePortal*>(data);
    GVariant* options = nullptr;
    const gchar* parent = nullptr;
    // &s borrows the parent string from parameters; @a{sv} hands back a new reference to options,
    // released below.
    g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
    // Used when the caller sent no handle_token option.
    const gchar* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // The request path is built from the sender's unique name without its leading ':' and with
    // dots turned to underscores. For example, ":1.42" with token "abc" gives
    // ".../request/1_42/abc".
    std::string name = sender + 1;
    for (char& c : name)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
    g_variant_unref(options);
    // The reply goes out before the Response signal, and both are sent on this one connection in
    // that order. So the caller holds the request path before the signal for it arrives.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    // An empty uri leaves the results empty, as the refusal case sends.
    if (!self->uri_.empty())
      g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(self->uri_.c_str()));
    // The signal is addressed to the caller alone. response_ is the code the fake portal answers
    // with: the tests pass 0 where a picture is expected and 1 for a refusal. Handing &results to
    // g_variant_new ends the builder.
    g_dbus_connection_emit_signal(bus, sender, handle.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(ua{sv})", self->response_, &results),
                                  nullptr);
  }

  void Run(const std::string& address) {
    // A context of this thread's own, pushed as the thread default, so the connection dispatches
    // OnCall on this thread's loop and not on the process's default context.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // MESSAGE_BUS_CONNECTION makes the connection register with the bus and receive a unique name,
    // which OnCall later sees as the sender.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Static, because the registration keeps pointing at the vtable for as long as the object
    // stays registered.
    static const GDBusInterfaceVTable vtable = {OnCall, nullptr, nullptr, {}};
    if (bus && node) {
      ok_ = g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop",
                                              node->interfaces[0], &vtable, this, nullptr,
                                              nullptr) != 0;
      // Asks for the name org.freedesktop.portal.Desktop on the private bus, so
      // PortalScreenshot(bus_->address, ...) reaches this object. The 5000 ms bound keeps a stuck
      // bus from hanging the constructor.
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      // ok_ needs both the registration and a reply to RequestName.
      ok_ = ok_ && owned;
      if (owned) g_variant_unref(owned);
    }
    // The loop is made even when setup failed, so the constructor's wait always ends and the
    // destructor can quit and join.
    loop_ = g_main_loop_new(context, FALSE);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    // Teardown runs on this thread after the loop has stopped, in the reverse order of setup.
    g_main_loop_unref(loop_);
    if (node) g_dbus_node_info_unref(node);
    if (bus) g_object_unref(bus);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  guint32 response_;
  std::string uri_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  bool ok_ = false;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
};

class PortalScreenshotTest : public ::testing::Test {
 protected:
  // One daemon for the whole suite, so the tests run against the same bus; each FakePortal opens
  // its own connection to it.
  static void SetUpTestSuite() { bus_ = new PrivateBus; }
  static void TearDownTestSuite() { delete bus_; }
  void SetUp() override {
    // Checked before the address assertion, so a machine without dbus-daemon skips instead of
    // failing.
    if (lumo::test::ToolMissing("dbus-daemon")) GTEST_SKIP() << "needs dbus-daemon";
    ASSERT_FALSE(bus_->address.empty()) << "dbus-daemon did not start";
  }
  static inline PrivateBus* bus_ = nullptr;
  lumo::test::ScopedTempDir dir_;
};

TEST_F(PortalScreenshotTest, TheSavedPictureComesBackEqual) {
  // x*4 reaches at most 252 and y*5 at most 235, so every channel stays within 0-255 and
  // neighbouring pixels differ.
  QImage picture(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb(x * 4, y * 5, 90));
  const std::string file = (dir_.path() / "shot.png").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  FakePortal portal(bus_->address, 0, "file://" + file);
  ASSERT_TRUE(portal.ok());
  const PortalShot shot = PortalScreenshot(bus_->address, 5000);
  ASSERT_EQ(shot.error, GrabError::kNone) << QString::fromStdWString(shot.reason).toStdString();
  // Both sides are compared in Format_RGB32, whatever format the loaded file has.
  EXPECT_EQ(shot.image.convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(PortalScreenshotTest, FailuresNameTheirCause) {
  {
    // Runs before any FakePortal exists in this test.
    const PortalShot shot = PortalScreenshot(bus_->address, 5000);  // nobody owns the name
    EXPECT_EQ(shot.error, GrabError::kNoPortal);
    EXPECT_NE(shot.reason.find(L"portal"), std::wstring::npos);
  }
  {
    // Refusal: response code 1 and no uri.
    FakePortal portal(bus_->address, 1, "");
    ASSERT_TRUE(portal.ok());
    const PortalShot shot = PortalScreenshot(bus_->address, 5000);
    EXPECT_EQ(shot.error, GrabError::kRefused);
    EXPECT_EQ(shot.reason, L"The screen capture was refused.");
    EXPECT_TRUE(shot.image.isNull());
  }
  {
    // The file is never written, so the portal's answer names a picture that cannot be read.
    FakePortal portal(bus_->address, 0, "file://" + (dir_.path() / "missing.png").string());
    ASSERT_TRUE(portal.ok());
    EXPECT_EQ(PortalScreenshot(bus_->address, 5000).error, GrabError::kUnreadable);
  }
}

}  // namespace
}  // namespace LM::screen
