#include "app/resource_instance.h"

#include <atomic>

namespace LM {
namespace {

std::atomic<const ResourceInstance*> g_instance{nullptr};

}  // namespace

const ResourceInstance* ResourceInstance::Get() {
  return g_instance.load(std::memory_order_acquire);
}

const ResourceInstance* ResourceInstance::Create(HMODULE ownModule, HMODULE resourceModule) {
  const ResourceInstance* expected = nullptr;
  // A creator that loses the race drops its copy and uses the winner's.
  auto* made = new ResourceInstance(ownModule, resourceModule);
  if (g_instance.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  delete made;
  return expected;
}

}  // namespace LM
