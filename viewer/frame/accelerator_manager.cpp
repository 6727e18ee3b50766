/*
 * Implements the static shortcut registry over two maps made on first use and keyed by
 * accelerator. One map holds each shortcut's command, the other its targets in registration order.
 * Registering writes both maps, while unregistering only edits the target lists. Dispatch finds a
 * shortcut's list, looks up its command and asks each target in turn until one takes it.
 */
#include "viewer/frame/accelerator_manager.h"

#include <algorithm>
#include <atomic>

namespace LM {
namespace {

// On a lost race, the failed compare-exchange loads the winner's table into table, and that table
// is returned after this thread's own is freed.
template <class Table>
Table& TableIn(std::atomic<Table*>& slot) {
  Table* table = slot.load(std::memory_order_acquire);
  if (table) return *table;
  auto* made = new Table;
  if (slot.compare_exchange_strong(table, made, std::memory_order_acq_rel)) return *made;
  delete made;
  return *table;
}

std::atomic<CAcceleratorManager::CommandTable*> g_commands{nullptr};
std::atomic<CAcceleratorManager::TargetTable*> g_targets{nullptr};

}  // namespace

CAcceleratorManager::CommandTable& CAcceleratorManager::Commands() { return TableIn(g_commands); }

CAcceleratorManager::TargetTable& CAcceleratorManager::Targets() { return TableIn(g_targets); }

void CAcceleratorManager::Register(CAcceleratorTarget* target) {
  // The viewer's table is loaded again at every registration.
  Register(target, [] { return LoadAcceleratorTable(kViewerAcceleratorTable); });
}

void CAcceleratorManager::Register(CAcceleratorTarget* target, const TableLoader& loader) {
  if (!target || !loader) return;
  for (const AccelTableEntry& entry : loader())
    Register(AcceleratorFromEntry(entry), entry.cmd, target);
}

void CAcceleratorManager::Register(const CAccelerator& accelerator, std::int32_t command,
                                   CAcceleratorTarget* target) {
  if (!target) return;
  // Registering a shortcut again with another command replaces the command for all of its targets.
  Commands()[accelerator] = command;
  Targets()[accelerator].push_back(target);
}

void CAcceleratorManager::Unregister(const CAccelerator& accelerator,
                                     CAcceleratorTarget* target) {
  TargetTable& targets = Targets();
  auto it = targets.find(accelerator);
  if (it == targets.end()) return;
  auto found = std::find(it->second.begin(), it->second.end(), target);
  // Only the first occurrence is removed; an emptied list stays in the map, so Dispatch then finds
  // it and returns false.
  if (found != it->second.end()) it->second.erase(found);
}

void CAcceleratorManager::UnregisterAll(CAcceleratorTarget* target) {
  for (auto& [accelerator, list] : Targets())
    list.erase(std::remove(list.begin(), list.end(), target), list.end());
}

bool CAcceleratorManager::Dispatch(const CAccelerator& accelerator) {
  TargetTable& targets = Targets();
  auto it = targets.find(accelerator);
  if (it == targets.end()) return false;
  std::int32_t command = CommandOf(accelerator);
  // A copy: a target may register or leave while it handles the command.
  std::vector<CAcceleratorTarget*> list = it->second;
  for (CAcceleratorTarget* target : list) {
    // One that left during this round is not asked.
    const auto& live = Targets()[accelerator];
    if (std::find(live.begin(), live.end(), target) == live.end()) continue;
    // The first target that returns true ends the round.
    if (target->OnAccelerator(command)) return true;
  }
  return false;
}

bool CAcceleratorManager::Dispatch(std::int32_t key, std::int32_t modifiers) {
  constexpr std::int32_t kCounted =
      CAccelerator::kShift | CAccelerator::kCtrl | CAccelerator::kAlt;
  // Modifier bits other than Shift, Ctrl and Alt are masked off before the lookup, so they never
  // stop a shortcut from matching.
  return Dispatch(CAccelerator(key, modifiers & kCounted));
}

bool CAcceleratorManager::Dispatch(const CInputEvent& event) {
  return Dispatch(event.Accelerator());
}

std::int32_t CAcceleratorManager::CommandOf(const CAccelerator& accelerator) {
  const CommandTable& commands = Commands();
  auto it = commands.find(accelerator);
  return it == commands.end() ? 0 : it->second;
}

int CAcceleratorManager::CountOf(const CAccelerator& accelerator,
                                 const CAcceleratorTarget* target) {
  const TargetTable& targets = Targets();
  auto it = targets.find(accelerator);
  if (it == targets.end()) return 0;
  return static_cast<int>(std::count(it->second.begin(), it->second.end(), target));
}

}  // namespace LM
