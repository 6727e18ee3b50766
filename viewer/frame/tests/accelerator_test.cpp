/*
 * Tests the process-wide accelerator manager: the viewer's table becoming key-and-modifier
 * shortcuts with commands, entry flags and Qt key events turning into modifier bits, and a key
 * press reaching the registered targets. RecordingTarget stands in for a window: it logs each
 * command it is offered and claims only those in its list. The tests show that Dispatch offers a
 * shortcut's command to targets in registration order, stops at the first one that claims it, and
 * returns whether any did. Each test registers only what it needs.
 */
#include <vector>

#include <QKeyEvent>
#include <gtest/gtest.h>

#include "viewer/frame/accelerator_manager.h"
#include "viewer/frame/accelerator_table.h"
#include "platform/win/ui/window_messages.h"

namespace LM {
namespace {

// Records what it was offered and takes the commands it was told to.
class RecordingTarget : public CAcceleratorTarget {
 public:
  explicit RecordingTarget(std::vector<std::int32_t> handled) : handled_(std::move(handled)) {}
  // Logs the command before looking it up, so `offered` also shows commands the target then turned
  // down.
  bool OnAccelerator(std::int32_t command) override {
    offered.push_back(command);
    for (std::int32_t c : handled_)
      if (c == command) return true;
    return false;
  }
  std::vector<std::int32_t> offered;

