/*
 * Tests the menu wrapper that builds a Qt menu from XML. The fixture loads kMenu into an SMenu
 * once the application exists. Track queues a step on a zero-delay timer and then enters
 * TrackPopupMenu, whose loop runs that step while the popup is open. Steps either choose an item
 * with keyboard events or end the menu, and the returned command id, 0 on dismissal, is checked.
 * Items are found by the command id stored in each action's data. Other tests read item states,
 * attributes and pixels, and edit sub-menus at run time.
 */
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/soui/s_menu.h"
#include "platform/soui/tests/test_app.h"

namespace SOUI {
namespace {

// The top-level positions are 0 Open, 1 the disabled item, 2 the separator, 3 Loop and 4 More; the
// tests rely on 2 and 4. The menu-wide disabled colour is pure red, which the pixel checks count.
const char* kMenu = R"(
<menu colorTextDisable="#ff0000">
  <item id="101">Open</item>
  <item id="102" disable="1">Greyed out item</item>
  <sep/>
  <item id="103" check="1">Loop</item>
  <item text="More">
    <item id="201">Inner</item>
    <item id="202">Second</item>
  </item>
</menu>)";

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    ASSERT_TRUE(doc_.load_string(kMenu));
    menuHolder_ = std::make_unique<SMenu>();
    ASSERT_TRUE(menuHolder_->LoadMenu(doc_.document_element()));
  }
  // Runs `step` once the menu is up, then tracks it.
  UINT Track(std::function<void()> step) {
    // The step has to be queued, not run: TrackPopupMenu does not return until the menu closes,
    // and the timer fires inside its loop.
    QTimer::singleShot(0, [step] { step(); });
    return menuHolder_->TrackPopupMenu(TPM_RETURNCMD, 10, 10, nullptr);
  }
  // Picks the item with the keyboard, as a user would: Qt closes a menu and
  // reports the item only for a real activation.
  static void Choose(QMenu* menu, QAction* action) {
    menu->setActiveAction(action);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &press);
  }
  void ChooseInSub(int position, UINT id) {
    QMenu* top = menuHolder_->GetQMenu();
    // position is the index, in the top menu's action list, of the item that owns the sub-menu.
    QAction* more = top->actions()[position];
    top->setActiveAction(more);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(top, &right);
    // The right arrow opens the active item's sub-menu. The choice is queued again so that it runs
    // after the sub-menu is showing.
    QTimer::singleShot(0, [this, more, id] { Choose(more->menu(), ActionOf(id)); });
  }
  QAction* ActionOf(UINT id) {
    for (QAction* a : menuHolder_->GetQMenu()->actions()) {
      // A top-level action that owns a sub-menu never matches itself; its children are searched
      // instead, so ids inside More resolve to the inner actions. Only one level of nesting is
      // searched, and null is returned when no action has the id.
      if (a->data().toUInt() == id && !a->menu()) return a;
      if (a->menu())
        for (QAction* inner : a->menu()->actions())
          if (inner->data().toUInt() == id) return inner;
    }
    return nullptr;
  }

  std::unique_ptr<SApplication> app_;
  pugi::xml_document doc_;
  std::unique_ptr<SMenu> menuHolder_;  // made once the Qt application exists
};

TEST_F(MenuTest, ChosenIdComesBackAndDismissGivesZero) {
  // Position 4 is More, the sub-menu that holds 201.
  EXPECT_EQ(Track([this] { Choose(menuHolder_->GetQMenu(), ActionOf(101)); }), 101u);
  EXPECT_EQ(Track([this] { ChooseInSub(4, 201); }), 201u) << "from the sub-menu";
  // EndMenu closes the popup without a choice, so tracking returns 0.
  EXPECT_EQ(Track([] { SMenu::EndMenu(); }), 0u);
}

