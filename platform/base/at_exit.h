#pragma once
// Process-wide objects register their own deletion here; the manager that
// the program keeps on the stack of its entry runs the registrations, last
// registered first, when it dies. A manager made while another lives shadows
// it: registrations go to the newest until it is destroyed.
//
// Before any callback runs, every thread registered with ThreadRegistry is
// stopped and joined, so no thread outlives the objects it may be using.

#include <functional>
#include <mutex>
#include <vector>

namespace base {

class AtExitManager {
 public:
  using AtExitCallbackType = void (*)(void*);

  AtExitManager();
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // With no manager alive the registration is logged and dropped: nothing
  // will run it.
  static void RegisterCallback(AtExitCallbackType func, void* param);
  static void RegisterTask(std::function<void()> task);

  // Runs the newest manager's callbacks now, last registered first.
  static void ProcessCallbacksNow();

  static bool IsActive();

 private:
  // Stops the threads, then runs and empties this manager's list.
  void RunCallbacks();

  AtExitManager* next_manager_;
  std::vector<std::function<void()>> stack_;
};

}  // namespace base