 private:
  std::vector<std::int32_t> handled_;
};

// The manager is process-wide: every test leaves it as it found it.
class AcceleratorTest : public ::testing::Test {
 protected:
  // Both calls are needed because most tests register both targets; a test that registers only
  // main_ still clears view_ harmlessly.
  void TearDown() override {
    CAcceleratorManager::UnregisterAll(&main_);
    CAcceleratorManager::UnregisterAll(&view_);
  }
  // The main window registers first and takes the commands it runs; the
  // view offers the same commands.
  RecordingTarget main_{{1, 2, 3, 4, 5, 7, 8}};
  // Commands 6 (Enter) and 9 (F5) are left out of both lists, so those keys stay unhandled
  // everywhere.
  RecordingTarget view_{{1, 2, 3, 4, 5, 7, 8}};
};

TEST_F(AcceleratorTest, TableEntriesBecomeShortcutsWithTheirCommands) {
  CAcceleratorManager::Register(&main_);
  struct Case {
    // Modifier bits as the next test derives them: 2 Shift, 4 Ctrl, 8 Alt; so {0x41, 12, 4} is
    // Ctrl+Alt+A running command 4.
    std::int32_t key, modifiers, command;
  } cases[] = {{0x4F, 4, 1}, {0x53, 4, 2}, {0x50, 4, 3}, {0x41, 12, 4}, {0x4C, 4, 5},
               {0x0D, 0, 6}, {0x2E, 0, 7}, {0x43, 4, 8}, {0x74, 0, 9}};
  // The table must hold exactly these nine entries, so an entry added without a row here fails the
  // test.
  EXPECT_EQ(LoadAcceleratorTable(kViewerAcceleratorTable).size(), std::size(cases));
  for (const Case& c : cases) {
    CAccelerator accelerator(c.key, c.modifiers);
    EXPECT_EQ(CAcceleratorManager::CommandOf(accelerator), c.command) << c.key;
    // main_ was registered once, so each shortcut holds exactly one registration for it.
    EXPECT_EQ(CAcceleratorManager::CountOf(accelerator, &main_), 1) << c.key;
  }
}

TEST_F(AcceleratorTest, EntryFlagsGiveModifierBits) {
  // kFVirtKey contributes no bit: Shift alone gives 2, and adding Control gives 2 + 4 = 6.
  EXPECT_EQ(AcceleratorFromEntry({kFVirtKey | kFShift, 0x41, 1}).GetModifiers(), 2);
  EXPECT_EQ(AcceleratorFromEntry({kFVirtKey | kFShift | kFControl, 0x41, 1}).GetModifiers(), 6);
  // kFNoInvert adds nothing either: Control 4 + Alt 8 = 12.
  EXPECT_EQ(AcceleratorFromEntry({kFVirtKey | kFNoInvert | kFControl | kFAlt, 0x41, 1})
                .GetModifiers(),
            12);
  // Ordering compares the key first: 0x41 sorts before 0x42 even with more modifiers. Only on an
  // equal key do the modifier bits decide.
  EXPECT_TRUE(CAccelerator(0x41, 12) < CAccelerator(0x42, 0));
  EXPECT_TRUE(CAccelerator(0x41, 4) < CAccelerator(0x41, 12));
}

// Both windows offer Delete; the press deletes one file, not two.
TEST_F(AcceleratorTest, OneKeyPressRunsItsCommandOnce) {
  CAcceleratorManager::Register(&main_);
  CAcceleratorManager::Register(&view_);
  EXPECT_TRUE(CAcceleratorManager::Dispatch(0x2E, 0));
  EXPECT_TRUE(CAcceleratorManager::Dispatch(0x4F, CAccelerator::kCtrl));
  // Delete (7) and then Ctrl+O (1), each claimed by main_, which registered first; so view_ is
  // never reached.
  EXPECT_EQ(main_.offered, (std::vector<std::int32_t>{7, 1}));
  EXPECT_TRUE(view_.offered.empty());
}

TEST_F(AcceleratorTest, EnterAndF5ReachEveryTargetUnhandled) {
  CAcceleratorManager::Register(&main_);
  CAcceleratorManager::Register(&view_);
  // Both keys are in the table, yet neither target claims them, so Dispatch reports false after
  // offering each to every target.
  EXPECT_FALSE(CAcceleratorManager::Dispatch(0x0D, 0));
  EXPECT_FALSE(CAcceleratorManager::Dispatch(0x74, 0));
  EXPECT_EQ(main_.offered, (std::vector<std::int32_t>{6, 9}));
  EXPECT_EQ(view_.offered, (std::vector<std::int32_t>{6, 9}));
}

TEST_F(AcceleratorTest, ShortcutsOutsideTheTableReachNobody) {
  CAcceleratorManager::Register(&main_);
  // Ctrl+Shift+O and key 0x25 have no table entry, so no target is offered anything. The Caps Lock
  // dispatch below then offers 7 to main_ after this check has passed.
  EXPECT_FALSE(CAcceleratorManager::Dispatch(0x4F, CAccelerator::kCtrl | CAccelerator::kShift));
  EXPECT_FALSE(CAcceleratorManager::Dispatch(0x25, 0));
  EXPECT_TRUE(main_.offered.empty());
  // Caps Lock does not take part.
  EXPECT_TRUE(CAcceleratorManager::Dispatch(0x2E, CAccelerator::kCapsLock));
}

// What the key handlers hand over: the record of the key-down message.
TEST_F(AcceleratorTest, KeyDownRecordsDispatchTheirShortcut) {
  CAcceleratorManager::Register(&main_);
  // The record's last argument carries the modifiers. Caps Lock is dropped, so this is plain
  // Ctrl+O and main_ claims command 1.
  EXPECT_TRUE(CAcceleratorManager::Dispatch(
      CInputEvent(nullptr, WM_KEYDOWN, 0x4F, 0, CAccelerator::kCtrl | CAccelerator::kCapsLock)));
  // Shift makes it a shortcut outside the table, so this record adds nothing to `offered`.
  EXPECT_FALSE(CAcceleratorManager::Dispatch(
      CInputEvent(nullptr, WM_KEYDOWN, 0x4F, 0, CAccelerator::kCtrl | CAccelerator::kShift)));
  EXPECT_FALSE(CAcceleratorManager::Dispatch(CInputEvent(nullptr, WM_KEYDOWN, 0x74, 0, 0)));
  EXPECT_EQ(main_.offered, (std::vector<std::int32_t>{1, 9}));
}

TEST_F(AcceleratorTest, RegistrationsCountAndLeave) {
  CAcceleratorManager::Register(&main_);
  // A second Register adds each table entry again instead of being ignored as a duplicate.
  CAcceleratorManager::Register(&main_);
  CAccelerator del(0x2E, 0);
  EXPECT_EQ(CAcceleratorManager::CountOf(del, &main_), 2);
  // Unregister removes one registration of one shortcut; UnregisterAll then removes every
  // remaining one for the target.
  CAcceleratorManager::Unregister(del, &main_);
  EXPECT_EQ(CAcceleratorManager::CountOf(del, &main_), 1);
  CAcceleratorManager::UnregisterAll(&main_);
  EXPECT_EQ(CAcceleratorManager::CountOf(del, &main_), 0);
  EXPECT_FALSE(CAcceleratorManager::Dispatch(del));
  EXPECT_TRUE(main_.offered.empty());

  // An empty table adds nothing.
  CAcceleratorManager::Register(&view_, [] { return std::vector<AccelTableEntry>{}; });
  // Register takes a callable that yields the entries, so the empty result leaves view_ with no
  // shortcut at all.
  EXPECT_EQ(CAcceleratorManager::CountOf(del, &view_), 0);
}

// A target that leaves while another handles the command is not asked.
TEST_F(AcceleratorTest, TargetRemovedDuringDispatchIsNotCalled) {
  struct Leaver : CAcceleratorTarget {
    CAcceleratorTarget* other = nullptr;
    bool OnAccelerator(std::int32_t) override {
      // Runs while Dispatch is still walking its targets, taking view_ out before its turn comes.
      CAcceleratorManager::UnregisterAll(other);
      return false;
    }
  } leaver;
  leaver.other = &view_;
  CAcceleratorManager::Register(&leaver);
  CAcceleratorManager::Register(&view_);
  EXPECT_FALSE(CAcceleratorManager::Dispatch(0x2E, 0));
  EXPECT_TRUE(view_.offered.empty());
  // The leaver is a local that TearDown does not know about. Without this call the shared manager
  // would keep a pointer to it after the test returns.
  CAcceleratorManager::UnregisterAll(&leaver);
}

TEST(AcceleratorKeysTest, QtKeyEventsMapToTableCodes) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    // vk is the table's key code and bits the modifier bits it expects, as in the table test.
    std::int32_t vk, bits;
  } cases[] = {
      {Qt::Key_O, Qt::ControlModifier, 0x4F, 4},
      {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, 0x41, 12},
      {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, 0x4F, 6},
      {Qt::Key_F5, Qt::NoModifier, 0x74, 0},
      {Qt::Key_Delete, Qt::NoModifier, 0x2E, 0},
      {Qt::Key_Enter, Qt::KeypadModifier, 0x0D, 0},
      {Qt::Key_Return, Qt::NoModifier, 0x0D, 0},
  };
  for (const Case& c : cases) {
    QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    // Qt's keypad modifier adds no bit, so keypad Enter and Return both give key 0x0D with no
    // modifiers.
    CAccelerator accelerator = AcceleratorFromKeyEvent(event);
    EXPECT_EQ(accelerator.GetKey(), c.vk) << c.key;
    EXPECT_EQ(accelerator.GetModifiers(), c.bits) << c.key;
  }
}

}  // namespace
}  // namespace LM
