/*
 * Holds the viewer's only accelerator table as a constant array and turns a table entry or a Qt
 * key press into a CAccelerator made of a virtual-key code and Shift, Ctrl and Alt bits.
 * LoadAcceleratorTable hands out the entries. AcceleratorFromEntry and AcceleratorFromKeyEvent
 * build the same kind of value, so a key press can be matched against an entry.
 */
#include "viewer/frame/accelerator_table.h"

#include <iterator>

#include "platform/soui/virtual_keys.h"
#include "viewer/view/input_event.h"

namespace LM {
namespace {

// Every entry carries these two flags. AcceleratorFromEntry discards them and keeps only the
// Shift, Ctrl and Alt flags.
constexpr std::uint8_t kPlain = kFVirtKey | kFNoInvert;

constexpr AccelTableEntry kTable1000[] = {
    {kPlain | kFControl, 0x4F, kCmdOpen},
    {kPlain | kFControl, 0x53, kCmdSaveAs},
    {kPlain | kFControl, 0x50, kCmdPrint},
    {kPlain | kFControl | kFAlt, 0x41, kCmdScreenCapture},
    {kPlain | kFControl, 0x4C, kCmdImageInfo},
    {kPlain, 0x0D, kCmdEnter},
    {kPlain, 0x2E, kCmdDelete},
    {kPlain | kFControl, 0x43, kCmdCopy},
    {kPlain, 0x74, kCmdF5},
};

}  // namespace

std::vector<AccelTableEntry> LoadAcceleratorTable(int id) {
  // Any id other than kViewerAcceleratorTable yields an empty vector rather than an error.
  if (id != kViewerAcceleratorTable) return {};
  return {std::begin(kTable1000), std::end(kTable1000)};
}

CAccelerator AcceleratorFromEntry(const AccelTableEntry& entry) {
  std::int32_t modifiers = 0;
  if (entry.fVirt & kFShift) modifiers |= CAccelerator::kShift;
  if (entry.fVirt & kFControl) modifiers |= CAccelerator::kCtrl;
  if (entry.fVirt & kFAlt) modifiers |= CAccelerator::kAlt;
  return CAccelerator(entry.key, modifiers);
}

std::int32_t ModifierBitsFromQt(Qt::KeyboardModifiers modifiers) {
  return ModifierBitsOf(modifiers);
}

std::uint32_t VirtualKeyFromEvent(const QKeyEvent& event) {
  // Whether Qt marked the key as a keypad key is passed to the lookup along with the key.
  return SOUI::VirtualKeyFromQtKey(event.key(),
                                   (event.modifiers() & Qt::KeypadModifier) != 0);
}

CAccelerator AcceleratorFromKeyEvent(const QKeyEvent& event) {
  return CAccelerator(static_cast<std::int32_t>(VirtualKeyFromEvent(event)),
                      ModifierBitsFromQt(event.modifiers()));
}

}  // namespace LM
