// The clipboard owner on a private X server, read by another program
// (xclip) as a user's paste is: a copy larger than a part arrives whole and
// byte-exact, to several readers at once; bytes still being made are waited
// for on the owner's thread while it goes on answering; another program's
// copy drops ours; the end hands the copy to a clipboard manager, and ends
// cleanly when the X server is already gone.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/selection/clipboard_selection_owner.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/test_env.h"
#include "tests/support/test_skip.h"
#include "tests/support/xvfb_server.h"

namespace {

using namespace std::chrono_literals;
using LM::win::ClipboardSelectionOwner;
using LM::win::ReadyTarget;
using LM::win::SelectionBytes;
using LM::win::SelectionFailure;
using LM::win::SelectionTarget;

// Target name for the copy in these tests; xclip asks for it by this name and RawReader interns it
// as an atom.
constexpr char kMime[] = "application/x-lumo-test";

// Fills size bytes from a Mersenne Twister seeded with seed, keeping only the low byte of each
// 32-bit draw. Each test gets repeatable arbitrary bytes, zeros included, and the same seed always
// gives the same bytes.
std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Runs xclip as a user's paste of the CLIPBOARD selection for one target and returns what it
// wrote. No exit code is collected (nullptr) and the run is bounded at 60 seconds, so callers
// check the optional before comparing.
std::optional<std::string> Paste(const std::string& target) {
  return lumo::test::RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", target}, nullptr,
                                60s);
}

// Polls done every 10 ms until it holds or bound has passed, and returns false only on timeout.
// done is checked before the deadline on each turn, so a condition that turns true during the last
// sleep still counts.
bool Eventually(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Each test gets its own 320x240 Xvfb and an owner started on its display. Tests skip rather than
// fail when Xvfb or xclip is missing, and a failed start prints the SelectionFailure as its
// integer value.
class ClipboardOwner : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xclip"})
      if (lumo::test::ToolMissing(tool)) GTEST_SKIP() << "needs " << tool;
    std::string error;
    ASSERT_TRUE(server_.Start(320, 240, &error)) << error;
    SelectionFailure why = SelectionFailure::kNone;
    owner_ = ClipboardSelectionOwner::Start(server_.display(), &why);
    ASSERT_TRUE(owner_) << static_cast<int>(why);
  }

  lumo::test::XvfbServer server_;
  std::unique_ptr<ClipboardSelectionOwner> owner_;
};

TEST_F(ClipboardOwner, LargeCopyArrivesWholeToSeveralReadersAtOnce) {
  // Several parts, the last one short.
  const std::string copy = Noise(9 * 1024 * 1024 + 123, 1);
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, copy), ReadyTarget("text/plain", "small")}),
            SelectionFailure::kNone);
  EXPECT_TRUE(owner_->Owns());

  const std::optional<std::string> targets = Paste("TARGETS");
  ASSERT_TRUE(targets);
  // xclip prints the TARGETS reply one atom name per line; requiring the trailing newline keeps a
  // name from matching only as the start of a longer one.
  for (const char* name : {"TARGETS", "TIMESTAMP", "MULTIPLE", kMime, "text/plain"})
    EXPECT_NE(targets->find(std::string(name) + "\n"), std::string::npos) << name << " in " << *targets;

  std::vector<std::future<std::optional<std::string>>> readers;
  // All three readers are started before any result is taken, so their transfers of the same copy
  // run together.
  for (int i = 0; i < 3; ++i) readers.push_back(std::async(std::launch::async, Paste, kMime));
  for (auto& reader : readers) {
    const std::optional<std::string> pasted = reader.get();
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->size(), copy.size());
    // Compared with == inside EXPECT_TRUE, so a mismatch prints a short note instead of two
    // strings of over nine megabytes.
    EXPECT_TRUE(*pasted == copy) << "the pasted bytes differ";
  }
  EXPECT_EQ(Paste("text/plain").value_or(""), "small");
  // Busy counts pending requests plus open transfers; once every reader has returned it must fall
  // to zero, or a finished transfer was never removed.
  EXPECT_TRUE(Eventually([&] { return owner_->Busy() == 0; })) << "a transfer was left open";

  // A later copy replaces it: the reader gets the newer one, never the older.
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, "newer")}), SelectionFailure::kNone);
  EXPECT_EQ(Paste(kMime).value_or(""), "newer");
  // The newer offer has no text/plain, so the paste must come back present and empty; an absent
  // result becomes "refused" and fails the check.
  EXPECT_EQ(Paste("text/plain").value_or("refused"), "");
}

