/*
 * Builds the viewer's table of window and skin classes and registers it into the toolkit
 * application during start-up's class step. Each row holds a layout tag, a kind, the tag or class
 * it derives from, and a function that makes its factory. The table is built once and kept.
 * RegisterShellClasses is the entry point the start-up delegate calls. It also installs the menu
 * hook and declares the footer tool bar's event, and the delegate's exit step undoes both.
 */
#include "app/class_registrations.h"

#include "platform/soui/s_list_box_ex.h"
#include "platform/soui/s_path_image_skin.h"
#include "platform/soui/s_skin_reset_state.h"
#include "platform/soui/s_skin_system_icon_list.h"
#include "platform/soui/s_text_custom_button.h"
#include "dui/aerial_view.h"
#include "dui/c_img_canvas_ui.h"
#include "dui/grid_view.h"
#include "dui/reddot_bar.h"
#include "dui/reddot_bar_radio.h"
#include "dui/s_ani_window.h"
#include "dui/s_anim_external_img_btn.h"
#include "dui/s_auto_drop_button.h"
#include "dui/s_check_box2.h"
#include "dui/s_combo_box_ex.h"
#include "dui/s_desktop_rect.h"
#include "dui/s_external_img_btn.h"
#include "dui/s_gdiplush_text.h"
#include "dui/s_hollowfont_text.h"
#include "dui/s_icon_bar.h"
#include "dui/s_icon_button.h"
#include "dui/s_img_canvas.h"
#include "dui/s_paint_board.h"
#include "dui/s_radio_ex.h"
#include "dui/s_rec_tree_ctrl.h"
#include "dui/s_statics_ex.h"
#include "dui/s_thumb_image_wnd.h"
#include "dui/s_tile_view_ex.h"
#include "dui/s_time_picker_ctrl.h"
#include "dui/s_toolbox.h"
#include "dui/s_user_button.h"
#include "dui/toolbox_bar_window.h"
#include "dui/user_face_wnd.h"
#include "platform/soui/menu_wnd_hook.h"
#include "platform/soui/s_application.h"
#include "platform/soui/s_combo_base.h"
#include "platform/soui/s_image_mask_wnd.h"
#include "platform/soui/s_notify_center.h"
#include "platform/soui/s_property_grid.h"
#include "platform/soui/s_radio_box2.h"
#include "dui/s_skin_apng.h"
#include "platform/soui/s_skin_gif.h"
#include "platform/soui/s_static.h"
#include "platform/soui/s_tree_ctrl.h"

