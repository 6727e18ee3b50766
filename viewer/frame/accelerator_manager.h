#pragma once
// The process-wide shortcut dispatcher. Windows register as targets for
// every shortcut of the viewer's table; a key press nobody handled directly
// is offered to the targets of its shortcut in registration order until one
// takes it. The manager does not own its targets: a target leaves with
// UnregisterAll before it is destroyed.
//
// The two tables are made on first use (a racing second maker frees its own
// copy) and kept for the process's life. Registration and dispatch run on
// the UI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "viewer/view/accelerator.h"
#include "viewer/view/input_event.h"
#include "viewer/frame/accelerator_table.h"

namespace LM {

class CAcceleratorManager {
 public:
  using CommandTable = std::map<CAccelerator, std::int32_t>;
  using TargetTable = std::map<CAccelerator, std::vector<CAcceleratorTarget*>>;
  using TableLoader = std::function<std::vector<AccelTableEntry>()>;

  // Adds the target to the list of every shortcut of table 1000 (twice
  // when registered twice). Nothing for an empty table.
  static void Register(CAcceleratorTarget* target);
  // The same with the entries the loader gives.
  static void Register(CAcceleratorTarget* target, const TableLoader& loader);
  // Appends the target to one shortcut's list, with its command.
  static void Register(const CAccelerator& accelerator, std::int32_t command,
                       CAcceleratorTarget* target);
  // Removes the first occurrence of the target from that shortcut's list.
  static void Unregister(const CAccelerator& accelerator, CAcceleratorTarget* target);
  // Removes every occurrence of the target from every list.
  static void UnregisterAll(CAcceleratorTarget* target);

  // Offers the shortcut's command to its targets; true when one took it.
  static bool Dispatch(const CAccelerator& accelerator);
  // The same for a key code and modifier bits (only Shift, Ctrl and Alt
  // count).
  static bool Dispatch(std::int32_t key, std::int32_t modifiers);
  // The same for the accelerator of a key handler's input record.
  static bool Dispatch(const CInputEvent& event);

  // The command of a shortcut, or 0 when no target ever registered it.
  static std::int32_t CommandOf(const CAccelerator& accelerator);
  // How many times the target is in the shortcut's list.
  static int CountOf(const CAccelerator& accelerator, const CAcceleratorTarget* target);

 private:
  static CommandTable& Commands();
  static TargetTable& Targets();
};

}  // namespace LM
