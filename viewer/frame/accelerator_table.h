#pragma once
// Accelerator table 1000 of the viewer library, kept as data in the library
// itself (there are no module resources here), the conversion of a table
// entry to a shortcut, and the mapping from Qt key events to the
// virtual-key codes and modifier bits the tables use.

#include <cstdint>
#include <vector>

#include <QKeyEvent>

#include "viewer/view/accelerator.h"

namespace LM {

// One entry as a table stores it: fVirt flags, virtual-key code, command.
struct AccelTableEntry {
  std::uint8_t fVirt = 0;
  std::uint16_t key = 0;
  std::uint16_t cmd = 0;
};

constexpr std::uint8_t kFVirtKey = 0x01;
constexpr std::uint8_t kFNoInvert = 0x02;
constexpr std::uint8_t kFShift = 0x04;
constexpr std::uint8_t kFControl = 0x08;
constexpr std::uint8_t kFAlt = 0x10;

constexpr int kViewerAcceleratorTable = 1000;

// The viewer's commands of table 1000.
enum AcceleratorCommand : std::int32_t {
  kCmdOpen = 1,
  kCmdSaveAs = 2,
  kCmdPrint = 3,
  kCmdScreenCapture = 4,
  kCmdImageInfo = 5,
  kCmdEnter = 6,
  kCmdDelete = 7,
  kCmdCopy = 8,
  kCmdF5 = 9,
};

// The entries of table `id` in table order; empty for a table the library
// does not hold.
std::vector<AccelTableEntry> LoadAcceleratorTable(int id);

// fVirt's Shift, Ctrl and Alt become modifier bits; the other flags go.
CAccelerator AcceleratorFromEntry(const AccelTableEntry& entry);

// Qt's modifier state as modifier bits (Shift, Ctrl, Alt).
std::int32_t ModifierBitsFromQt(Qt::KeyboardModifiers modifiers);

// The virtual-key code of the event's key, 0 for keys without one.
std::uint32_t VirtualKeyFromEvent(const QKeyEvent& event);

// The shortcut a key press stands for: its virtual-key code and the Shift,
// Ctrl and Alt state at the time of the event.
CAccelerator AcceleratorFromKeyEvent(const QKeyEvent& event);

}  // namespace LM
