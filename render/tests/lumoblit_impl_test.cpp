/*
 * Tests how CLumoblitImpl factories share the process-wide ImageRescaleLoader. The pre-scaler
 * worker that a factory's RequestRescale starts keeps running while any factory lives. Destroying
 * the last one stops it and drops its source, and a factory made afterwards can start it again.
 * The second test checks that GetRenderDevice returns the process device, or null, and aims the
 * loader's notices at the window it is given.
 */
#include "render/lumoblit_impl.h"

#include <FreeImagePlus.h>

#include <gtest/gtest.h>

#include <memory>

#include "render/views/image_rescale_loader.h"
#include "render/views/render_device.h"

namespace LM {
namespace {

TEST(LumoblitImplTest, LastFactoryStopsThePrescaler) {
  ImageRescaleLoader& loader = ImageRescaleLoader::Instance();
  ILumoblit* first = nullptr;
  ILumoblit* second = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &first), S_OK);
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &second), S_OK);

  loader.SetSource(std::make_unique<fipImage>(FIT_BITMAP, 20, 20, 24), L"/a.png");
  EXPECT_TRUE(first->RequestRescale(16, 16, L"/a.png"));
  EXPECT_TRUE(loader.IsWorkerRunning());

  CLumoblitImpl::Destroy(first);
  // One factory is still alive, so the worker must survive the first Destroy; only the count
  // reaching zero stops it.
  EXPECT_TRUE(loader.IsWorkerRunning());
  CLumoblitImpl::Destroy(second);
  EXPECT_FALSE(loader.IsWorkerRunning());
  EXPECT_FALSE(loader.HasSource());
  EXPECT_EQ(CLumoblitImpl::LiveCount(), 0);

  // A factory made afterwards works again.
  ILumoblit* later = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &later), S_OK);
  loader.SetSource(std::make_unique<fipImage>(FIT_BITMAP, 20, 20, 24), L"/a.png");
  later->RequestRescale(16, 16, L"/a.png");
  EXPECT_TRUE(loader.IsWorkerRunning());
  later->ClearRescaleCache();
  EXPECT_TRUE(loader.QueuedLevels().empty());
  CLumoblitImpl::Destroy(later);
  EXPECT_FALSE(loader.IsWorkerRunning());
}

TEST(LumoblitImplTest, RenderDeviceNamesTheNoticeTarget) {
  ILumoblit* factory = nullptr;
  ASSERT_EQ(CLumoblitImpl::Create(&IID_ILumoblit, &factory), S_OK);
  ImageRescaleLoader& loader = ImageRescaleLoader::Instance();
  // These handles are only stored and compared by the loader, never used as real windows.
  auto* windowA = reinterpret_cast<HWND>(0xA0000);
  auto* windowB = reinterpret_cast<HWND>(0xB0000);

  // No device yet: none is made (a frame that draws through it makes it),
  // and the window is named all the same.
  EXPECT_EQ(factory->GetRenderDevice(windowA), nullptr);
  EXPECT_EQ(ProcessRenderDevice(), nullptr);
  EXPECT_EQ(loader.TargetWindow(), windowA);

  // With a device, every call returns it and retargets the notices.
  int storage = 0;
  // The device is only an address to compare, never called; it is cleared before the factory goes
  // so later tests start with no process device.
  auto* device = reinterpret_cast<IRenderDevice*>(&storage);
  SetProcessRenderDevice(device);
  EXPECT_EQ(factory->GetRenderDevice(windowA), device);
  EXPECT_EQ(loader.TargetWindow(), windowA);
  EXPECT_EQ(factory->GetRenderDevice(windowB), device);
  EXPECT_EQ(loader.TargetWindow(), windowB);
  SetProcessRenderDevice(nullptr);
  CLumoblitImpl::Destroy(factory);
}

}  // namespace
}  // namespace LM
