/*
 * Registers the toolkit's built-in window and skin classes with a factory manager, one template
 * factory per class, each under the tag its class declares. Registration never replaces an
 * existing factory, so a class an application registered under the same tag beforehand stays in
 * place. The false result for such a tag is ignored here.
 */
#include "platform/soui/s_object_default_register.h"

#include "platform/soui/s_button.h"
#include "platform/soui/s_check_box.h"
#include "platform/soui/s_combo_box.h"
#include "platform/soui/s_edit.h"
#include "platform/soui/s_link.h"
#include "platform/soui/s_list_box.h"
#include "platform/soui/s_panel.h"
#include "platform/soui/s_progress.h"
#include "platform/soui/s_radio_box.h"
#include "platform/soui/s_rich_edit.h"
#include "platform/soui/s_scroll_bar.h"
#include "platform/soui/s_slider_bar.h"
#include "platform/soui/s_tree_ctrl.h"
#include "platform/soui/s_image_button.h"
#include "platform/soui/s_image_wnd.h"
#include "platform/soui/s_object_factory_mgr.h"
#include "platform/soui/s_option_button.h"
#include "platform/soui/s_real_wnd.h"
#include "platform/soui/s_skin_color_rect.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/s_static.h"
#include "platform/soui/s_window.h"

namespace SOUI {

void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr* mgr) {
  // Each class is listed once; adding a built-in window means one line here and its header above.
  mgr->TplRegisterFactory<SWindow>();
  mgr->TplRegisterFactory<SStatic>();
  mgr->TplRegisterFactory<SButton>();
  mgr->TplRegisterFactory<SImageButton>();
  mgr->TplRegisterFactory<SCheckBox>();
  mgr->TplRegisterFactory<SImageWnd>();
  mgr->TplRegisterFactory<SRealWnd>();
  mgr->TplRegisterFactory<SRadioBox>();
  mgr->TplRegisterFactory<SOptionButton>();
  mgr->TplRegisterFactory<SLink>();
  mgr->TplRegisterFactory<SRichEdit>();
  mgr->TplRegisterFactory<SEdit>();
  mgr->TplRegisterFactory<SComboBox>();
  mgr->TplRegisterFactory<SPanel>();
  mgr->TplRegisterFactory<SListBox>();
  mgr->TplRegisterFactory<SScrollBar>();
  mgr->TplRegisterFactory<SProgress>();
  mgr->TplRegisterFactory<SSliderBar>();
  mgr->TplRegisterFactory<STreeCtrl>();
}

void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr* mgr) {
  // Skin classes follow the same rule that the first registration wins.
  mgr->TplRegisterFactory<SSkinImgList>();
  mgr->TplRegisterFactory<SSkinImgFrame>();
  mgr->TplRegisterFactory<SSkinColorRect>();
}

}  // namespace SOUI