namespace LM {
namespace {

using SOUI::Skin;
using SOUI::Window;

// Each base class name is read once so rows can share it. A base can also be the literal tag of
// another row in this table, such as "radio2" for "radioex" or "thumbimg" for "gridview", so
// renaming a row's tag also changes what the rows naming it derive from.
std::vector<ShellClassRow> BuildTable() {
  const wchar_t* const radio = SOUI::SRadioBox::GetClassName();
  const wchar_t* const imageButton = SOUI::SImageButton::GetClassName();
  const wchar_t* const window = SOUI::SWindow::GetClassName();
  const wchar_t* const listBox = SOUI::SListBox::GetClassName();
  const wchar_t* const imageWnd = SOUI::SImageWnd::GetClassName();
  const wchar_t* const staticText = SOUI::SStatic::GetClassName();
  const wchar_t* const imageList = SOUI::SSkinImgList::GetClassName();
  return {
      {L"radioex", Window, L"radio2", &MakeObjectFactory<SOUI::SRadioEx>},
      {L"radio2", Window, radio, &MakeObjectFactory<SOUI::SRadioBox2>},
      {L"iconbtn", Window, imageButton, &MakeObjectFactory<SOUI::SIconButton>},
      {L"checkbox2", Window, SOUI::SCheckBox::GetClassName(),
       &MakeObjectFactory<SOUI::SCheckBox2>},
      {L"tileviewex", Window, SOUI::SPanel::GetClassName(),
       &MakeObjectFactory<SOUI::STileViewEx>},
      {L"propgrid", Window, listBox, &MakeObjectFactory<SOUI::SPropertyGrid>},
      {L"AniWindow", Window, window, &MakeObjectFactory<SOUI::SAniWindow>},
      {L"userbtn", Window, L"iconbtn", &MakeObjectFactory<SOUI::SUserButton>},
      {L"iconbar", Window, window, &MakeObjectFactory<SOUI::SIconBar>},
      {L"imgcanvas", Window, window, &MakeObjectFactory<SOUI::SImgCanvas>},
      {L"rectreectrl", Window, SOUI::STreeCtrl::GetClassName(),
       &MakeObjectFactory<SOUI::SRecTreeCtrl>},
      {L"imageMask", Window, imageWnd, &MakeObjectFactory<SOUI::SImageMaskWnd>},
      {L"userface", Window, window, &MakeObjectFactory<SOUI::CUserFaceWnd>},
      {L"textcustombutton", Window, imageButton, &MakeObjectFactory<SOUI::STextCustomButton>},
      {L"desktoprect", Window, window, &MakeObjectFactory<SOUI::SDesktopRect>},
      {L"listboxex", Window, listBox, &MakeObjectFactory<SOUI::SListBoxEx>},
      {L"comboboxex", Window, SOUI::SComboBase::GetClassName(),
       &MakeObjectFactory<SOUI::SComboBoxEx>},
      {L"thumbimg", Window, imageWnd, &MakeObjectFactory<SOUI::SThumbImageWnd>},
      {L"gridview", Window, L"thumbimg", &MakeObjectFactory<SOUI::GridView>},
      {L"paintbar", Window, window, &MakeObjectFactory<SOUI::SPaintBoard>},
      {L"GdiplushText", Window, staticText, &MakeObjectFactory<SOUI::SGdiplushText>},
      {L"HollowfontText", Window, staticText, &MakeObjectFactory<SOUI::SHollowfontText>},
      {L"timepicker", Window, window, &MakeObjectFactory<SOUI::STimePickerCtrl>},
      {L"extimgbtn", Window, imageButton, &MakeObjectFactory<SOUI::SExternalImgBtn>},
      {L"animextimgbtn", Window, L"extimgbtn",
       &MakeObjectFactory<SOUI::SAnimExternalImgBtn>},
      {L"autodropbutton", Window, imageButton, &MakeObjectFactory<SOUI::SAutoDropButton>},
      // A second "imgcanvas": never registered over the first.
      {L"imgcanvas", Window, window, &MakeObjectFactory<SOUI::CImgCanvasUI>},
      {L"toolbox", Window, imageButton, &MakeObjectFactory<SOUI::SToolbox>},
      {L"aerialview", Window, window, &MakeObjectFactory<SOUI::CAerialView>},
      {L"textex", Window, staticText, &MakeObjectFactory<SOUI::SStaticsEx>},
      {L"reddotbar", Window, window, &MakeObjectFactory<SOUI::SRedDotBar>},
      {L"reddotbarRadio", Window, radio, &MakeObjectFactory<SOUI::SRedDotBarRadio>},
      {L"pictoolbarwnd", Window, window, &MakeObjectFactory<SOUI::ToolboxBarWindow>},
      {L"gif", Skin, SOUI::SSkinAni::GetClassName(), &MakeObjectFactory<SOUI::SSkinGif>},
      {L"apng", Skin, SOUI::SSkinAni::GetClassName(), &MakeObjectFactory<SOUI::SSkinAPNG>},
      {L"sysiconlist", Skin, SOUI::SSkinObjBase::GetClassName(),
       &MakeObjectFactory<SOUI::SSkinSystemIconList>},
      {L"resetstate", Skin, imageList, &MakeObjectFactory<SOUI::SSkinResetState>},
      {L"pathskin", Skin, imageList, &MakeObjectFactory<SOUI::SPathImageSkin>},
  };
}

}  // namespace

// Built on the first call and kept for the life of the process. The language makes that first
// build happen once even if calls race, and every later call returns the same rows.
const std::vector<ShellClassRow>& ShellClassTable() {
  static const std::vector<ShellClassRow> table = BuildTable();
  return table;
}

// Walks the rows in order, skipping any row without a maker, and makes a fresh factory for each
// one. Each factory is registered with the replace flag off. The count is of registrations that
// returned true, so the second "imgcanvas" row adds nothing once the first has taken. A null
// manager registers nothing and returns 0.
int RegisterClassTable(SOUI::SObjectFactoryMgr* mgr, const std::vector<ShellClassRow>& rows) {
  if (!mgr) return 0;
  int registered = 0;
  for (const ShellClassRow& row : rows) {
    if (!row.make) continue;
    if (mgr->RegisterFactory(*row.make(), false)) ++registered;
  }
  return registered;
}

// The menu hook goes in before any window is built, so every menu made later gets the border skin.
// The application itself serves as the factory manager the table is registered into.
void RegisterShellClasses(SOUI::SApplication* app) {
  if (!app) return;
  SOUI::CMenuWndHook::InstallHook(nullptr, kMenuBorderSkin);
  RegisterClassTable(app, ShellClassTable());
  // Declared before any window exists, so the footer tool bar can subscribe
  // while the main window is built.
  if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr()) {
    // The exit step removes this same id, so the two must stay in step.
    center->addEvent(kFootbarExtBtnEventId, kFootbarExtBtnEventName);
  }
}

}  // namespace LM
