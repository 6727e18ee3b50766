/*
 * Checks the shell's class table against kRows, a fixed copy of every expected tag, object kind
 * and base class name, row by row and in order. Rows that have a factory maker are also registered
 * in a test application and created by tag, and each object must report its own tag, kind and
 * base. Further tests pin the registration rules: the first factory for a repeated tag wins, rows
 * without a maker are skipped, the image canvas tag makes SImgCanvas, and registration declares
 * the footer event.
 */
#include "app/class_registrations.h"

#include <gtest/gtest.h>

#include <string>

#include "dui/s_img_canvas.h"
#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/s_window.h"
#include "platform/soui/tests/test_app.h"

namespace LM {
namespace {

// One expected row: the tag, its SOUI object kind (window or skin) and the name of the base class
// it must report.
struct Expected {
  const wchar_t* tag;
  int kind;
  const wchar_t* base;
};

// The viewer's layouts depend on these tags exactly, capitals included, and
// on this order.
const Expected kRows[] = {
    {L"radioex", SOUI::Window, L"radio2"},         {L"radio2", SOUI::Window, L"radio"},
    {L"iconbtn", SOUI::Window, L"imgbtn"},         {L"checkbox2", SOUI::Window, L"check"},
    {L"tileviewex", SOUI::Window, L"panel"},       {L"propgrid", SOUI::Window, L"listbox"},
    {L"AniWindow", SOUI::Window, L"window"},       {L"userbtn", SOUI::Window, L"iconbtn"},
    {L"iconbar", SOUI::Window, L"window"},         {L"imgcanvas", SOUI::Window, L"window"},
    {L"rectreectrl", SOUI::Window, L"treectrl"},   {L"imageMask", SOUI::Window, L"img"},
    {L"userface", SOUI::Window, L"window"},        {L"textcustombutton", SOUI::Window, L"imgbtn"},
    {L"desktoprect", SOUI::Window, L"window"},     {L"listboxex", SOUI::Window, L"listbox"},
    {L"comboboxex", SOUI::Window, L"comboboxbase"}, {L"thumbimg", SOUI::Window, L"img"},
    {L"gridview", SOUI::Window, L"thumbimg"},      {L"paintbar", SOUI::Window, L"window"},
    {L"GdiplushText", SOUI::Window, L"text"},      {L"HollowfontText", SOUI::Window, L"text"},
    {L"timepicker", SOUI::Window, L"window"},      {L"extimgbtn", SOUI::Window, L"imgbtn"},
    {L"animextimgbtn", SOUI::Window, L"extimgbtn"}, {L"autodropbutton", SOUI::Window, L"imgbtn"},
    {L"imgcanvas", SOUI::Window, L"window"},       {L"toolbox", SOUI::Window, L"imgbtn"},
    {L"aerialview", SOUI::Window, L"window"},      {L"textex", SOUI::Window, L"text"},
    {L"reddotbar", SOUI::Window, L"window"},       {L"reddotbarRadio", SOUI::Window, L"radio"},
    {L"pictoolbarwnd", SOUI::Window, L"window"},   {L"gif", SOUI::Skin, L"skinani"},
    {L"apng", SOUI::Skin, L"skinani"},             {L"sysiconlist", SOUI::Skin, L"skinobjbase"},
    {L"resetstate", SOUI::Skin, L"imglist"},       {L"pathskin", SOUI::Skin, L"imglist"},
};

// Keeps only the low byte of each wide character, which is enough for the ASCII tags used in trace
// messages.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST(ClassRegistrations, TableListsEveryTagInOrderAndFactoriesAgreeWithIt) {
  const std::vector<ShellClassRow>& table = ShellClassTable();
  ASSERT_EQ(table.size(), std::size(kRows));
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1) + " " + Narrow(kRows[i].tag));
    EXPECT_EQ(std::wstring(table[i].tag), kRows[i].tag);
    EXPECT_EQ(table[i].kind, kRows[i].kind);
    EXPECT_EQ(std::wstring(table[i].baseClass), kRows[i].base);
    // A row without a maker is checked only for its text, and no factory is built for it.
    if (!table[i].make) continue;
    auto factory = table[i].make();
    // The built factory must agree with the table's own tag, kind and base.
    EXPECT_EQ(factory->GetObjectInfo(), (SOUI::SObjectInfo{kRows[i].tag, kRows[i].kind}));
    EXPECT_EQ(factory->BaseClassName(), kRows[i].base);
  }
}

