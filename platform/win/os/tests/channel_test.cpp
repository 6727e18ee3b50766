/*
 * Tests the cross-process message channel. A CChannelServer publishes a name and runs a handler
 * for each accepted record, while SendChannelMessage and SendChannelBytes, here or in a forked
 * child, deliver records and read back the handler's answer. Forked children share no memory with
 * the test, so Signal pipes put their steps in order and exit codes carry their results. The cases
 * drive publishers that are gone, frozen, short of descriptors or ending; records the receiver
 * must refuse; silent connections; and the UTF-16 field helpers.
 */
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include <map>
#include <optional>
#include <mutex>
#include <utility>

#include <gtest/gtest.h>

#include "platform/win/os/channel_client.h"
#include "platform/win/os/channel_server.h"
#include "platform/win/os/socket_io.h"
#include "platform/win/os/tests/child_process.h"
#include "platform/win/os/utf16_field.h"
#include "platform/win/os/win_errors.h"

namespace LM::win {
namespace {

using lumo::test::RunChild;
using lumo::test::Signal;
using lumo::test::StartChild;
using lumo::test::WaitChild;

// Only kind and wParam are set; lParam and payload keep ChannelMessage's defaults.
ChannelMessage Simple(UINT kind, WPARAM wParam = 0) {
  ChannelMessage m;
  m.kind = kind;
  m.wParam = wParam;
  return m;
}

// An open request as the viewer sends it: {kind 2, 260 UTF-16 units of path}.
ChannelMessage OpenRequest(const std::wstring& path) {
  ChannelMessage m;
  m.kind = WM_COPYDATA;
  // Kind 2 sits in the first four bytes, low byte first. The path field starts at offset 4 and
  // holds 260 units, or 520 bytes, so the payload is 4 + 520 = 524 bytes.
  m.payload = {2, 0, 0, 0};
  WriteUtf16Field(m.payload, 4, 260, path);
  return m;
}

TEST(Channel, MessagesFromAnotherProcessReachTheHandlerAndAnswer) {
  std::vector<ChannelMessage> received;
  CChannelServer server;
  // The handler answers 1000 plus the kind, so each answer shows which message it belongs to; the
  // copy-data request answers 1000 + WM_COPYDATA.
  ASSERT_EQ(server.Publish(L"viewer-main", [&](const ChannelMessage& m) -> LRESULT {
    received.push_back(m);
    return 1000 + static_cast<LRESULT>(m.kind);
  }), ERROR_SUCCESS);

  // The sends run in a forked child, so they cross a process boundary. The exit code is the first
  // step that failed, and 0 means every step passed.
  EXPECT_EQ(RunChild([] {
              LRESULT r = 0;
              if (SendChannelMessage(L"viewer-main", OpenRequest(L"/pics/\x732B.png"), &r) !=
                      SendResult::kDelivered || r != 1000 + WM_COPYDATA) return 1;
              if (SendChannelMessage(L"viewer-main", Simple(WM_SYSCOMMAND, SC_RESTORE), &r) !=
                  SendResult::kDelivered) return 2;
              if (SendChannelMessage(L"viewer-main", Simple(kMsgRestoreAndRaise), &r) !=
                  SendResult::kDelivered) return 3;
              if (SendChannelMessage(L"viewer-main", Simple(kMsgConfigRefresh), &r) !=
                      SendResult::kDelivered || r != 1000 + 2029) return 4;
              return 0;
            }),
            0);
  // The child has exited and every send came back delivered, so all four records were handled
  // before received is read.
  server.Close();

  ASSERT_EQ(received.size(), 4u);
  std::wstring path;
  ASSERT_TRUE(ReadUtf16Field(received[0].payload, 4, 260, &path));
  EXPECT_EQ(path, L"/pics/\x732B.png");
  EXPECT_EQ(received[1].wParam, SC_RESTORE);
  EXPECT_EQ(received[3].kind, kMsgConfigRefresh);
}

TEST(Channel, KilledOrGonePublisherReadsAsNotRunning) {
  // "nobody" was never published, so both the send and the probe find no publisher.
  EXPECT_EQ(SendChannelMessage(L"nobody", Simple(kMsgConfigRefresh)), SendResult::kNotRunning);
  EXPECT_FALSE(IsChannelPublished(L"nobody"));

  Signal published;
  const pid_t publisher = StartChild([&] {
    CChannelServer server;
    if (server.Publish(L"settings", [](const ChannelMessage&) -> LRESULT { return 0; }) !=
        ERROR_SUCCESS) return 1;
    published.Notify();
    // pause keeps the child, and with it the server, alive until the test kills it.
    pause();
    return 0;
  });
  ASSERT_TRUE(published.Wait());
  CChannelServer rival;
  // While the child holds the name, a second publisher here gets ERROR_ALREADY_EXISTS; rival is
  // used again further down once the name is free.
  EXPECT_EQ(rival.Publish(L"settings", [](const ChannelMessage&) -> LRESULT { return 0; }),
            ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(IsChannelPublished(L"settings"));
  EXPECT_EQ(SendChannelMessage(L"settings", Simple(kMsgConfigRefresh)), SendResult::kDelivered)
      << "a look at the channel leaves it serving";

  // SIGKILL skips every cleanup the publisher would run; WaitChild reaps it, so the process is
  // fully gone before the checks.
  kill(publisher, SIGKILL);
  WaitChild(publisher);
  EXPECT_FALSE(IsChannelPublished(L"settings"));
  EXPECT_EQ(SendChannelMessage(L"settings", Simple(kMsgConfigRefresh), nullptr, 2000),
            SendResult::kNotRunning) << "its socket file is left, but nobody listens";

  // The next publisher replaces the stale socket.
  ASSERT_EQ(rival.Publish(L"settings", [](const ChannelMessage&) -> LRESULT { return 5; }),
            ERROR_SUCCESS);
  // rival's earlier failed Publish did not spoil the object; its handler now answers 5.
  LRESULT r = 0;
  EXPECT_EQ(SendChannelMessage(L"settings", Simple(kMsgConfigRefresh), &r), SendResult::kDelivered);
  EXPECT_EQ(r, 5);
}

TEST(Channel, AHungPublisherTimesOutWithinTheBound) {
  Signal published;
  const pid_t publisher = StartChild([&] {
    CChannelServer server;
    if (server.Publish(L"hung", [](const ChannelMessage&) -> LRESULT { return 0; }) !=
        ERROR_SUCCESS) return 1;
    published.Notify();
    pause();
    return 0;
  });
  ASSERT_TRUE(published.Wait());
  // SIGSTOP freezes the publisher with its socket still in place, so nothing answers. waitpid with
  // WUNTRACED confirms the stop before the timed send.
  kill(publisher, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(publisher, &status, WUNTRACED), publisher);
  ASSERT_TRUE(WIFSTOPPED(status));
  // With a 200 ms bound the send has to end as kTimedOut instead of waiting for a reply that never
  // comes.
  EXPECT_EQ(SendChannelMessage(L"hung", Simple(kMsgRestoreAndRaise), nullptr, 200),
            SendResult::kTimedOut);
  // A stopped process still dies from SIGKILL, so no SIGCONT is needed.
  kill(publisher, SIGKILL);
  WaitChild(publisher);
}

// The exact encoded bytes, which the cases below alter and then send raw.
std::vector<BYTE> Frame(const ChannelMessage& m) { return EncodeChannelMessage(m); }

TEST(Channel, MalformedOrUnexpectedMessagesAreRefusedUnseen) {
  std::atomic<int> handled{0};
  CChannelServer server;
  ASSERT_EQ(server.Publish(L"guarded", [&](const ChannelMessage&) -> LRESULT {
    ++handled;
    return 1;
  }, 300), ERROR_SUCCESS);

  std::vector<BYTE> bad_magic = Frame(Simple(kMsgConfigRefresh));
  // Flipping every bit of the first byte spoils the frame's magic.
  bad_magic[0] ^= 0xFF;
  std::vector<BYTE> oversized = Frame(Simple(WM_COPYDATA));
  const std::uint32_t too_big = kMaxChannelPayload + 1;
  // The four bytes at offset 32 become kMaxChannelPayload + 1, which the case list below expects
  // to be refused as a payload over the cap.
  std::memcpy(&oversized[32], &too_big, 4);
  ChannelMessage refresh_with_payload = Simple(kMsgConfigRefresh);
  refresh_with_payload.payload = {1, 2, 3};
  ChannelMessage copydata_with_pointer = Simple(WM_COPYDATA);
  copydata_with_pointer.lParam = 0x1234;
  std::vector<BYTE> short_payload = Frame(OpenRequest(L"x"));
  // Dropping the last ten bytes leaves the header announcing more payload than ever arrives.
  short_payload.resize(short_payload.size() - 10);

  const struct {
    const char* what;
    std::vector<BYTE> bytes;
    SendResult expected;
  } cases[] = {
      {"bad magic", bad_magic, SendResult::kRefused},
      {"payload over the cap", oversized, SendResult::kRefused},
      {"unknown kind", Frame(Simple(0x0010)), SendResult::kRefused},
      {"system command other than restore", Frame(Simple(WM_SYSCOMMAND, 0xF060)),
       SendResult::kRefused},
      {"reload carrying bytes", Frame(refresh_with_payload), SendResult::kRefused},
      {"copy data with a pointer", Frame(copydata_with_pointer), SendResult::kRefused},
      // Cut short: the receiver gives up after its read bound and hangs up.
      {"payload shorter than announced", short_payload, SendResult::kNotRunning},
      {"half a header", std::vector<BYTE>(20, 0), SendResult::kNotRunning},
  };
  // SendChannelBytes sends the bytes as given. The unknown kind therefore reaches the server here,
  // while SendChannelMessage stops it at the client below.
  for (const auto& c : cases) {
    EXPECT_EQ(SendChannelBytes(L"guarded", c.bytes.data(), c.bytes.size(), nullptr, 2000),
              c.expected)
        << c.what;
  }
  // None of the eight records reached the handler.
  EXPECT_EQ(handled.load(), 0);
  // Eight cases less the two cut-short ones, which end in a hang-up and not a refusal, leave 6.
  EXPECT_EQ(server.refused_count(), 6u);

  // Nor does the client send what the receiver would refuse.
  EXPECT_EQ(SendChannelMessage(L"guarded", Simple(0x0010)), SendResult::kInvalid);
  EXPECT_EQ(SendChannelMessage(L"guarded", Simple(kMsgConfigRefresh)), SendResult::kDelivered);
  EXPECT_EQ(handled.load(), 1);
}

// Refused records reach the trouble sink by kind, the first at once and the
// rest counted until the report interval ends (or the channel closes): a
// flood of bad records costs a few lines, and none goes untold.
TEST(Channel, RefusedRecordsAreToldByKindAndRateLimited) {
  std::mutex mutex;
  std::vector<std::pair<ChannelTrouble, int>> told;
  CChannelServer server;
  // told is guarded by a mutex because the test reads it while the server may still be reporting.
  server.set_trouble_sink([&](ChannelTrouble trouble, int count) {
    std::lock_guard lock(mutex);
    told.emplace_back(trouble, count);
  });
  ASSERT_EQ(server.Publish(L"tally", [](const ChannelMessage&) -> LRESULT { return 1; }, 300),
            ERROR_SUCCESS);
  std::vector<BYTE> bad_magic = Frame(Simple(kMsgConfigRefresh));
  bad_magic[0] ^= 0xFF;
  const std::vector<BYTE> unknown = Frame(Simple(0x0010));
  std::vector<BYTE> cut = Frame(OpenRequest(L"x"));
  cut.resize(cut.size() - 10);
  // 20 malformed, 3 unaccepted and 1 cut record, all sent well within one report interval.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(SendChannelBytes(L"tally", bad_magic.data(), bad_magic.size(), nullptr, 2000),
              SendResult::kRefused);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(SendChannelBytes(L"tally", unknown.data(), unknown.size(), nullptr, 2000),
              SendResult::kRefused);
  }
  EXPECT_EQ(SendChannelBytes(L"tally", cut.data(), cut.size(), nullptr, 2000),
            SendResult::kNotRunning);
  {
    std::lock_guard lock(mutex);
    // Within the interval only the very first refusal was told.
    ASSERT_EQ(told.size(), 1u);
    // Only the first malformed record was told, with count 1; everything after it is still being
    // counted.
    EXPECT_EQ(told[0], std::make_pair(ChannelTrouble::kRefusedMalformed, 1));
  }
  // Close flushes the pending counts: 19 more malformed, 3 unaccepted, 1 incomplete. That gives
  // totals of 20, 3 and 1, with 4 entries in told.
  server.Close();
  std::map<ChannelTrouble, int> total;
  for (const auto& [trouble, count] : told) total[trouble] += count;
  EXPECT_EQ(total[ChannelTrouble::kRefusedMalformed], 20);
  EXPECT_EQ(total[ChannelTrouble::kRefusedUnaccepted], 3);
  EXPECT_EQ(total[ChannelTrouble::kRefusedIncomplete], 1);
  EXPECT_EQ(told.size(), 4u) << "one report per kind at the end, not one per record";
}

// A connection that says nothing, as a stuck or hostile process of the same
// user would hold it.
int ConnectIdle(const std::wstring& name) {
  std::string socket_path, lock_path;
  if (!ChannelPaths(name, &socket_path, &lock_path)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  // The copy includes the terminating NUL; ChannelPaths already kept the path short enough for
  // sun_path.
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  // Only connects and sends nothing, so the server holds a connection with no header on it.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server hung up on `fd` within `timeout_ms`.
bool HungUp(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  char byte = 0;
  // Readable plus a zero-byte recv means the server closed its end; a poll timeout or arriving
  // data both count as not hung up.
  return poll(&p, 1, timeout_ms) == 1 && recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST(Channel, IdleConnectionsDelayNobodyAndAreDroppedAfterTheBound) {
  std::atomic<int> handled{0};
  CChannelServer server;
  ASSERT_EQ(server.Publish(L"crowded", [&](const ChannelMessage&) -> LRESULT {
    return ++handled;
  }, 1500), ERROR_SUCCESS);

  std::vector<int> idle;
  // A hundred silent connections, all kept open until the checks below.
  for (int i = 0; i < 100; ++i) {
    const int fd = ConnectIdle(L"crowded");
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  // Half a header from one of them changes nothing either.
  ASSERT_EQ(send(idle[0], "LMCM", 4, MSG_NOSIGNAL), 4);

  // Served one after another, the real sender would wait out every idle
  // one's bound; it must get through within its own.
  const auto start = std::chrono::steady_clock::now();
  LRESULT r = 0;
  EXPECT_EQ(SendChannelMessage(L"crowded", Simple(kMsgRestoreAndRaise), &r),
            SendResult::kDelivered);
  EXPECT_EQ(r, 1);
  // Measured from before the send, so getting past the idle crowd counts against the bound too.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(kDefaultSendTimeoutMs));

  for (int fd : idle) {
    // The idle connections started together, so the first wait covers most of the others as well.
    EXPECT_TRUE(HungUp(fd, 5000)) << "idle connections end after the read bound";
    close(fd);
  }
  EXPECT_TRUE(server.is_published());
  EXPECT_EQ(handled.load(), 1);
}

// Records what the channel's thread reports, and signals each report.
struct TroubleLog {
  // Atomic because the sink runs on the channel's thread while the child's main thread reads the
  // counts.
  std::atomic<int> failing{0}, recovered{0}, stopped{0};
  Signal reported;
  ChannelTroubleSink Sink() {
    return [this](ChannelTrouble trouble, int) {
      if (trouble == ChannelTrouble::kAcceptFailing) ++failing;
      if (trouble == ChannelTrouble::kAcceptRecovered) ++recovered;
      if (trouble == ChannelTrouble::kStopped) ++stopped;
      // Every report, of any kind, writes a byte, so the waiting side can look at the counts
      // again.
      reported.Notify();
    };
  }
};

TEST(Channel, OutOfDescriptorsThePublisherPausesReportsOnceAndServesAgain) {
  Signal full, sent;
  const pid_t publisher = StartChild([&] {
    alarm(30);  // never outlives a failed test
    TroubleLog log;
    CChannelServer server;
    server.set_trouble_sink(log.Sink());
    if (server.Publish(L"starved", [](const ChannelMessage&) -> LRESULT { return 7; }) !=
        ERROR_SUCCESS) return 1;
    // The limit drops to 64, then /dev/null opens take every free slot, so the server's next
    // accept finds no descriptor.
    const rlimit low{64, 64};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 2;
    std::vector<int> spare;
    // Opens until open fails at the limit; spare keeps them so they can be closed later.
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) spare.push_back(fd);
    full.Notify();
    // Every pause ends in another refused accept; only the first is told.
    if (!log.reported.Wait()) return 3;
    if (!sent.Wait()) return 4;
    // The child stays starved for five retry periods, so several retries fail while only one
    // kAcceptFailing is expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * CChannelServer::kAcceptRetryMs));
    // With descriptors free again, the next retry accepts the waiting connection and reports
    // kAcceptRecovered.
    for (int fd : spare) close(fd);
    // Reports of other kinds may come between (a sender that gave up on a
    // loaded machine leaves a cut record); the recovery is the one awaited.
    while (log.recovered == 0) {
      if (!log.reported.Wait()) return 5;
    }
    if (log.failing != 1) return 6;
    if (log.recovered != 1) return 8;
    if (log.stopped != 0) return 9;
    if (!server.is_published()) return 7;
    pause();
    return 0;
  });
  ASSERT_TRUE(full.Wait());
  // The send starts at once and waits in the listen queue. After 200 ms, `later` tells the child
  // the send is under way, which starts its starved stretch.
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    sent.Notify();
  });
  LRESULT r = 0;
  // The queued connection outlasts the starved stretch and is still answered, with 7.
  EXPECT_EQ(SendChannelMessage(L"starved", Simple(kMsgRestoreAndRaise), &r),
            SendResult::kDelivered);
  EXPECT_EQ(r, 7);
  later.join();
  kill(publisher, SIGKILL);
  // 128 + SIGKILL means the child was still paused when killed; any other code is the number of
  // the check it failed.
  EXPECT_EQ(WaitChild(publisher), 128 + SIGKILL) << "the child failed before it was killed";
}

TEST(Channel, AFailedPollUnpublishesAndSaysSo) {
  Signal published, crowded, limited, stopped_ok;
  const pid_t publisher = StartChild([&] {
    alarm(30);  // never outlives a failed test
    TroubleLog log;
    CChannelServer server;
    server.set_trouble_sink(log.Sink());
    if (server.Publish(L"failing", [](const ChannelMessage&) -> LRESULT { return 1; }, 20000) !=
        ERROR_SUCCESS) return 1;
    published.Notify();
    if (!crowded.Wait()) return 2;
    // More connections than descriptors allowed: the next poll is refused.
    const rlimit low{10, 10};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return 3;
    limited.Notify();
    while (log.stopped == 0) {
      if (!log.reported.Wait()) return 4;
    }
    if (server.is_published()) return 5;
    stopped_ok.Notify();
    pause();
    return 0;
  });
  ASSERT_TRUE(published.Wait());
  std::vector<int> idle;
  // Twenty silent connections; the next line checks that every one succeeded.
  for (int i = 0; i < 20; ++i) idle.push_back(ConnectIdle(L"failing"));
  ASSERT_GE(*std::min_element(idle.begin(), idle.end()), 0);
  // The pause gives the publisher time to accept all twenty before the limit drops.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all taken
  crowded.Notify();
  ASSERT_TRUE(limited.Wait());
  // One more connection wakes the publisher, and its next poll then fails under the lowered limit.
  idle.push_back(ConnectIdle(L"failing"));  // wakes the publisher
  EXPECT_TRUE(stopped_ok.Wait());

  // Senders hear at once that nobody serves, and the name is free again.
  EXPECT_EQ(SendChannelMessage(L"failing", Simple(kMsgRestoreAndRaise)), SendResult::kNotRunning);
  CChannelServer next;
  // next publishes while the failed publisher's process still lives, which shows unpublishing
  // released the name.
  EXPECT_EQ(next.Publish(L"failing", [](const ChannelMessage&) -> LRESULT { return 2; }),
            ERROR_SUCCESS);
  kill(publisher, SIGKILL);
  WaitChild(publisher);
  // The idle descriptors are closed only after the child is gone.
  for (int fd : idle) close(fd);
}

// A publisher that is ending hands a message back unanswered: the sender
// hears "not running" at once and may take the name; others still answer.
TEST(Channel, AMessageHandedBackReadsAsNotRunning) {
  CChannelServer server;
  ASSERT_EQ(server.Publish(L"handing-back",
                           [](const ChannelMessage& m) -> std::optional<LRESULT> {
                             // nullopt hands the record back unanswered; the sender sees
                             // kNotRunning, and refused_count stays 0.
                             if (m.kind == WM_COPYDATA) return std::nullopt;
                             return 7;
                           }),
            ERROR_SUCCESS);
  EXPECT_EQ(RunChild([] {
    LRESULT answer = 0;
    if (SendChannelMessage(L"handing-back", OpenRequest(L"/x.png"), &answer) !=
        SendResult::kNotRunning) {
      return 1;
    }
    if (SendChannelMessage(L"handing-back", Simple(kMsgRestoreAndRaise), &answer) !=
            SendResult::kDelivered ||
        answer != 7) {
      return 2;
    }
    return 0;
  }), 0);
  EXPECT_EQ(server.refused_count(), 0u) << "handing back is no refusal";
}

// The lock file was cleaned away while the first publisher served (a
// cleaner of old files in the runtime folder), so a second one published
// the name anew: the first, ending, must leave the second's socket alone.
TEST(Channel, AnEndingPublisherRemovesOnlyItsOwnSocket) {
  const std::wstring name = L"own-socket";
  std::string socket_path, lock_path;
  ASSERT_TRUE(ChannelPaths(name, &socket_path, &lock_path));
  const auto answer = [](LRESULT value) {
    return [value](const ChannelMessage&) -> LRESULT { return value; };
  };
  CChannelServer old_one;
  ASSERT_EQ(old_one.Publish(name, answer(1)), ERROR_SUCCESS);
  // Removing both files, as a cleaner would, leaves old_one serving with nothing at either path,
  // so new_one can take the name.
  ASSERT_EQ(unlink(lock_path.c_str()), 0);
  ASSERT_EQ(unlink(socket_path.c_str()), 0);
  CChannelServer new_one;
  ASSERT_EQ(new_one.Publish(name, answer(2)), ERROR_SUCCESS);

  // On Close, old_one must see that the socket file at its path is not its own and leave it in
  // place.
  old_one.Close();
  struct stat st {};
  EXPECT_EQ(lstat(socket_path.c_str(), &st), 0) << "the new publisher's socket was removed";
  // An answer of 2 shows that the socket left behind is new_one's.
  EXPECT_EQ(RunChild([&] {
    LRESULT value = 0;
    return SendChannelMessage(name, Simple(kMsgRestoreAndRaise), &value) ==
                       SendResult::kDelivered && value == 2
               ? 0
               : 1;
  }), 0);
  new_one.Close();
  // lstat failing shows that new_one removed its own socket on Close.
  EXPECT_NE(lstat(socket_path.c_str(), &st), 0) << "its own socket goes with it";
}

TEST(Utf16Field, WritesOnlyWhatFitsAndReadsOnlyWhatIsTerminated) {
  std::vector<BYTE> record(4, 0);
  // 259 units plus the terminator fill the 260-unit field, so the record grows from 4 to 4 + 520 =
  // 524 bytes.
  EXPECT_TRUE(WriteUtf16Field(record, 4, 260, std::wstring(259, L'a')));
  EXPECT_EQ(record.size(), 524u);
  std::wstring text;
  EXPECT_TRUE(ReadUtf16Field(record, 4, 260, &text));
  EXPECT_EQ(text.size(), 259u);

  std::vector<BYTE> untouched = record;
  // 260 units leave no room for the terminator, and 258 units plus a surrogate pair also make 260;
  // both writes fail and leave the record as it was.
  EXPECT_FALSE(WriteUtf16Field(record, 4, 260, std::wstring(260, L'b')));
  EXPECT_FALSE(WriteUtf16Field(record, 4, 260, std::wstring(258, L'b') + L"\U0001F600"))
      << "a character past U+FFFF takes two units";
  EXPECT_EQ(record, untouched);

  // The character past U+FFFF is written as a surrogate pair and reads back as the same string.
  ASSERT_TRUE(WriteUtf16Field(record, 4, 260, L"\U0001F600/\x732B"));
  EXPECT_TRUE(ReadUtf16Field(record, 4, 260, &text));
  EXPECT_EQ(text, L"\U0001F600/\x732B");

  // 520 bytes of 'A' make 260 units with no zero unit among them, so no terminator is found.
  std::vector<BYTE> unterminated(4 + 520, 'A');
  EXPECT_FALSE(ReadUtf16Field(unterminated, 4, 260, &text));
  // 261 units from offset 4 need 4 + 522 = 526 bytes, two more than the 524-byte record.
  EXPECT_FALSE(ReadUtf16Field(record, 4, 261, &text)) << "field past the record's end";
  // Offset 600 already lies past the record's 524 bytes.
  EXPECT_FALSE(ReadUtf16Field(record, 600, 1, &text));
}

}  // namespace
}  // namespace LM::win
