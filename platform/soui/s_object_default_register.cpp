#include "platform/soui/s_object_default_register.h"

#include "platform/soui/s_button.h"
#include "platform/soui/s_check_box.h"
#include "platform/soui/s_image_button.h"
#include "platform/soui/s_image_wnd.h"
#include "platform/soui/s_object_factory_mgr.h"
#include "platform/soui/s_real_wnd.h"
#include "platform/soui/s_skin_color_rect.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/s_static.h"
#include "platform/soui/s_window.h"

namespace SOUI {

void SObjectDefaultRegister::RegisterWindows(SObjectFactoryMgr* mgr) {
  mgr->TplRegisterFactory<SWindow>();
  mgr->TplRegisterFactory<SStatic>();
  mgr->TplRegisterFactory<SButton>();
  mgr->TplRegisterFactory<SImageButton>();
  mgr->TplRegisterFactory<SCheckBox>();
  mgr->TplRegisterFactory<SImageWnd>();
  mgr->TplRegisterFactory<SRealWnd>();
}

void SObjectDefaultRegister::RegisterSkins(SObjectFactoryMgr* mgr) {
  mgr->TplRegisterFactory<SSkinImgList>();
  mgr->TplRegisterFactory<SSkinImgFrame>();
  mgr->TplRegisterFactory<SSkinColorRect>();
}

}  // namespace SOUI
