/*
 * Tests ExtendedSkinPool, which opens an encrypted skin package or an unpacked folder, reads the
 * skin list named by an id and makes its skins findable by name. Each test gets a fresh
 * application from SetUp, writes packages with Package and checks results through Found, which
 * asks the application's skin pool manager rather than the pool. The cases cover passwords,
 * damaged or absent input, a missing list, a second load into one pool and folder loading.
 */
#include "app/extended_skin_pool.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "platform/soui/s_skin_img_list.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

// Packages are encrypted with this and pools are opened with it, so a package written with another
// password must fail to open.
constexpr char kPassword[] = "QWZTR";

// Encodes a solid red picture of the given size as PNG bytes in memory.
std::string Png(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string SkinList(const std::string& skins) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><skin>" + skins + "</skin>";
}

class ExtendedSkinPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = soui_test::MakeApp(); }

  // Writes an encrypted package holding the skin list and a 20 x 10 picture.
  std::wstring Package(const std::string& name, const std::string& skins,
                       const std::string& password = kPassword) {
    const std::string zip = soui_test::MakeZip(
        {{"SkinXml/LoadSkinXml.xml", SkinList(skins)}, {"img/strip.png", Png(20, 10)}}, password);
    return dir_.WriteFile(name, zip).wstring();
  }
  // Asks the application's manager, so a hit shows that the pool's skins can be reached from
  // there.
  SOUI::SSkinObjBase* Found(const std::wstring& name) {
    return app_->GetSkinPoolMgr()->GetSkin(name, 100);
  }

  std::unique_ptr<SOUI::SApplication> app_;
  lumo::test::ScopedTempDir dir_;
};

TEST_F(ExtendedSkinPoolTest, OpensWithThePasswordAndItsSkinsAreFoundByName) {
  const std::wstring path =
      Package("extendedSkin.snk", R"(<imglist name="ext.arrow" src="img:strip" states="2"/>)");
  const struct {
    std::wstring id;
  } ids[] = {{L"LoadSkinXml"}, {L"SkinXml:LoadSkinXml"}};
  for (const auto& c : ids) {
    SCOPED_TRACE(std::string(c.id.begin(), c.id.end()));
    ExtendedSkinPool pool(app_.get(), app_->GetSkinPoolMgr(), kPassword);
    EXPECT_TRUE(pool.Load(path, c.id));
    SOUI::SSkinObjBase* skin = Found(L"ext.arrow");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin, pool.GetSkinPool()->GetSkin(L"ext.arrow", 100)) << "found in this pool";
    // The 20 x 10 picture split into 2 states gives one state of 10 x 10.
    EXPECT_EQ(skin->GetSkinSize(), QSize(10, 10)) << "the picture came from the package";
  }
}

TEST_F(ExtendedSkinPoolTest, WrongPasswordMissingOrDamagedPackageLoadsNothing) {
  const std::wstring locked = Package("locked.snk", R"(<imglist name="ext.a"/>)", "other");
  const std::wstring damaged = dir_.WriteFile("damaged.snk", "PK\x03\x04 not a zip").wstring();
  const std::wstring plain = Package("plain.snk", R"(<imglist name="ext.a"/>)", "");
  for (const std::wstring& path :
       {locked, damaged, (dir_.path() / "missing.snk").wstring(), plain}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    ExtendedSkinPool pool(app_.get(), app_->GetSkinPoolMgr(), kPassword);
    if (path == plain) {
      // A package without encryption opens with any password.
      EXPECT_TRUE(pool.Load(path, L"LoadSkinXml"));
      continue;
    }
    EXPECT_FALSE(pool.Load(path, L"LoadSkinXml"));
    EXPECT_EQ(pool.GetSkinPool()->GetCount(), 0u);
  }
}

TEST_F(ExtendedSkinPoolTest, OpenPackageWithoutTheSkinListStillCountsAsLoaded) {
  const std::wstring path = Package("extendedSkin.snk", R"(<imglist name="ext.a"/>)");
  ExtendedSkinPool pool(app_.get(), app_->GetSkinPoolMgr(), kPassword);
  // The package opens but has no such list, and that still counts as loaded, with nothing added.
  EXPECT_TRUE(pool.Load(path, L"SkinXml:NoSuchList"));
  EXPECT_EQ(pool.GetSkinPool()->GetCount(), 0u);
}

TEST_F(ExtendedSkinPoolTest, SecondLoadUpdatesExistingSkinsInPlaceAndAddsNone) {
  ExtendedSkinPool pool(app_.get(), app_->GetSkinPoolMgr(), kPassword);
  ASSERT_TRUE(pool.Load(Package("first.snk",
                                R"(<imglist name="ext.a" src="img:strip" states="2"/>)"),
                        L"LoadSkinXml"));
  SOUI::SSkinObjBase* before = Found(L"ext.a");
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(before->GetSkinSize(), QSize(10, 10));

  // Here ext.a gets one state and no src, ext.b is new and one imglist has no name.
  ASSERT_TRUE(pool.Load(Package("second.snk", R"(<imglist name="ext.a" states="1"/>
                                                 <imglist name="ext.b" src="img:strip"/>
                                                 <imglist states="4"/>)"),
                        L"LoadSkinXml"));
  EXPECT_EQ(Found(L"ext.a"), before) << "the same object, updated";
  // ext.a keeps its picture from the first load and now has one state, so it takes the whole 20 x
  // 10.
  EXPECT_EQ(before->GetSkinSize(), QSize(20, 10));
  EXPECT_EQ(before->GetName(), L"ext.a");
  EXPECT_EQ(Found(L"ext.b"), nullptr);
  // Neither ext.b nor the nameless imglist was added, so only ext.a remains.
  EXPECT_EQ(pool.GetSkinPool()->GetCount(), 1u);
}

TEST_F(ExtendedSkinPoolTest, FolderLoadsTheSameWay) {
  dir_.WriteFile("unpacked/SkinXml/LoadSkinXml.xml", SkinList(R"(<imglist name="ext.f"/>)"));
  // The folder holds a plain file, so no password is given.
  ExtendedSkinPool pool(app_.get(), app_->GetSkinPoolMgr(), "");
  EXPECT_TRUE(pool.LoadFromFolder((dir_.path() / "unpacked").wstring(), L"LoadSkinXml"));
  EXPECT_NE(Found(L"ext.f"), nullptr);
  EXPECT_FALSE(pool.LoadFromFolder((dir_.path() / "absent").wstring(), L"LoadSkinXml"));
}

}  // namespace
}  // namespace LM
