#include "platform/base/thread_registry.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/logging.h"

namespace base {
namespace {

struct Entry {
  ThreadRegistry::Id id = 0;
  std::string name;
  std::function<void()> request_stop;
  std::mutex join_mutex;  // held while joining; guards `thread`
  std::thread thread;
  std::atomic<bool> finished{false};
};

struct Registry {
  std::mutex mutex;
  std::map<ThreadRegistry::Id, std::shared_ptr<Entry>> entries;
  ThreadRegistry::Id next_id = 1;
  bool exit_hook_installed = false;
};

// Never destroyed: threads may still look it up while statics die.
Registry& GetRegistry() {
  static auto* registry = new Registry;
  return *registry;
}

thread_local ThreadRegistry::Id t_current_id = 0;

void JoinEntry(Entry& entry) {
  std::lock_guard lock(entry.join_mutex);
  if (entry.thread.joinable()) entry.thread.join();
}

void Forget(ThreadRegistry::Id id) {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  r.entries.erase(id);
}

void RunBody(const std::shared_ptr<Entry>& entry, const std::function<void()>& body) {
  t_current_id = entry->id;
  if (!entry->name.empty())
    pthread_setname_np(pthread_self(), entry->name.substr(0, 15).c_str());
  try {
    body();
  } catch (const std::exception& e) {
    LOG(ERROR) << "Thread " << entry->name << " ended by an exception: " << e.what();
  } catch (...) {
    LOG(ERROR) << "Thread " << entry->name << " ended by an exception";
  }
  entry->finished = true;
}

// Threads that have returned on their own and that nobody joined are joined
// here (at once, they are done) so the list does not grow without end.
std::vector<std::shared_ptr<Entry>> TakeFinishedLocked(Registry& r) {
  std::vector<std::shared_ptr<Entry>> done;
  for (auto it = r.entries.begin(); it != r.entries.end();) {
    if (it->second->finished) {
      done.push_back(it->second);
      it = r.entries.erase(it);
    } else {
      ++it;
    }
  }
  return done;
}

}  // namespace

ThreadRegistry::Id ThreadRegistry::Start(const std::string& name, std::function<void()> body,
                                         std::function<void()> request_stop) {
  if (!body) return 0;
  Registry& r = GetRegistry();
  auto entry = std::make_shared<Entry>();
  entry->name = name;
  entry->request_stop = std::move(request_stop);
  std::vector<std::shared_ptr<Entry>> finished;
  bool install_hook = false;
  {
    std::lock_guard lock(r.mutex);
    finished = TakeFinishedLocked(r);
    entry->id = r.next_id++;
    // The thread is made under both locks, so a concurrent StopAndJoinAll or
    // Join never sees the entry without its thread.
    std::lock_guard join_lock(entry->join_mutex);
    try {
      entry->thread = std::thread([entry, body = std::move(body)] { RunBody(entry, body); });
    } catch (const std::system_error& e) {
      LOG(ERROR) << "Cannot start thread " << name << ": " << e.what();
      return 0;
    }
    r.entries.emplace(entry->id, entry);
    if (!r.exit_hook_installed) install_hook = r.exit_hook_installed = true;
  }
  for (auto& done : finished) JoinEntry(*done);
  // A program that never makes an AtExitManager still joins its threads
  // before exit() destroys the statics made before this point.
  if (install_hook) std::atexit([] { ThreadRegistry::StopAndJoinAll(); });
  return entry->id;
}

void ThreadRegistry::Join(Id id) {
  if (id == 0) return;
  if (id == t_current_id) {
    LOG(ERROR) << "A thread cannot join itself";
    return;
  }
  std::shared_ptr<Entry> entry;
  {
    Registry& r = GetRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(id);
    if (it == r.entries.end()) return;
    entry = it->second;
  }
  JoinEntry(*entry);
  Forget(id);
}

void ThreadRegistry::StopAndJoinAll() {
  Registry& r = GetRegistry();
  const Id self = t_current_id;
  for (;;) {
    std::vector<std::shared_ptr<Entry>> batch;
    {
      std::lock_guard lock(r.mutex);
      for (auto& [id, entry] : r.entries)
        if (id != self) batch.push_back(entry);
    }
    if (batch.empty()) return;
    for (auto& entry : batch) {
      if (!entry->request_stop) continue;
      try {
        entry->request_stop();
      } catch (...) {
        LOG(ERROR) << "Stop request of thread " << entry->name << " failed";
      }
    }
    for (auto& entry : batch) {
      JoinEntry(*entry);
      Forget(entry->id);
    }
  }
}

std::size_t ThreadRegistry::Count() {
  Registry& r = GetRegistry();
  std::lock_guard lock(r.mutex);
  return r.entries.size();
}

ThreadRegistry::Id ThreadRegistry::CurrentId() { return t_current_id; }

}  // namespace base
