#include "viewer/pipeline/render_library_loader.h"

#include <filesystem>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using LM::CRenderLibraryLoader;

// Turns a native path into the wide form the loader takes.
std::wstring Wide(const fs::path& path) { return LM::FromNativePath(path.string()); }

// Copies of the stand-in library under two names, each held open by the test
// so its live-factory count can be read after the loader lets go.
class RenderLibraryLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(FAKE_LUMOBLIT_PATH, dir.path() / "libLumoblit.so");
    fs::copy_file(FAKE_LUMOBLIT_PATH, dir.path() / "other.so");
    // The fixture keeps its own handles to both copies, so the counter functions stay callable
    // after the loader has closed its handle.
    main = Open("libLumoblit.so");
    other = Open("other.so");
  }
  void TearDown() override {
    dlclose(main.handle);
    dlclose(other.handle);
  }

  struct Copy {
    void* handle = nullptr;
    int (*live)() = nullptr;
  };
  Copy Open(const char* name) {
    Copy copy;
    copy.handle = dlopen((dir.path() / name).c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(copy.handle, nullptr) << dlerror();
    copy.live = reinterpret_cast<int (*)()>(dlsym(copy.handle, "FakeLumoblitLiveFactories"));
    return copy;
  }

  lumo::test::ScopedTempDir dir;
  Copy main;
  Copy other;
};

TEST_F(RenderLibraryLoaderTest, SamePathCountsUsesUntilTheLastRelease) {
  CRenderLibraryLoader loader;
  // An empty file name falls back to "libLumoblit.so": `main.live()` shows that copy was loaded.
  ASSERT_TRUE(loader.Load(Wide(dir.path()), L""));
  // The trailing slash and the explicit name point at the same file, so this counts as a second
  // use rather than a second load.
  ASSERT_TRUE(loader.Load(Wide(dir.path()) + L"/", L"libLumoblit.so"));
  EXPECT_EQ(loader.UseCount(), 2);
  EXPECT_EQ(main.live(), 1);
  // The first release leaves one use, so the library stays loaded.
  loader.Release();
  EXPECT_TRUE(loader.IsLoaded());
  loader.Release();
  EXPECT_FALSE(loader.IsLoaded());
  // The last release unloads, the factory is gone, and the recorded path is cleared.
  EXPECT_EQ(main.live(), 0);
  EXPECT_EQ(loader.LoadedPath(), L"");
  loader.Release();  // nothing loaded: nothing happens
  EXPECT_EQ(loader.UseCount(), 0);
}

TEST_F(RenderLibraryLoaderTest, AnotherFileReplacesTheFirst) {
  CRenderLibraryLoader loader;
  ASSERT_TRUE(loader.Load(Wide(dir.path()), L""));
  // A load of a different file drops the first library entirely, even though it had one use left,
  // and starts the count again at 1.
  ASSERT_TRUE(loader.Load(Wide(dir.path()), L"other.so"));
  EXPECT_EQ(main.live(), 0);
  EXPECT_EQ(other.live(), 1);
  EXPECT_EQ(loader.UseCount(), 1);
  EXPECT_EQ(loader.LoadedPath(), Wide(dir.path() / "other.so"));
}

TEST_F(RenderLibraryLoaderTest, RefusesMissingAndRelativePaths) {
  CRenderLibraryLoader loader;
  // A folder that does not exist is refused.
  EXPECT_FALSE(loader.Load(Wide(dir.path() / "empty"), L""));
  // A relative folder is refused.
  EXPECT_FALSE(loader.Load(L"relative", L"libLumoblit.so"));
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  // An empty folder is refused even when the working directory holds the library, so the loader
  // never falls back to the current directory.
  EXPECT_FALSE(loader.Load(L"", L"libLumoblit.so"));
  fs::current_path(previous);
  EXPECT_FALSE(loader.IsLoaded());
  // With nothing loaded, no factory is handed out.
  EXPECT_EQ(loader.AcquireFactory(), nullptr);
  // The test program's folder holds no render library.
  EXPECT_FALSE(*CRenderLibraryLoader::EnsureLoaded());
  EXPECT_FALSE(CRenderLibraryLoader::Instance().IsLoaded());
}

// `Release` on another thread must not unload while a factory is acquired. The live count stays at
// 1 until `ReleaseFactory` lets the release finish, and `join` waits for that.
TEST_F(RenderLibraryLoaderTest, UnloadWaitsForTheFactoryHolder) {
  CRenderLibraryLoader loader;
  ASSERT_TRUE(loader.Load(Wide(dir.path()), L""));
  LM::ILumoblit* factory = loader.AcquireFactory();
  ASSERT_NE(factory, nullptr);
  std::thread releaser([&] { loader.Release(); });
  // However far the release got, the factory is still alive while held.
  EXPECT_EQ(main.live(), 1);
  loader.ReleaseFactory();
  releaser.join();
  EXPECT_EQ(main.live(), 0);
  EXPECT_FALSE(loader.IsLoaded());
}

}  // namespace
