/*
 * Tests the registry that maps tag names to window and skin classes. Each class declares its tag
 * and its base class's tag with SOUI_CLASS_NAME. TplRegisterFactory adds a class under its tag and
 * refuses a tag that is already taken unless asked to replace it. Creation by tag is
 * case-sensitive and gives only the kind of object asked for, and the class checks walk the chain
 * of base tags.
 */
#include "platform/soui/s_object_factory_mgr.h"

#include <gtest/gtest.h>

#include "platform/soui/s_button.h"
#include "platform/soui/s_check_box.h"
#include "platform/soui/s_image_button.h"
#include "platform/soui/s_skin_img_frame.h"
#include "platform/soui/s_static.h"
#include "platform/soui/tests/test_app.h"

namespace SOUI {
namespace {

// Derived classes as the shell registers them: a tag deriving from another
// registered tag, and a duplicate tag registered by a second class.
class SIconButtonLike : public SImageButton {
  // userbtn's base is iconbtn, whose base is imgbtn; IsClass and IsClassOf walk this chain.
  SOUI_CLASS_NAME(SIconButtonLike, SImageButton, L"iconbtn")
};
class SUserButtonLike : public SIconButtonLike {
  SOUI_CLASS_NAME(SUserButtonLike, SIconButtonLike, L"userbtn")
};
class SCanvasFirst : public SWindow {
  SOUI_CLASS_NAME(SCanvasFirst, SWindow, L"imgcanvas")
};
class SCanvasSecond : public SWindow {
  // Same tag as SCanvasFirst, so this class loses unless it replaces the other.
  SOUI_CLASS_NAME(SCanvasSecond, SWindow, L"imgcanvas")
};
class SMixedCase : public SWindow {
  // A mixed-case tag, used to show that lookups do not fold case.
  SOUI_CLASS_NAME(SMixedCase, SWindow, L"AniWindow")
};

TEST(ObjectFactory, TagsCreateTheirClassesAndFirstRegistrationWins) {
  auto app = soui_test::MakeApp();
  // The derived class registers before its base and both calls succeed.
  EXPECT_TRUE(app->TplRegisterFactory<SUserButtonLike>());
  EXPECT_TRUE(app->TplRegisterFactory<SIconButtonLike>());
  EXPECT_TRUE(app->TplRegisterFactory<SCanvasFirst>());
  // The tag is already taken by SCanvasFirst, so this registration is refused.
  EXPECT_FALSE(app->TplRegisterFactory<SCanvasSecond>());
  EXPECT_TRUE(app->TplRegisterFactory<SMixedCase>());

  struct Case {
    const wchar_t* tag;
    const wchar_t* expectedClass;  // null: nothing is created
  } cases[] = {
      {L"window", L"window"},   {L"text", L"text"},         {L"button", L"button"},
      {L"imgbtn", L"imgbtn"},   {L"check", L"check"},       {L"iconbtn", L"iconbtn"},
      {L"userbtn", L"userbtn"}, {L"AniWindow", L"AniWindow"}, {L"aniwindow", nullptr},
      {L"nosuchtag", nullptr},  {L"imglist", nullptr},  // a skin tag is no window
  };
  for (const Case& c : cases) {
    std::unique_ptr<SWindow> window(app->CreateWindowByName(c.tag));
    // The "aniwindow" case fails because of case, and "imglist" fails because it is registered as
    // a skin, so asking for a window by that tag gives null.
    if (!c.expectedClass) {
      EXPECT_EQ(window, nullptr) << std::wstring(c.tag).size();
      continue;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(window->GetObjectClass(), c.expectedClass);
    EXPECT_EQ(window->GetObjectType(), Window);
  }
  std::unique_ptr<SWindow> canvas(app->CreateWindowByName(L"imgcanvas"));
  EXPECT_NE(dynamic_cast<SCanvasFirst*>(canvas.get()), nullptr);

  // A replacing registration does take the tag over.
  EXPECT_TRUE(app->TplRegisterFactory<SCanvasSecond>(true));
  canvas.reset(app->CreateWindowByName(L"imgcanvas"));
  EXPECT_NE(dynamic_cast<SCanvasSecond*>(canvas.get()), nullptr);
}

TEST(ObjectFactory, IsClassWalksTheBaseNames) {
  auto app = soui_test::MakeApp();
  app->TplRegisterFactory<SIconButtonLike>();
  app->TplRegisterFactory<SUserButtonLike>();
  SUserButtonLike button;
  for (const wchar_t* name : {L"userbtn", L"iconbtn", L"imgbtn", L"button", L"window"})
    EXPECT_TRUE(button.IsClass(name)) << std::wstring(name).size();
  EXPECT_FALSE(button.IsClass(L"check"));
  // Class names are compared case-sensitively.
  EXPECT_FALSE(button.IsClass(L"UserBtn"));

  EXPECT_EQ(app->BaseClassName({L"userbtn", Window}), L"iconbtn");
  EXPECT_TRUE(app->IsClassOf({L"userbtn", Window}, L"button"));
  EXPECT_TRUE(app->IsClassOf({L"userbtn", Window}, L"window"));
  EXPECT_FALSE(app->IsClassOf({L"userbtn", Window}, L"text"));
  // An unregistered class is not a class of anything.
  EXPECT_FALSE(app->IsClassOf({L"nosuch", Window}, L"window"));

  std::unique_ptr<SSkinObjBase> skin(app->CreateSkinByName(L"imgframe"));
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetObjectType(), Skin);
  // imgframe's base chain includes imglist.
  EXPECT_TRUE(skin->IsClass(L"imglist"));
  // release() takes the object out of the unique_ptr so it is freed through Release, its reference
  // count, rather than by delete.
  skin.release()->Release();
}

}  // namespace
}  // namespace SOUI
