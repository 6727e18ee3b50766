#pragma once
// One piece of work for a worker thread (CWorkThread). Created by the
// client, owned by the worker once posted, deleted by the worker.

#include <atomic>
#include <cstdint>
#include <memory>

#include "viewer/pipeline/manual_reset_event.h"

namespace LM {

class CRequestBase {
 public:
  enum Kind { kDecode = 0, kReleaseFile = 1 };

  explicit CRequestBase(int requestKind) : kind(requestKind) {}
  virtual ~CRequestBase() = default;
  CRequestBase(const CRequestBase&) = delete;
  CRequestBase& operator=(const CRequestBase&) = delete;

  const int kind;
  // Set by the worker once the request has been executed. Shared, so a
  // client that stopped waiting may let go of it first.
  std::shared_ptr<CManualResetEvent> completion;
  // When present the worker counts it down and sets the event only at 0 or
  // below: several requests can share one event this way.
  std::shared_ptr<std::atomic<long>> completionCounter;
  // Both guarded by the worker's list lock.
  bool done = false;
  bool consumed = false;
  int key = 0;
  bool headerOnly = false;
  // Executed before any other pending request, oldest urgent first.
  bool urgent = false;
  // Given by the worker when posted; names the request while it may be gone.
  std::uint64_t serial = 0;
};

}  // namespace LM
