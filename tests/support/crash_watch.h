#pragma once
// Watches a desktop session's programs for crashes, so a crash never passes
// a scenario unseen: a scenario may go on to pass when a program it drove
// died by a fault signal (its window simply gone), and the crash report the
// program left beside it would fail a later test instead.
//
// A program counts as the session's when the session started it, when it
// was adopted by the test (the test process is made a child subreaper, so a
// program the desktop started and then left, such as a viewer opened
// through the file manager's road, becomes its child), or when it ran on the
// session's own X display (seen by a scan every 100 ms). A report is taken
// as the session's when its file name carries such a program's id.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumo::test {

class CrashWatch {
 public:
  CrashWatch() = default;
  ~CrashWatch();
  CrashWatch(const CrashWatch&) = delete;
  CrashWatch& operator=(const CrashWatch&) = delete;

  // Starts watching the programs on `display`, with the reports already in
  // `report_folders` counting as old.
  void Start(const std::string& display, std::vector<std::filesystem::path> report_folders);
  // A program the session started.
  void Add(pid_t pid);
  // A program the session started has ended with this wait status.
  void Ended(pid_t pid, int status);
  // Ends every program still running on the display but `keep` (SIGTERM,
  // then SIGKILL after 3 s), so one that crashes on its way out, or was
  // crashing as the test ended, is seen before Finish judges.
  void EndTheRest(const std::set<pid_t>& keep);
  // Stops watching. What crashed since Start, one line each (a program that
  // died by a fault signal, a crash report of one of the programs, moved
  // under `artifacts` so it fails no later test); empty when nothing did.
  std::vector<std::string> Finish(const std::filesystem::path& artifacts);

  // Whether a wait status is an ending by a fault signal (a crash), not a
  // deliberate end (SIGTERM, SIGKILL, SIGINT) or an exit.
  static bool CrashStatus(int status);

 private:
  void Scan();
  // A child of this process shown as ended whose end cannot be read yet.
  bool EndingUnread() const;
  void Note(pid_t pid, const std::string& what);

  std::string display_;
  std::vector<std::filesystem::path> folders_;
  std::set<std::string> old_reports_;
  std::mutex lock_;
  std::set<pid_t> ours_;
  std::set<pid_t> others_;
  std::set<pid_t> started_;
  std::vector<std::string> crashes_;
  // Scan's alone. First sight of each process: whether it was born this
  // process's child. Only one that was not (adopted as an orphan) is ever
  // reaped here: the children a test spawns are reaped by whoever spawned
  // them.
  std::map<pid_t, bool> born_ours_;
  // Scan's alone: ended children already looked at.
  std::set<pid_t> judged_;
  std::atomic<bool> running_{false};
  std::thread scanner_;
};

}  // namespace lumo::test
