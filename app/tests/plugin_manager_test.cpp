/*
 * Tests PluginManager against probe modules. Each test copies a built lumo_probe_<variant>.so into
 * a plug-in folder of its own, scans that folder for one protocol kind, and checks which module
 * code ran by reading the log that the probes write to the path in LUMO_PROBE_LOG. The log holds
 * "created", the probe's lines for each host notification, and "released". The file also checks
 * the kinds that PluginFactory refuses to create, and how VariantValue takes over its value.
 */
#include "app/plugin/plugin_manager.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/plugin/plugin_factory.h"
#include "app/plugin/plugin_file_preview_protocol.h"
#include "app/plugin/plugin_ui_host_protocol.h"
#include "app/plugin/variant_value.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace Promotion::plugin {
namespace {

namespace fs = std::filesystem;

// The manager takes wide paths, so test paths go through the same native-path conversion.
std::wstring W(const fs::path& path) { return LM::FromNativePath(path.string()); }

// This gives an empty string when the log file does not exist yet, which is what the "not one
// module's code ran" check relies on.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A host with no window, rectangle or root; it is only needed so that NotifyHostCreated has
// something to pass on.
class HostStub : public IHostExtension {
 public:
  HWND GetHostWnd() override { return nullptr; }
  RECT GetHostRect() override { return RECT{}; }
  SOUI::SWindow* GetHostRoot() override { return nullptr; }
};

// A program folder of the test's own with probe modules copied into its
// plug-in folders (0755 files in 0755 folders unless a test says otherwise).
class PluginManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own log, so the exact-match checks see only its own modules' calls.
    log_ = dir_.path() / "probe.log";
    ::setenv("LUMO_PROBE_LOG", log_.c_str(), 1);
  }
  fs::path Install(const char* variant, const fs::path& folder, const char* name) {
    // Modes are set explicitly to 0755 whatever the umask or the source's bits, because the scan
    // skips modules that others can write to, as the second test shows.
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    const fs::path target = folder / name;
    fs::copy_file(fs::path(LUMO_PROBE_PLUGIN_DIR) / (std::string("lumo_probe_") + variant + ".so"), target,
                  fs::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
    return target;
  }

  lumo::test::ScopedTempDir dir_;
  fs::path log_;
};

TEST_F(PluginManagerTest, AUiPluginGetsItsCallsInSlotOrder) {
  const fs::path plugins = dir_.path() / "plugins";
  Install("complete", plugins, "a.so");
  PluginManager manager;
  manager.ScanFolderAt(W(plugins), kPluginUiHost);
  ASSERT_EQ(manager.GetPlugins().size(), 1u);

  HostStub host;
  manager.NotifyHostCreated(&host);
  manager.NotifyHostInit();
  manager.NotifyApplication(nullptr);
  manager.NotifyHostClose();
  // The whole log must match exactly, so any extra, missing or reordered notification fails the
  // test.
  EXPECT_EQ(ReadAll(log_), "created\n1\n4\n6\n7\n9\n");

  // The same index gives the same object, loaded once.
  PluginProtocol* first = manager.GetPlugin(0, kPluginUiHost);
  ASSERT_NE(first, nullptr);
  // Adding the same index and path returns the object already loaded, and no second "created" is
  // logged.
  EXPECT_EQ(manager.AddPlugin(0, W(plugins / "a.so").c_str(), kPluginUiHost), first);
  EXPECT_EQ(ReadAll(log_), "created\n1\n4\n6\n7\n9\n");

  // Paths are compared exactly: another case is another file.
  manager.UnloadByPath(W(plugins / "A.so").c_str());
  EXPECT_NE(manager.GetPlugin(0, kPluginUiHost), nullptr);
  // Only the exact path unloads the module, and the probe then logs "released".
  manager.UnloadByPath(W(plugins / "a.so").c_str());
  EXPECT_EQ(manager.GetPlugin(0, kPluginUiHost), nullptr);
  EXPECT_EQ(ReadAll(log_), "created\n1\n4\n6\n7\n9\nreleased\n");
  manager.NotifyHostClose();  // nobody is left to call
  EXPECT_EQ(ReadAll(log_), "created\n1\n4\n6\n7\n9\nreleased\n");
}

