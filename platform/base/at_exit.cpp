/*
 * Keeps a stack of AtExitManager objects linked through next_manager_, with the newest in
 * g_top_manager, and registrations go to the newest. When a manager dies, or on
 * ProcessCallbacksNow, every registered thread is first stopped and joined. That manager's tasks
 * then run newest first, each failure logged and passed over.
 */
#include "platform/base/at_exit.h"

#include <exception>
#include <utility>

#include "platform/base/logging.h"
#include "platform/base/thread_registry.h"

namespace base {
namespace {

// Guards g_top_manager, every next_manager_ link and every manager's stack_.
std::mutex g_mutex;
AtExitManager* g_top_manager = nullptr;

}  // namespace

AtExitManager::AtExitManager() {
  std::lock_guard lock(g_mutex);
  next_manager_ = g_top_manager;
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  {
    std::lock_guard lock(g_mutex);
    // An out-of-order destruction is only logged; its callbacks still run and it is unlinked from
    // wherever it sits.
    if (g_top_manager != this)
      LOG(ERROR) << "AtExitManager destroyed while a newer one is alive";
  }
  // Runs without g_mutex, which RegisterTask and each pop take.
  RunCallbacks();
  std::lock_guard lock(g_mutex);
  // Walks the links by address so a manager in the middle can be unlinked. With A made before B
  // and A destroyed first, B's next_manager_ becomes A's, which is null.
  for (AtExitManager** link = &g_top_manager; *link; link = &(*link)->next_manager_) {
    if (*link == this) {
      *link = next_manager_;
      break;
    }
  }
}

void AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  if (!func) return;
  RegisterTask([func, param] { func(param); });
}

void AtExitManager::RegisterTask(std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(g_mutex);
    if (g_top_manager) {
      g_top_manager->stack_.push_back(std::move(task));
      return;
    }
  }
  LOG(WARNING) << "At-exit registration without an AtExitManager; it will not run";
}

void AtExitManager::ProcessCallbacksNow() {
  AtExitManager* top;
  {
    std::lock_guard lock(g_mutex);
    top = g_top_manager;
  }
  if (!top) {
    LOG(WARNING) << "ProcessCallbacksNow without an AtExitManager";
    return;
  }
  // Runs outside g_mutex. The list is emptied, so the destructor later runs only what was
  // registered since.
  top->RunCallbacks();
}

bool AtExitManager::IsActive() {
  std::lock_guard lock(g_mutex);
  return g_top_manager != nullptr;
}

void AtExitManager::RunCallbacks() {
  ThreadRegistry::StopAndJoinAll();
  // A callback may register more; they run too, in the same last-first order.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(g_mutex);
      if (stack_.empty()) return;
      // The back of the vector is the most recently registered task.
      task = std::move(stack_.back());
      stack_.pop_back();
    }
    try {
      task();
    } catch (const std::exception& e) {
      LOG(ERROR) << "At-exit callback failed: " << e.what();
    } catch (...) {
      LOG(ERROR) << "At-exit callback failed";
    }
  }
}

}  // namespace base
