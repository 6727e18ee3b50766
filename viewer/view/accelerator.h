#pragma once
// A shortcut: a virtual-key code with the modifier bits the accelerator
// tables speak in (2 Shift, 4 Ctrl, 8 Alt; 1 Caps Lock never takes part in a
// table shortcut). Ordered by key, then modifiers, both as signed numbers.

#include <cstdint>

namespace LM {

class CAccelerator {
 public:
  static constexpr std::int32_t kCapsLock = 1;
  static constexpr std::int32_t kShift = 2;
  static constexpr std::int32_t kCtrl = 4;
  static constexpr std::int32_t kAlt = 8;

  CAccelerator() = default;
  CAccelerator(std::int32_t key, std::int32_t modifiers) : key_(key), modifiers_(modifiers) {}
  virtual ~CAccelerator() = default;
  CAccelerator(const CAccelerator&) = default;
  CAccelerator& operator=(const CAccelerator&) = default;

  std::int32_t GetKey() const { return key_; }
  std::int32_t GetModifiers() const { return modifiers_; }

  friend bool operator==(const CAccelerator& a, const CAccelerator& b) {
    return a.key_ == b.key_ && a.modifiers_ == b.modifiers_;
  }
  friend bool operator<(const CAccelerator& a, const CAccelerator& b) {
    return a.key_ != b.key_ ? a.key_ < b.key_ : a.modifiers_ < b.modifiers_;
  }

 private:
  std::int32_t key_ = 0;
  std::int32_t modifiers_ = 0;
};

// A window that takes shortcut commands.
class CAcceleratorTarget {
 public:
  virtual ~CAcceleratorTarget() = default;
  // True when the target ran the command; the manager then stops asking.
  virtual bool OnAccelerator(std::int32_t command) = 0;
};

}  // namespace LM
