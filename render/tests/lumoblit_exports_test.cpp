// The library as the viewer binds it: dlopen from the program folder, the two
// exports by name, objects only through their interfaces.

#include <dlfcn.h>

#include <FreeImage.h>

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win/ui/window_api.h"
#include "render/output/free_image_convert.h"
#include "render/views/image_view.h"
#include "render/lumoblit.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// Each test binds the library afresh in SetUp and unloads it in TearDown, so objects a test makes
// must be destroyed before the test ends.
class LumoblitExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LUMO_BIN_DIR must name the folder holding libLumoblit.so; without it every test stops in
    // SetUp.
    const char* bin = std::getenv("LUMO_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string path = std::string(bin) + "/libLumoblit.so";
    // RTLD_NOW resolves every symbol at open, so a missing dependency fails here and not at the
    // first call; RTLD_LOCAL keeps the library's symbols out of the global scope.
    module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    create_ = reinterpret_cast<CreateLumoblitFn>(dlsym(module_, "CreateLumoblit"));
    destroy_ = reinterpret_cast<DestoryLumoblitFn>(dlsym(module_, "DestoryLumoblit"));
    ASSERT_NE(create_, nullptr);
    ASSERT_NE(destroy_, nullptr);
  }
  void TearDown() override {
    if (module_) {
      // Unloading must succeed after each test, which only holds once every factory and view has
      // been destroyed.
      EXPECT_EQ(dlclose(module_), 0);
    }
  }

  void* module_ = nullptr;
  CreateLumoblitFn create_ = nullptr;
  DestoryLumoblitFn destroy_ = nullptr;
};

TEST_F(LumoblitExportsTest, FactoryResults) {
  ILumoblit* factory = nullptr;
  // A null out pointer is refused even when the interface ID is right.
  EXPECT_EQ(create_(&IID_ILumoblit, nullptr), E_INVALIDARG);
  GUID other = IID_ILumoblit;
  // Flipping one bit of the final byte proves the ID comparison covers all 16 bytes.
  other.Data4[7] ^= 1;  // the last byte counts too
  EXPECT_EQ(create_(&other, nullptr), E_INVALIDARG);

  // A non-null sentinel shows that on E_NOINTERFACE the out pointer is left as it was, not
  // cleared.
  auto* untouched = reinterpret_cast<ILumoblit*>(0x5a5a);
  factory = untouched;
  EXPECT_EQ(create_(&other, &factory), E_NOINTERFACE);
  EXPECT_EQ(factory, untouched);
  EXPECT_EQ(create_(nullptr, &factory), E_INVALIDARG);

  ILumoblit* first = nullptr;
  ILumoblit* second = nullptr;
  ASSERT_EQ(create_(&IID_ILumoblit, &first), S_OK);
  ASSERT_EQ(create_(&IID_ILumoblit, &second), S_OK);
  ASSERT_NE(first, nullptr);
  // Each successful call yields its own factory object.
  EXPECT_NE(first, second);
  for (ILumoblit* f : {first, second}) {
    IImageView* view = f->CreateImageView(RGB(0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetZoom(), 1.0);
    delete view;
    EXPECT_TRUE(f->RequestRescale(17, 17, L"/no/source.png"));  // ignored, still true
    // With no process-wide device set, a null window gets no device.
    EXPECT_EQ(f->GetRenderDevice(nullptr), nullptr);
    IFreeImageConvert* convert = f->CreateFreeImageConvert();
    EXPECT_NE(convert, nullptr);
    delete convert;
  }
  // Destroying null must be harmless.
  destroy_(nullptr);
  destroy_(first);
  destroy_(second);

  // Nothing but the two exports is visible.
  EXPECT_EQ(dlsym(module_, "_ZN2LM13CLumoblitImpl6CreateEPKNS_4GUIDEPPNS_9ILumoblitE"), nullptr);
}

TEST_F(LumoblitExportsTest, PictureZoomedThroughTheLoadedLibraryThenUnloaded) {
  render_test::EnsureCoreApp();

  lumo::test::ScopedTempDir dir;
  const auto file = dir.path() / "picture.png";
  ASSERT_TRUE(lumo::test::SaveAndUnload(
      FIF_PNG, lumo::test::MakePicture(64, 48, 24, lumo::test::Distinct), file));

  QObject window;
  HWND hwnd = RegisterWindow(&window);
  ILumoblit* factory = nullptr;
  ASSERT_EQ(create_(&IID_ILumoblit, &factory), S_OK);
  IImageView* view = factory->CreateImageView(RGB(255, 255, 255));
  view->SetHostWindow(hwnd);
  ASSERT_TRUE(view->Load(file.wstring(), 6));
  EXPECT_EQ(view->GetImageWidth(), 64);
  bool more = false;
  EXPECT_TRUE(view->ZoomIn(&more, 0, nullptr, nullptr));  // starts the pre-scaler
  EXPECT_TRUE(more);
  view->SetZoom(2.0);
  SIZE size;
  ASSERT_TRUE(view->GetDisplaySize(&size));
  // 64 pixels wide at zoom 2.0 gives 128.
  EXPECT_EQ(size.cx, 128);
  delete view;
  // The viewer's exit order: views, then the factory, then the unload in
  // TearDown, which must find no worker of the library still running.
  destroy_(factory);
}

}  // namespace
}  // namespace LM