TEST_F(ClipboardOwner, BytesStillBeingMadeAreWaitedForWhileOtherRequestsAreAnswered) {
  // The promise is not fulfilled until later, so the offered target's bytes are not ready while
  // the owner answers other requests.
  std::promise<SelectionBytes> making;
  const std::string copy = Noise(3 * 1024 * 1024, 2);
  ASSERT_EQ(owner_->Offer({{kMime, making.get_future().share()}}), SelectionFailure::kNone);
  auto reader = std::async(std::launch::async, Paste, kMime);
  // Busy of one means the paste reached the owner and is held as a request waiting for its bytes.
  ASSERT_TRUE(Eventually([&] { return owner_->Busy() == 1; })) << "the paste never arrived";
  // The owner is not held by the waiting paste.
  const std::optional<std::string> targets = Paste("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_NE(targets->find(kMime), std::string::npos);
  // A zero wait: the first paste must still be blocked, since its bytes do not exist yet.
  EXPECT_EQ(reader.wait_for(0s), std::future_status::timeout);

  auto held = std::make_shared<const std::string>(copy);
  // SelectionBytes is filled as holder, data pointer and size; the shared_ptr keeps the string
  // alive for as long as the owner keeps the bytes.
  making.set_value({held, held->data(), held->size()});
  const std::optional<std::string> pasted = reader.get();
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(*pasted == copy) << "got " << pasted->size() << " bytes";
}

TEST_F(ClipboardOwner, BytesThatCouldNotBeMadeAreRefused) {
  std::promise<SelectionBytes> failed;
  // A default-built SelectionBytes is what failed making looks like here: the owner refuses, so
  // xclip exits non-zero and prints nothing.
  failed.set_value({});
  ASSERT_EQ(owner_->Offer({{kMime, failed.get_future().share()}}), SelectionFailure::kNone);
  // code receives xclip's exit status, which Paste does not collect.
  int code = 0;
  const std::optional<std::string> pasted =
      lumo::test::RunCapture({"xclip", "-selection", "clipboard", "-o", "-t", kMime}, &code, 20s);
  EXPECT_NE(code, 0);
  EXPECT_EQ(pasted.value_or(""), "");
}

TEST_F(ClipboardOwner, AnotherProgramsCopyDropsOurs) {
  // watched observes the copy's bytes without keeping them, so the test can see when the owner
  // lets go.
  std::weak_ptr<const std::string> watched;
  {
    // Inside this block the only other holders are the local shared_ptr and promise; once they go,
    // the owner alone keeps the string alive, as the next check confirms.
    auto held = std::make_shared<const std::string>(Noise(2 * 1024 * 1024, 3));
    watched = held;
    std::promise<SelectionBytes> made;
    made.set_value({held, held->data(), held->size()});
    ASSERT_EQ(owner_->Offer({{kMime, made.get_future().share()}}), SelectionFailure::kNone);
  }
  ASSERT_FALSE(watched.expired());

  lumo::test::ScopedTempDir folder;
  const std::string text = folder.path().string() + "/text";
  // The temporary ofstream is closed at the end of this statement, so the text is on disk before
  // xclip reads it.
  std::ofstream(text) << "theirs";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // xclip reads the new copy from the file on stdin, and its stdout goes to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 0, text.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // In the foreground, so the test can end it.
  const pid_t theirs =
      lumo::test::StartProcess({"xclip", "-selection", "clipboard", "-i", "-quiet"}, &actions);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(theirs, 0);

  EXPECT_TRUE(Eventually([&] { return !owner_->Owns(); })) << "still the owner";
  // Losing the selection must also release the offered bytes, so the weak_ptr expires.
  EXPECT_TRUE(Eventually([&] { return watched.expired(); })) << "the copy's bytes are still held";
  EXPECT_EQ(Paste("UTF8_STRING").value_or(""), "theirs");
  // xclip keeps running while it owns the selection, so the test ends it and waits for it.
  kill(theirs, SIGTERM);
  lumo::test::WaitProcess(theirs, 10s);
}

// A clipboard manager of the smallest kind: it owns CLIPBOARD_MANAGER, and
// on SAVE_TARGETS reads the one target it is told of, takes the clipboard
// and answers.
class TinyClipboardManager {
 public:
  // Claims CLIPBOARD_MANAGER on a 1x1 input-only window before the serving thread starts, so the
  // manager can be found as soon as the object exists.
  explicit TinyClipboardManager(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    manager_ = Atom("CLIPBOARD_MANAGER");
    clipboard_ = Atom("CLIPBOARD");
    save_ = Atom("SAVE_TARGETS");
    into_ = Atom("_TINY_MANAGER_COPY");
    xcb_set_selection_owner(c_, window_, manager_, XCB_CURRENT_TIME);
    xcb_flush(c_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TinyClipboardManager() {
    done_ = true;
    thread_.join();
    xcb_disconnect(c_);
  }
  std::future<std::string> Saved() { return saved_.get_future(); }

 private:
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }

  // Polls with a short sleep instead of blocking, so done_ can end the loop from the destructor.
  // reading limits it to one SAVE_TARGETS at a time: it waits for the clipboard's SelectionNotify
  // before taking another request.
  void Serve() {
    xcb_selection_request_event_t asked{};
    bool reading = false;
    while (!done_) {
      xcb_generic_event_t* event = xcb_poll_for_event(c_);
      if (!event) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      // The top bit marks events sent with SendEvent; masking it lets sent and server-made events
      // match alike.
      const auto type = event->response_type & 0x7F;
      if (type == XCB_SELECTION_REQUEST && !reading) {
        asked = *reinterpret_cast<xcb_selection_request_event_t*>(event);
        if (asked.selection == manager_ && asked.target == save_) {
          // The owner lists what to save in its property.
          auto* list = xcb_get_property_reply(
              c_, xcb_get_property(c_, 0, asked.requestor, asked.property, XCB_ATOM_ATOM, 0, 64),
              nullptr);
          // Only the first atom of the list is used; no reply, or fewer than four bytes, gives
          // XCB_NONE.
          const xcb_atom_t target =
              list && xcb_get_property_value_length(list) >= 4
                  ? *static_cast<const xcb_atom_t*>(xcb_get_property_value(list))
                  : XCB_NONE;
          std::free(list);
          // Reads the clipboard, with the save request's time, into the manager's own property;
          // the answer comes later as a SelectionNotify.
          xcb_convert_selection(c_, window_, clipboard_, target, into_, asked.time);
          xcb_flush(c_);
          reading = true;
        }
      } else if (type == XCB_SELECTION_NOTIFY && reading) {
        // delete is 1, so the property is removed as it is read; the length is in 32-bit units, so
        // up to 4 MiB is taken at once.
        auto* value = xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, into_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
            nullptr);
        std::string bytes;
        if (value)
          bytes.assign(static_cast<const char*>(xcb_get_property_value(value)),
                       static_cast<std::size_t>(xcb_get_property_value_length(value)));
        std::free(value);
        // Takes the clipboard before answering, then replies with the request's own property
        // rather than None, which reports the save as done.
        xcb_set_selection_owner(c_, window_, clipboard_, XCB_CURRENT_TIME);
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = asked.time;
        answer.requestor = asked.requestor;
        answer.selection = asked.selection;
        answer.target = asked.target;
        answer.property = asked.property;
        xcb_send_event(c_, 0, asked.requestor, 0, reinterpret_cast<const char*>(&answer));
        xcb_flush(c_);
        saved_.set_value(bytes);
        reading = false;
      }
      std::free(event);
    }
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_atom_t manager_ = 0, clipboard_ = 0, save_ = 0, into_ = 0;
  std::promise<std::string> saved_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A reader written with the X protocol itself, for what xclip never asks:
// MULTIPLE, and a transfer left unread or cut off by the reader's end.
class RawReader {
 public:
  // The window selects property-change events, which a reader of an incremental transfer watches.
  explicit RawReader(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  }
  ~RawReader() { xcb_disconnect(c_); }

  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
  }
  void Put(xcb_atom_t property, xcb_atom_t type, const std::vector<xcb_atom_t>& atoms) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, type, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
  }
  // The property the owner's answer names (None: refused); 0 when none came.
  xcb_atom_t Ask(xcb_atom_t target, xcb_atom_t property) {
    // Uses CURRENT_TIME as the request time and then polls for the reply, since nothing else on
    // this connection needs events.
    xcb_convert_selection(c_, window_, Atom("CLIPBOARD"), target, property, XCB_CURRENT_TIME);
    xcb_flush(c_);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      xcb_generic_event_t* event = xcb_poll_for_event(c_);
      if (!event) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      // Other events are dropped; the property field is returned only when the event is a
      // SelectionNotify.
      const bool notify = (event->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
      const xcb_atom_t answer = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
      std::free(event);
      if (notify) return answer;
    }
    return 0;
  }
  // The property's type and bytes, left in place.
  std::pair<xcb_atom_t, std::string> Read(xcb_atom_t property) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window_, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
        nullptr);
    std::pair<xcb_atom_t, std::string> read{XCB_NONE, {}};
    if (reply) {
      read.first = reply->type;
      read.second.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return read;
  }
  std::vector<xcb_atom_t> Atoms(xcb_atom_t property) {
    const std::string bytes = Read(property).second;
    // Property bytes become 32-bit atoms; a remainder of fewer than four bytes is dropped.
    std::vector<xcb_atom_t> atoms(bytes.size() / 4);
    std::memcpy(atoms.data(), bytes.data(), atoms.size() * 4);
    return atoms;
  }
  // Destroying the window is how the owner sees the reader leave mid-transfer.
  void Close() {
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  xcb_window_t window_ = 0;
};

TEST_F(ClipboardOwner, MultipleConvertsEachTargetAndMarksTheRefusedOne) {
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, "small")}), SelectionFailure::kNone);
  RawReader reader(server_.display());
  const xcb_atom_t list = reader.Atom("LIST"), intoTargets = reader.Atom("INTO_TARGETS"),
                   intoUnknown = reader.Atom("INTO_UNKNOWN"), intoData = reader.Atom("INTO_DATA");
  const xcb_atom_t targets = reader.Atom("TARGETS"), unknown = reader.Atom("image/x-unknown"),
                   mime = reader.Atom(kMime);
  // Three target and property pairs for one MULTIPLE request: TARGETS, a target never offered, and
  // the offered MIME target.
  reader.Put(list, reader.Atom("ATOM_PAIR"),
             {targets, intoTargets, unknown, intoUnknown, mime, intoData});
  ASSERT_EQ(reader.Ask(reader.Atom("MULTIPLE"), list), list);
  // The owner rewrites the list in place. The refused pair's target slot reads back as None, while
  // the other targets are unchanged.
  const std::vector<xcb_atom_t> answered = reader.Atoms(list);
  ASSERT_EQ(answered.size(), 6u);
  EXPECT_EQ(answered[0], targets);
  EXPECT_EQ(answered[2], static_cast<xcb_atom_t>(XCB_NONE)) << "the refused target is marked";
  EXPECT_EQ(answered[4], mime);
  // TARGETS was converted into intoTargets, and the offered target's bytes into intoData.
  const std::vector<xcb_atom_t> offered = reader.Atoms(intoTargets);
  EXPECT_NE(std::find(offered.begin(), offered.end(), mime), offered.end());
  EXPECT_EQ(reader.Read(intoData).second, "small");
}

