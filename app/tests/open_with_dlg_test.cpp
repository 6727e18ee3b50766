/*
 * Drives the modal "Open with" chooser from inside its own event loop. WhenShown queues a task
 * that polls the top-level widgets until the chooser's host window is visible, then acts on its
 * controls. Meanwhile ChooseApplicationModal blocks the test body and returns the desktop id of
 * the picked entry, or an empty string. Before each test the fixture loads the English "viewer" UI
 * package, and it supplies two apps for the type and one other app.
 */
#include "app/open_with_dlg.h"

#include <functional>

#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/soui/s_host_widget.h"
#include "platform/soui/s_list_box.h"
#include "common/tests/ui_package_env.h"

namespace LM {
namespace {

using win::shell::AppEntry;

// Walks the visible top-level SHostWidget windows and casts each hosted window; the result is
// nullptr while no chooser is shown.
COpenWithDlg* RunningDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* host = dynamic_cast<SOUI::SHostWidget*>(widget);
    if (host && widget->isVisible())
      if (auto* dialog = dynamic_cast<COpenWithDlg*>(host->host())) return dialog;
  }
  return nullptr;
}

// Runs `act` on the chooser once it shows; ends it after a bound otherwise.
void WhenShown(std::function<void(COpenWithDlg*)> act) {
  // With a zero delay, the timer fires once the modal loop started by ChooseApplicationModal
  // processes events, so the polling runs inside that loop. If 10 seconds pass with no dialog, act
  // is skipped.
  QTimer::singleShot(0, [act] {
    QDeadlineTimer deadline(10000);
    COpenWithDlg* dialog = nullptr;
    while ((dialog = RunningDialog()) == nullptr && !deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (dialog) act(dialog);
  });
}

void Click(SOUI::SWindow* control) {
  ASSERT_NE(control, nullptr);
  // A failed ASSERT here returns only from Click, not from the test.
  QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

class OpenWithDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_test::UseLanguage("English"));
    app_ = ui_test::MakePackageApp("viewer");
    ASSERT_NE(app_, nullptr);
  }
  std::unique_ptr<SOUI::SApplication> app_;
  const std::vector<AppEntry> for_type_{{"viewer-a.desktop", "Viewer A"}, {"editor-b.desktop", "Editor B"}};
  const std::vector<AppEntry> others_{{"other-c.desktop", "Other C"}};
};

TEST_F(OpenWithDlgTest, ListsTheTypeFirstAndReturnsThePick) {
  std::vector<std::wstring> shown;
  WhenShown([&](COpenWithDlg* dialog) {
    auto* list = dialog->FindChildByName2<SOUI::SListBox>(L"lst_apps");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < list->GetCount(); ++i) shown.push_back(list->GetText(i));
    // Index 2 is the first of others_, because the list shows the type's apps first, as the
    // expected list below confirms.
    list->SetCurSel(2);
    Click(dialog->FindChildByName(L"btn_ok"));
  });
  EXPECT_EQ(ChooseApplicationModal(nullptr, for_type_, others_), "other-c.desktop");
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"Viewer A", L"Editor B", L"Other C"}));
}

TEST_F(OpenWithDlgTest, CancelOrNothingSelectedChoosesNothing) {
  WhenShown([](COpenWithDlg* dialog) { Click(dialog->FindChildByName(L"btn_cancel")); });
  EXPECT_EQ(ChooseApplicationModal(nullptr, for_type_, others_), "");

  // OK with an empty list keeps the dialog open; closing it then chooses nothing.
  WhenShown([](COpenWithDlg* dialog) {
    Click(dialog->FindChildByName(L"btn_ok"));
    EXPECT_EQ(RunningDialog(), dialog);
    Click(dialog->FindChildByName(L"btn_close"));
  });
  // Empty lists leave nothing to select, so OK has no pick to return.
  EXPECT_EQ(ChooseApplicationModal(nullptr, {}, {}), "");
}

}  // namespace
}  // namespace LM