TEST_F(PluginManagerTest, UntrustedOrIncompleteModulesAreSkipped) {
  const fs::path plugins = dir_.path() / "plugins";
  // Six cases are rejected: a module without ReleasePlugin, one that throws, a world-writable
  // file, a group-writable file, a symlink, and a sound module in a world-writable folder.
  Install("no_release", plugins, "0-no-release.so");
  Install("throwing", plugins, "1-throwing.so");
  const fs::path open_to_all = Install("complete", plugins, "2-world-writable.so");
  ::chmod(open_to_all.c_str(), 0777);
  const fs::path group = Install("complete", plugins, "3-group-writable.so");
  ::chmod(group.c_str(), 0775);
  fs::create_symlink(plugins / "2-world-writable.so", plugins / "4-link.so");
  const fs::path shared = dir_.path() / "shared";
  Install("complete", shared, "ok.so");
  ::chmod(shared.c_str(), 0777);  // anyone could swap a module in this folder

  // stderr is captured so the rejection messages can be counted below.
  testing::internal::CaptureStderr();
  PluginManager manager;
  manager.ScanFolderAt(W(plugins), kPluginUiHost);
  manager.ScanFolderAt(W(shared), kPluginUiHost);
  const std::string errors = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(manager.GetPlugins().empty());
  EXPECT_EQ(ReadAll(log_), "");  // not one module's code ran
  std::size_t lines = 0;
  // Every occurrence is counted; only the module without ReleasePlugin should report it, so
  // exactly one is expected.
  for (std::size_t at = errors.find("ReleasePlugin failed"); at != std::string::npos;
       at = errors.find("ReleasePlugin failed", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << errors;
  EXPECT_NE(errors.find("threw"), std::string::npos) << errors;
}

TEST_F(PluginManagerTest, FactoryKindsAndPreviewPlugins) {
  const fs::path preview = dir_.path() / "preview";
  const fs::path module = Install("complete", preview, "a.so");
  Install("complete", preview, "b.so");
  // Create refuses a module path of the kPluginSigFileExt kind, a null path for the UI-host kind,
  // and the base kind; only the UI-host kind with no path gives an object.
  EXPECT_EQ(PluginFactory::GetInstance()->Create(0, W(module).c_str(), kPluginSigFileExt), nullptr);
  EXPECT_EQ(PluginFactory::GetInstance()->Create(0, nullptr, kPluginUiHost), nullptr);
  EXPECT_EQ(PluginFactory::GetInstance()->Create(kPluginBase), nullptr);
  EXPECT_NE(PluginFactory::GetInstance()->Create(kPluginUiHost), nullptr);

  PluginManager manager;
  EXPECT_EQ(manager.GetPreviewPlugin(L"x.probe"), nullptr);
  // A preview scan does not add to GetPlugins; the preview modules are reached by file extension
  // or by index.
  manager.ScanFolderAt(W(preview), kPluginFilePreview);
  EXPECT_TRUE(manager.GetPlugins().empty());  // previews are no UI plug-ins
  // Index 0 is a.so and index 1 is b.so, in the order of their names in the folder.
  auto* first = dynamic_cast<PluginFilePreviewProtocol*>(manager.GetPreviewPlugin(L"x.probe"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetIndex(), 0);
  EXPECT_EQ(first->GetPluginVersion(), L"1.2");
  // 7 is the value the probe returns from CreatePreview.
  EXPECT_EQ(first->CreatePreview(0, 0, 0), 7);
  EXPECT_EQ(manager.GetPreviewPlugin(L"x.png"), nullptr);
  EXPECT_NE(manager.GetPlugin(1, kPluginFilePreview), nullptr);
  // Asking for index 0 under kind 3 gives nullptr, even though a module is loaded at that index.
  EXPECT_EQ(manager.GetPlugin(0, 3), nullptr);
}

TEST(VariantValueTest, TakesOverItsValue) {
  // Two default items; constructing the VariantValue moves them out, which leaves items empty.
  LM::VariantValue::Items items(2);
  const LM::VariantValue array(items);
  EXPECT_EQ(array.kind(), LM::VariantValue::kItems);
  EXPECT_EQ(array.items().size(), 2u);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(LM::VariantValue("t").text(), "t");
  // A null const char* still gives a text value, not kNull.
  EXPECT_EQ(LM::VariantValue(static_cast<const char*>(nullptr)).kind(), LM::VariantValue::kText);
  EXPECT_EQ(LM::VariantValue().kind(), LM::VariantValue::kNull);
}

}  // namespace
}  // namespace Promotion::plugin
