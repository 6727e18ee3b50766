#include "app/imagebox_main.h"

#include <dirent.h>
#include <unistd.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "app/application_delegate_impl.h"
#include "app/imagebox_app.h"
#include "common/process_launch.h"
#include "platform/base/at_exit.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/message_loop.h"
#include "viewer/pipeline/work_thread.h"

namespace {

// Qt's own image pools keep idle worker threads named so for a while; they
// hold nothing of ours and end with the library.
constexpr char kQtPoolThreadName[] = "Thread (pooled)";
// GLib starts its worker the first time the desktop's application list is
// read (open with, the default viewer); it lives as long as the process and
// holds nothing of ours either.
constexpr char kGlibWorkerName[] = "gmain";
// Qt's D-Bus worker, started the first time the session bus is used (the
// tray), lives as long as the process in the same way.
constexpr char kQtBusWorkerName[] = "QDBusConnection";
// GLib's own D-Bus worker: a program started through the desktop (open
// with, its chooser) is announced on the session bus, which starts it for
// the life of the process; the announcement is then sent from a worker of
// GLib's thread pool ("pool", or "pool-<program name>"), which idles a
// while before it ends. Neither holds anything of ours.
constexpr char kGlibBusWorkerName[] = "gdbus";
constexpr char kGlibPoolWorkerName[] = "pool";

bool IsGlibPoolWorker(const std::string& name) {
  return name == kGlibPoolWorkerName || name.rfind(std::string(kGlibPoolWorkerName) + "-", 0) == 0;
}
// The reaper of the programs the viewer started (settings, capture, open
// with), LM::kReaperThreadName, also lives with the process: counted, it
// would hold every end after such a start for the whole bound below.
// Threads told to end are given this long to be gone before the count:
// a decode told to stop when the window closed ends once its library call
// returns (on a busy machine later than the close waited for it), and a
// thread that was joined or has just finished may still be listed for a
// moment. A thread still there after it is counted, and a decode still
// running ends with the process (a decode helper's is killed when the window
// closes, so only a decode inside the viewer's own libraries can be left).
constexpr auto kEndingThreadsBound = std::chrono::seconds(5);

// Threads of this process still alive besides the calling one and the idle
// workers above: every thread start-up started should be gone by the time
// the entry returns. The names of the others are given so a thread left
// running can be told apart.
int CountThreads(std::string* others) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  const std::string self = std::to_string(static_cast<long>(gettid()));
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.' || self == entry->d_name) continue;
    ++count;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == kQtPoolThreadName || name == kGlibWorkerName || name == kQtBusWorkerName ||
        name == kGlibBusWorkerName || IsGlibPoolWorker(name) || name == LM::kReaperThreadName) {
      --count;
      continue;
    }
    *others += (others->empty() ? "" : ", ") + name;
  }
  closedir(tasks);
  return count;
}

// Milliseconds since the kernel started this process (10 ms steps), or -1:
// the start-up log lines can then be read against the process's own start.
long MsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22, the start time in clock ticks since boot; the text after the
  // name starts at field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  char* end = nullptr;
  const long long ticks = std::strtoll(field.c_str(), &end, 10);
  timespec now{};
  if (end == field.c_str() || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const long long hz = sysconf(_SC_CLK_TCK);
  if (hz <= 0) return -1;
  const long long started_ms = ticks * 1000 / hz;
  return static_cast<long>(now.tv_sec * 1000LL + now.tv_nsec / 1000000 - started_ms);
}

// False when the viewer could not start, or a second start could not hand
// its picture to the first.
bool RunViewer(HINSTANCE instance, const wchar_t* path) {
  base::AtExitManager at_exit;
  // The launcher consumed its own switches; the viewer reads none, but the
  // process's command line is there for whoever asks.
  base::CommandLine::ForCurrentProcess();

  LOG(INFO) << "Start-up: viewer library entered " << MsSinceProcessStart()
            << " ms after the process started";
  base::MessageLoopForUI loop;
  LM::ApplicationDelegateImpl delegate;

  LM::ImageboxApp* app = LM::ImageboxApp::GetInstance();
  if (!app) {
    LOG(ERROR) << "The application object could not be created";
    return false;
  }
  if (path) app->SetFileToOpen(path);
  app->SetUp(&loop, &delegate);
  app->Init(instance, false);
  const int result = app->Run();
  // A second start whose picture the first one did not take has failed.
  const bool handOverFailed = app->IsSecondInstance() && result != 0;
  app->Exit();
  // Leaving: the delegate (main window, package), then the loop, then the
  // at-exit manager, which joins the registered threads and deletes the
  // process-wide objects, the application object (and with it the Qt
  // application) last, after every window.
  return !app->HasStartFailed() && !handOverFailed;
}

}  // namespace

extern "C" HRESULT ImageboxMain(HINSTANCE instance, const wchar_t* path) {
  // There is no COM here, so the result tells the launcher instead whether
  // the viewer could start.
  HRESULT hr = E_FAIL;
  try {
    if (RunViewer(instance, path)) hr = S_OK;
  } catch (const std::exception& error) {
    LOG(ERROR) << "The viewer stopped: " << error.what();
  } catch (...) {
    LOG(ERROR) << "The viewer stopped by an unknown exception";
  }
  std::string others;
  const auto ending = std::chrono::steady_clock::now();
  int threads = CountThreads(&others);
  // Decodes left running hold nothing of the user's and end with the
  // process below: once they are all that is left, nothing is waited for.
  while (threads > LM::CWorkThread::LeftRunning() &&
         std::chrono::steady_clock::now() - ending < kEndingThreadsBound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    others.clear();
    threads = CountThreads(&others);
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - ending);
  if (waited.count() > 10) LOG(INFO) << "Waited " << waited.count() << " ms for ending threads";
  LOG(INFO) << "Viewer ended with " << threads << " threads running"
            << (others.empty() ? "" : " (also: " + others + ")");
  if (const int decoding = LM::CWorkThread::LeftRunning(); decoding > 0) {
    // A decode stuck in a library call was left to itself when the window
    // closed; the libraries it runs in must not be torn down under it by
    // the process's exit handlers. Nothing of the user's is open: the
    // process ends here, as the launcher would end it.
    LOG(WARNING) << "Viewer left " << decoding << " decodes running; ending now";
    std::fflush(nullptr);
    ::_exit(hr == S_OK ? 0 : 1);
  }
  return hr;
}