TEST_F(MenuTest, StatesAndDisabledColour) {
  EXPECT_EQ(menuHolder_->GetMenuState(102, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(menuHolder_->GetMenuState(103, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(menuHolder_->GetMenuState(2, MF_BYPOSITION), MF_SEPARATOR);
  // Unchecking clears 103's state to 0, and an id that is in no item makes EnableMenuItem fail.
  EXPECT_TRUE(menuHolder_->CheckMenuItem(103, MF_UNCHECKED));
  EXPECT_EQ(menuHolder_->GetMenuState(103, MF_BYCOMMAND), 0u);
  EXPECT_FALSE(menuHolder_->EnableMenuItem(999, MF_GRAYED));

  // The disabled item is drawn in the menu's disabled colour; the others not.
  int redInDisabled = -1, redInOpen = -1;
  UINT chosen = Track([&] {
    QMenu* menu = menuHolder_->GetQMenu();
    QImage shot = menu->grab().toImage();
    // Counts strongly red pixels in the item's row of a grab of the open menu. Requiring red above
    // 200 with green and blue below 80 matches the #ff0000 disabled colour while still counting
    // anti-aliased glyph pixels.
    auto reds = [&](QAction* action) {
      QRect row = menu->actionGeometry(action);
      int count = 0;
      for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
          QColor c = shot.pixelColor(x, y);
          if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++count;
        }
      return count;
    };
    redInDisabled = reds(ActionOf(102));
    redInOpen = reds(ActionOf(101));
    SMenu::EndMenu();
  });
  // The step ended the menu, so nothing was chosen.
  EXPECT_EQ(chosen, 0u);
  EXPECT_GT(redInDisabled, 0);
  EXPECT_EQ(redInOpen, 0);
}

// Counts the pixels of an item's row that are near the colour.
int CountNear(QMenu* menu, QAction* action, QColor colour) {
  // Each channel must be within 40 of the target, so for (0,255,0) a pixel like (30,230,20) from a
  // smoothed edge still counts.
  const QImage shot = menu->grab().toImage();
  const QRect row = menu->actionGeometry(action);
  int count = 0;
  for (int y = row.top(); y <= row.bottom(); ++y)
    for (int x = row.left(); x <= row.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40)
        ++count;
    }
  return count;
}

TEST_F(MenuTest, ItemAttributesByIdAndTheItemsOwnDisabledColour) {
  // Attributes are addressed by command id. An unknown id or attribute name returns false, and the
  // getter returns the value as it was set.
  EXPECT_TRUE(menuHolder_->SetItemAttribute(101, L"enable", L"0"));
  EXPECT_TRUE(menuHolder_->SetItemAttribute(101, L"colorTextDisable", L"#00ff00"));
  EXPECT_TRUE(menuHolder_->SetItemAttribute(201, L"check", L"1"));  // in the sub-menu
  EXPECT_FALSE(menuHolder_->SetItemAttribute(999, L"enable", L"1"));
  EXPECT_FALSE(menuHolder_->SetItemAttribute(101, L"bogus", L"1"));
  EXPECT_EQ(menuHolder_->GetItemAttribute(101, L"enable"), L"0");
  EXPECT_EQ(menuHolder_->GetItemAttribute(101, L"colorTextDisable"), L"#00ff00");
  EXPECT_EQ(menuHolder_->GetItemAttribute(201, L"check"), L"1");

  int green101 = -1, green102 = -1, red101 = -1;
  Track([&] {
    QMenu* menu = menuHolder_->GetQMenu();
    // 101 is now disabled with its own green; 102 keeps the menu's red, so no green should appear
    // in its row.
    green101 = CountNear(menu, ActionOf(101), QColor(0, 255, 0));
    red101 = CountNear(menu, ActionOf(101), QColor(255, 0, 0));
    green102 = CountNear(menu, ActionOf(102), QColor(0, 255, 0));
    SMenu::EndMenu();
  });
  EXPECT_GT(green101, 0);
  EXPECT_EQ(red101, 0) << "the item's colour wins over the menu's";
  EXPECT_EQ(green102, 0);
  // Re-enabling clears the greyed state back to 0.
  EXPECT_TRUE(menuHolder_->SetItemAttribute(101, L"enable", L"1"));
  EXPECT_EQ(menuHolder_->GetMenuState(101, MF_BYCOMMAND), 0u);
}

TEST_F(MenuTest, RunTimeSubMenuOfAPlainItemShowsNamesAsTheyAre) {
  // The first call gives plain item 101 a sub-menu; later calls return the same one, and an
  // unknown id gives null.
  SMenu* sub = menuHolder_->ItemSubMenu(101);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(menuHolder_->ItemSubMenu(101), sub) << "made once";
  // Plain items keep their text verbatim, with no markup handling and no @string lookup, as the
  // GetMenuString checks show.
  EXPECT_TRUE(sub->AppendPlainItem(1010, L"A<B&C"));
  EXPECT_TRUE(sub->AppendPlainItem(1011, L"@string/IDS_X"));
  EXPECT_EQ(menuHolder_->GetMenuString(1010, MF_BYCOMMAND), L"A<B&C");
  EXPECT_EQ(menuHolder_->GetMenuString(1011, MF_BYCOMMAND), L"@string/IDS_X");
  EXPECT_EQ(menuHolder_->GetQMenu()->actions()[0]->menu()->actions()[0]->text(),
            QStringLiteral("A<B&&C"))
      << "the ampersand is shown, not taken as a shortcut mark";
  // Owning a sub-menu makes 101 report MF_POPUP.
  EXPECT_EQ(menuHolder_->GetMenuState(101, MF_BYCOMMAND), MF_POPUP);
  EXPECT_EQ(Track([this] { ChooseInSub(0, 1011); }), 1011u);

  // After the clear, 1010 is in no item, so GetMenuState returns (UINT)-1.
  sub->RemoveAllItems();
  EXPECT_EQ(sub->GetMenuItemCount(), 0);
  EXPECT_EQ(menuHolder_->GetMenuState(1010, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(menuHolder_->ItemSubMenu(999), nullptr);
}

TEST_F(MenuTest, PickerStandsInForThePopup) {
  int seen = 0;
  // The picker takes the popup's place: TrackPopupMenu calls it and returns its value without
  // showing anything. It sees 5 top-level items, the separator included. An empty function brings
  // back the real popup.
  SMenu::SetPickerForTesting([&](SMenu& menu) {
    seen = menu.GetMenuItemCount();
    return 103u;
  });
  EXPECT_EQ(menuHolder_->TrackPopupMenu(TPM_RETURNCMD, 0, 0, nullptr), 103u);
  SMenu::SetPickerForTesting({});
  EXPECT_EQ(seen, 5);
  EXPECT_EQ(Track([] { SMenu::EndMenu(); }), 0u) << "the real popup again";
}

TEST_F(MenuTest, SubMenuItemsReplaceAtRunTime) {
  // GetSubMenu takes a position; 4 is More with its two items.
  SMenu* sub = menuHolder_->GetSubMenu(4);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetMenuItemCount(), 2);
  // Deleting position 0 removes Inner and appending puts 203 at position 1, after Second, so the
  // count stays at 2.
  EXPECT_TRUE(sub->DeleteMenu(0, MF_BYPOSITION));
  EXPECT_TRUE(sub->AppendMenu(MF_STRING, 203, L"Fresh"));
  EXPECT_EQ(sub->GetMenuItemCount(), 2);
  EXPECT_EQ(sub->GetMenuItemID(1), 203u);
  // By id through the top menu, inside the sub-menu.
  EXPECT_TRUE(menuHolder_->ModifyMenuString(202, MF_BYCOMMAND, L"Renamed"));
  EXPECT_EQ(sub->GetMenuString(0, MF_BYPOSITION), L"Renamed");
  EXPECT_EQ(Track([this] { ChooseInSub(4, 203); }), 203u);

  SMenu extra;
  extra.AppendMenu(MF_STRING, 301, L"Moved");
  // With MF_POPUP the id argument carries the address of the SMenu to attach. It lands at position
  // 5, after More, and its items are reached through GetSubMenu(5).
  EXPECT_TRUE(menuHolder_->AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(&extra), L"Extra"));
  EXPECT_EQ(menuHolder_->GetMenuState(5, MF_BYPOSITION), MF_POPUP);
  EXPECT_EQ(menuHolder_->GetSubMenu(5)->GetMenuItemID(0), 301u);
}

}  // namespace
}  // namespace SOUI