TEST(ClassRegistrations, RegisteredTagsCreateTheirClassesWhichKnowTheirBases) {
  auto app = soui_test::MakeApp();
  // Registration also sets the menu border skin, which is checked before the hook is removed.
  RegisterShellClasses(app.get());
  EXPECT_EQ(SOUI::CMenuWndHook::GetBorderSkin(), kMenuBorderSkin);
  SOUI::CMenuWndHook::UnInstallHook();

  // Counts the rows that have a maker. The expected 38 equals the number of rows in kRows, so
  // every row, both imgcanvas rows included, must have one.
  int available = 0;
  for (const ShellClassRow& row : ShellClassTable()) {
    if (!row.make) continue;
    ++available;
    SCOPED_TRACE(Narrow(row.tag));
    SOUI::SObjectInfo info{row.tag, row.kind};
    ASSERT_TRUE(app->HasFactory(info));
    std::unique_ptr<SOUI::SObject> object(app->CreateObject(info));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::wstring(object->GetObjectClass()), row.tag);
    EXPECT_EQ(object->GetObjectType(), row.kind);
    EXPECT_TRUE(object->IsClass(row.baseClass));
    EXPECT_TRUE(app->IsClassOf(info, row.baseClass));
  }
  // The toolkit extensions, the shell's own five, the package's first controls
  // the navigator control, the corner frame, tree and combo box, the
  // anti-aliased texts, both image canvases, the time picker, the thumbnail
  // and grid cell, the paint board, the tile view and the two red-dot badge
  // controls.
  EXPECT_EQ(available, 38);
}

// Stand-ins for two classes sharing one tag, as "imgcanvas" does.
class FirstCanvas : public SOUI::SWindow {
  SOUI_CLASS_NAME(FirstCanvas, SOUI::SWindow, L"imgcanvas")
};
class SecondCanvas : public SOUI::SWindow {
  SOUI_CLASS_NAME(SecondCanvas, SOUI::SWindow, L"imgcanvas")
};

TEST(ClassRegistrations, FirstRegistrationOfATagWins) {
  auto app = soui_test::MakeApp();
  // Three rows: a tag given twice with different classes, and a row without a maker.
  const std::vector<ShellClassRow> rows = {
      {L"imgcanvas", SOUI::Window, L"window", &MakeObjectFactory<FirstCanvas>},
      {L"imgcanvas", SOUI::Window, L"window", &MakeObjectFactory<SecondCanvas>},
      {L"waiting", SOUI::Window, L"window", nullptr},
  };
  // Only one of the three registers: the second imgcanvas is ignored as a duplicate, and "waiting"
  // has no maker.
  EXPECT_EQ(RegisterClassTable(app.get(), rows), 1);
  std::unique_ptr<SOUI::SWindow> canvas(app->CreateWindowByName(L"imgcanvas"));
  // The object made for the tag is of the first row's class.
  EXPECT_NE(dynamic_cast<FirstCanvas*>(canvas.get()), nullptr);
}

TEST(ClassRegistrations, ImageCanvasTagMakesTheCanvasNotTheHost) {
  auto app = soui_test::MakeApp();
  // The shell table holds two imgcanvas rows, and whichever one registers first, the tag must
  // create SImgCanvas.
  RegisterClassTable(app.get(), ShellClassTable());
  std::unique_ptr<SOUI::SWindow> canvas(app->CreateWindowByName(L"imgcanvas"));
  EXPECT_NE(dynamic_cast<SOUI::SImgCanvas*>(canvas.get()), nullptr);
}

TEST(ClassRegistrations, FooterEventIsDeclaredBeforeAnyWindow) {
  auto app = soui_test::MakeApp();
  // The notify center exists before RegisterShellClasses runs, so the footer event is present on
  // it afterwards, before any window is created.
  SOUI::SNotifyCenter center;
  RegisterShellClasses(app.get());
  SOUI::CMenuWndHook::UnInstallHook();
  EXPECT_TRUE(center.isEventPresent(kFootbarExtBtnEventId));
}

}  // namespace
}  // namespace LM