TEST_F(ClipboardOwner, ATransferEndsWhenItsReaderGoesOrLeavesItUnread) {
  // The fixture's owner is replaced by one with a 300 ms reader wait and 1 MiB parts, so the 3 MiB
  // copy goes as an INCR transfer of three parts.
  owner_.reset();
  LM::win::SelectionOwnerOptions options;
  options.readerWait = 300ms;
  options.partBytes = 1024 * 1024;
  owner_ = ClipboardSelectionOwner::Start(server_.display(), nullptr, options);
  ASSERT_TRUE(owner_);
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, Noise(3 * 1024 * 1024, 5))}), SelectionFailure::kNone);
  {
    // The reader's window goes after the first answer.
    RawReader gone(server_.display());
    const xcb_atom_t into = gone.Atom("INTO");
    ASSERT_EQ(gone.Ask(gone.Atom(kMime), into), into);
    // A property of type INCR starts an incremental transfer; while it is open the owner counts
    // one busy transfer.
    EXPECT_EQ(gone.Read(into).first, gone.Atom("INCR"));
    EXPECT_EQ(owner_->Busy(), 1u);
    gone.Close();
    EXPECT_TRUE(Eventually([&] { return owner_->Busy() == 0; }, 5s)) << "the transfer outlived its reader";
  }
  // A reader that stays but never takes a part: ended after the wait.
  RawReader stalled(server_.display());
  const xcb_atom_t into = stalled.Atom("INTO");
  ASSERT_EQ(stalled.Ask(stalled.Atom(kMime), into), into);
  // This reader never deletes the INCR property, so no next part is asked for; once readerWait
  // passes, the owner drops the transfer.
  EXPECT_TRUE(Eventually([&] { return owner_->Busy() == 0; }, 10s)) << "the stalled transfer stayed";
  // Others are still served.
  EXPECT_EQ(Paste(kMime).value_or("").size(), 3u * 1024 * 1024);
}

