/*
 * Keeps every job thread in one process-wide list behind a mutex so each one can be joined later.
 * Start first joins and drops the threads whose job has finished, then adds an entry and launches
 * its thread. The thread sets the entry's shared done flag once the job returns or throws. JoinAll
 * takes the whole list under the lock and joins outside it.
 */
#include "render/output/job_threads.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace LM {

namespace {

class JobThreads {
 public:
  ~JobThreads() { JoinAll(); }

  bool Start(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    // Finished threads are joined here, so the list holds only running jobs and those not yet
    // reaped.
    ReapFinishedLocked();
    // Short memory refuses either step: the job is not run, and the
    // caller is told.
    try {
      threads_.emplace_back();
    } catch (const std::bad_alloc&) {
      return false;
    }
    Entry& entry = threads_.back();
    try {
      entry.done = std::make_shared<std::atomic<bool>>(false);
      entry.thread = std::thread([job = std::move(job), done = entry.done] {
        try {
          job();
        } catch (...) {
        }
        done->store(true);
      });
    } catch (const std::exception&) {
      // The thread could not be made, so its empty entry goes, and later reaping never meets it.
      threads_.pop_back();
      return false;
    }
    return true;
  }

  void JoinAll() {
    std::list<Entry> taken;
    {
      std::lock_guard lock(mutex_);
      // Joining after the lock is released lets running jobs call Start meanwhile. Threads they
      // add wait for a later JoinAll.
      taken.swap(threads_);
    }
    for (Entry& entry : taken) {
      if (entry.thread.joinable()) entry.thread.join();
    }
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void ReapFinishedLocked() {
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (it->done && it->done->load()) {
        it->thread.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mutex_;
  std::list<Entry> threads_;
};

JobThreads& Jobs() {
  // Built on first use; its destructor joins whatever remains at static teardown.
  static JobThreads jobs;
  return jobs;
}

}  // namespace

bool StartJobThread(std::function<void()> job) { return job && Jobs().Start(std::move(job)); }

void JoinJobThreads() { Jobs().JoinAll(); }

}  // namespace LM
