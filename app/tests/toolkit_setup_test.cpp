/*
 * Tests of the viewer's start-up toolkit: loading the UI package through a swappable resource
 * getter, the resource module's load flags per OS kind, the single resource instance, and the
 * extended skin password setting. FakeGetResource answers from the global g_package, which each
 * UiPackageTest load refills. SetUp installs a warning box that records each message instead of
 * showing it; TearDown puts the old box back and releases the record.
 */
#include "app/toolkit_setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/resource_instance.h"
#include "common/profile_service.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// What the fake resource module hands out next.
struct FakePackage {
  // Copied into a fresh malloc block on each request; when empty, no block is made and the getter
  // reports failure.
  std::string bytes;
  // Reported as given, apart from the bytes, so a size that disagrees with them (negative, or
  // zero) can be tried.
  int64_t size = 0;
  // The package number the code under test asked for, so a test can check it asked for the
  // viewer's.
  int asked = 0;
};
FakePackage g_package;

// Returns 1 only when a block was made, that is when bytes is not empty; the size alone never
// decides it.
int FakeGetResource(int package, ResourceRecord* record) {
  g_package.asked = package;
  *record = ResourceRecord{};
  if (!g_package.bytes.empty()) {
    record->data = std::malloc(g_package.bytes.size());
    std::memcpy(record->data, g_package.bytes.data(), g_package.bytes.size());
  }
  record->size = g_package.size;
  return record->data ? 1 : 0;
}

class UiPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = soui_test::MakeApp();
    // Kept as "caption|text" so one string comparison checks both parts.
    old_box_ = SetWarningBox([this](const std::wstring& text, const std::wstring& caption) {
      boxes_.push_back(caption + L"|" + text);
    });
  }
  void TearDown() override {
    SetWarningBox(old_box_);
    ResRelease(&record_);
  }
  bool Load(std::string bytes, int64_t size) {
    // Resets asked to 0 so a stale number from an earlier load cannot pass the check.
    g_package = FakePackage{std::move(bytes), size, 0};
    return LoadUiPackage(app_.get(), &record_, &FakeGetResource);
  }

  std::unique_ptr<SOUI::SApplication> app_;
  WarningBox old_box_;
  std::vector<std::wstring> boxes_;
  ResourceRecord record_{};
};

TEST_F(UiPackageTest, EmptyOrDamagedPackageShowsTheWarningAndStartUpGoesOn) {
  const std::wstring box = L"Error|资源损坏，请重新安装Lumo图片查看器!";
  struct Case {
    std::string bytes;
    int64_t size;
    bool boxShown;
  } cases[] = {
      {"", 0, true},
      {"x", -1, true},
      {"", -5, true},
      // One byte is a package as far as the size goes, but a damaged one:
      // the same warning, or the program would end with no word.
      {"x", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    boxes_.clear();
    EXPECT_FALSE(Load(c.bytes, c.size));
    EXPECT_EQ(g_package.asked, kViewerUiPackage);
    EXPECT_EQ(boxes_, c.boxShown ? std::vector<std::wstring>{box} : std::vector<std::wstring>{});
    // Released after every case so the next load starts from an empty record.
    ResRelease(&record_);
  }
  // A failed load must leave no resource provider behind.
  EXPECT_EQ(app_->GetResProviderCount(), 0u);
}

TEST_F(UiPackageTest, PackageBecomesTheUiPackageAndStaysWithTheRecord) {
  const std::string zip = soui_test::MakeZip({
      {"uidef/xml_init.xml",
       R"(<init><string><item name="greeting" value="hello"/></string></init>)"},
      {"layout/xml_mainwnd.xml", "<SOUI><root/></SOUI>"},
  });
  EXPECT_TRUE(Load(zip, static_cast<int64_t>(zip.size())));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(app_->GetResProviderCount(), 1u);
  pugi::xml_document doc;
  EXPECT_TRUE(app_->LoadXmlDocment(doc, L"XML_MAINWND"));
  // The init tables were read under "uidef:xml_init".
  EXPECT_EQ(app_->GetString(L"@string/greeting"), L"hello");
  EXPECT_NE(record_.data, nullptr) << "the record keeps the bytes until ResRelease";
}

TEST(ResourceModuleLoadFlags, DataFileFromVistaOnElseNoReferences) {
  const struct {
    OSKind kind;
    DWORD flags;
  } cases[] = {{OSKindUnknown, 1}, {OSKindXP, 1},       {OSKindServer2003, 1},
               {OSKindVista, 0x60}, {OSKindWin7, 0x60}, {OSKindNewer, 0x60}};
  // For example, XP and unknown give 1 while Vista and later give 0x60; the machine running the
  // test is expected to answer as a later system.
  for (const auto& c : cases) EXPECT_EQ(ResourceModuleLoadFlagsFor(c.kind), c.flags) << c.kind;
  EXPECT_EQ(GetResourceModuleLoadFlags(), 0x60u);
}

TEST(ResourceInstanceRecord, MadeOnceWithBothModules) {
  LoadResourceLibrary();
  const ResourceInstance* first = ResourceInstance::Get();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetOwnModule(), nullptr);
  EXPECT_NE(first->GetResourceModule(), nullptr);
  EXPECT_NE(first->GetOwnModule(), first->GetResourceModule());
  // A second load, and Create with null modules, hand back the first instance instead of replacing
  // it.
  LoadResourceLibrary();
  EXPECT_EQ(ResourceInstance::Create(nullptr, nullptr), first);
  EXPECT_EQ(ResourceInstance::Get(), first);
}

TEST(ExtendedSkinPasswordSetting, ConfigIniOverridesTheBuildSetting) {
  lumo::test::ScopedTempDir root;
  // What the setting is with no profile; the empty value and the missing key must both fall back
  // to it.
  const std::string built = ExtendedSkinPassword(nullptr);
  const struct {
    std::string ini;
    std::string expected;
  } cases[] = {
      {"[ProConfig]\nExtendedSkinPassword=Other5\n", "Other5"},
      {"[ProConfig]\nExtendedSkinPassword=\n", built},
      {"[ProConfig]\nLanguagerID=1\n", built},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    // A numbered folder per case (0, 1, 2), so no profile reads another case's Config.ini.
    const std::filesystem::path base = root.path() / std::to_string(n++);
    // WriteFile takes a path relative to the temporary root.
    root.WriteFile((base / "program" / "Config.ini").lexically_relative(root.path()).string(),
                   c.ini);
    std::filesystem::create_directories(base / "data");
    ProfileService profile;
    ASSERT_TRUE(profile.Init((base / "data").wstring() + L"/",
                             (base / "program").wstring() + L"/", L""));
    EXPECT_EQ(ExtendedSkinPassword(&profile), c.expected);
  }
}

}  // namespace
}  // namespace LM