TEST_F(ClipboardOwner, TheEndHandsTheCopyToAClipboardManager) {
  // The manager runs before the copy is offered, so it already owns CLIPBOARD_MANAGER when Stop
  // hands the copy over.
  TinyClipboardManager manager(server_.display());
  auto saved = manager.Saved();
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, "kept after the end")}), SelectionFailure::kNone);
  // Stop starts the hand-over: the manager reads the target the owner lists, and Saved becomes
  // ready.
  owner_->Stop();
  ASSERT_EQ(saved.wait_for(10s), std::future_status::ready) << "the manager was never asked";
  EXPECT_EQ(saved.get(), "kept after the end");
}

TEST_F(ClipboardOwner, EndsCleanlyWhenTheXServerIsGone) {
  ASSERT_EQ(owner_->Offer({ReadyTarget(kMime, Noise(4 * 1024 * 1024, 4))}), SelectionFailure::kNone);
  // With the server gone, the owner must notice on its own thread and drop ownership, refuse later
  // offers with kConnectionLost, and take Stop twice without harm.
  server_.Stop();
  EXPECT_TRUE(Eventually([&] { return !owner_->Owns(); }));
  EXPECT_EQ(owner_->Offer({ReadyTarget(kMime, "late")}), SelectionFailure::kConnectionLost);
  owner_->Stop();
  owner_->Stop();
}

// No fixture here. An empty display name is reported as kNoDisplay, and a display that cannot be
// connected to as kConnectionFailed.
TEST(ClipboardOwnerStart, NoServerIsAReason) {
  SelectionFailure why = SelectionFailure::kNone;
  EXPECT_FALSE(ClipboardSelectionOwner::Start("", &why));
  EXPECT_EQ(why, SelectionFailure::kNoDisplay);
  EXPECT_FALSE(ClipboardSelectionOwner::Start(":4093", &why));
  EXPECT_EQ(why, SelectionFailure::kConnectionFailed);
}

}  // namespace
