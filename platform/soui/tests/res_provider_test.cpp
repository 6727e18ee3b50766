/*
 * Tests resource lookup from zip packages, unpacked folders, and an application that stacks
 * several providers. kPackage is one set of entries that ExpectPackageLookups queries the same way
 * through any IResProvider. Types and names match regardless of case, a name may leave out its
 * extension, and a name that climbs out with ".." is not found. Read turns a failed GetRawBuffer
 * into the marker "<missing>" so that expectations compare plain strings. The later tests register
 * MakeZip packages with an application and check that the newest provider wins and that init
 * tables feed strings, colours, fonts, styles and skins.
 */
#include <fstream>

#include <QBuffer>

#include <gtest/gtest.h>

#include "platform/soui/res_id.h"
#include "platform/soui/s_res_provider_files.h"
#include "platform/soui/s_res_provider_zip.h"
#include "platform/soui/tests/test_app.h"
#include "tests/support/zip_fixture.h"
#include "tests/support/test_env.h"

namespace SOUI {
namespace {

// logo.png.bak sits beside logo.png, so looking up the bare name "logo" must still return
// logo.png's bytes and not the ".bak" entry.
const std::map<std::string, std::string> kPackage = {
    {"layout/XML_MAINWND.xml", "<SOUI><root/></SOUI>"},
    {"uidef/xml_init.xml", "<uidef><string><item name=\"app\" value=\"Lumo\"/></string></uidef>"},
    {"SkinXml/LoadSkinXml.xml", "<skin/>"},
    {"img/logo.png", "not really a png"},
    {"img/logo.png.bak", "older"},
};

std::string Read(const IResProvider& provider, const std::wstring& type, const std::wstring& name) {
  std::string bytes;
  // The marker cannot be mistaken for any entry's contents, so a failed lookup never compares
  // equal to real data.
  return provider.GetRawBuffer(type, name, &bytes) ? bytes : std::string("<missing>");
}

// The same look-ups against every kind of package.
void ExpectPackageLookups(const IResProvider& provider) {
  EXPECT_EQ(Read(provider, L"LAYOUT", L"XML_MAINWND"), "<SOUI><root/></SOUI>");
  // The upper- and lowercase forms of type and name reach the same entry.
  EXPECT_EQ(Read(provider, L"layout", L"xml_mainwnd"), "<SOUI><root/></SOUI>");
  EXPECT_EQ(Read(provider, L"UIDEF", L"XML_INIT").substr(0, 7), "<uidef>");
  EXPECT_EQ(Read(provider, L"IMG", L"logo.png"), "not really a png");
  // A name without its extension still finds img/logo.png.
  EXPECT_EQ(Read(provider, L"IMG", L"logo"), "not really a png");
  EXPECT_EQ(Read(provider, L"SkinXml", L"LoadSkinXml"), "<skin/>");
  EXPECT_EQ(Read(provider, L"LAYOUT", L"XML_NONE"), "<missing>");
  // A name that climbs out of the IMG folder with ".." must not reach the layout entry.
  EXPECT_EQ(Read(provider, L"IMG", L"../layout/XML_MAINWND.xml"), "<missing>");
  EXPECT_FALSE(provider.HasResource(L"LAYOUT", L""));
}

// ParseResId splits at the first colon only, so "a:b:c" gives type "a" and name "b:c". An id with
// no colon takes the default type passed as the second argument.
TEST(ResId, TypeAndNameOrTheDefaultType) {
  struct Case {
    const wchar_t* id;
    const wchar_t* type;
    const wchar_t* name;
  } cases[] = {
      {L"SkinXml:LoadSkinXml", L"SkinXml", L"LoadSkinXml"},
      {L"LoadSkinXml", L"SkinXml", L"LoadSkinXml"},
      {L"LAYOUT:XML_MAINWND", L"LAYOUT", L"XML_MAINWND"},
      {L"a:b:c", L"a", L"b:c"},
  };
  for (const Case& c : cases) {
    ResId id = ParseResId(c.id, L"SkinXml");
    EXPECT_EQ(id.type, c.type);
    EXPECT_EQ(id.name, c.name);
  }
}

TEST(ResProviderZip, PackageInMemory) {
  std::string zip = soui_test::MakeZip(kPackage);
  SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
  ASSERT_TRUE(provider->InitFromMemory(zip.data(), zip.size()));
  // The buffer is not kept: the package must survive its caller freeing it.
  std::fill(zip.begin(), zip.end(), '\0');
  ExpectPackageLookups(*provider);
}

TEST(ResProviderZip, EntryNameOutsideTheLocaleDoesNotSpoilThePackage) {
  std::map<std::string, std::string> files = kPackage;
  files["img/\xE5\x9B\xBE.png"] = "picture with a Chinese name";
  // Adds an entry whose name is flagged as UTF-8; the other entries must still resolve as usual.
  std::string zip = soui_test::MakeZip(files, {}, /*utf8_names=*/true);
  SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
  ASSERT_TRUE(provider->InitFromMemory(zip.data(), zip.size()));
  ExpectPackageLookups(*provider);
}

TEST(ResProviderZip, PasswordPackageOpensOnlyWithItsPassword) {
  std::string zip = soui_test::MakeZip(kPackage, "QWZTR");
  SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
  // The password used to build the zip opens it.
  EXPECT_TRUE(provider->InitFromMemory(zip.data(), zip.size(), "QWZTR"));
  ExpectPackageLookups(*provider);

  // A password differing only in case, an unrelated one and an empty one each fail. After a failed
  // Init, the provider answers no lookups, even though it held the package a moment before.
  for (const char* wrong : {"qwztr", "WRONG", ""}) {
    EXPECT_FALSE(provider->InitFromMemory(zip.data(), zip.size(), wrong)) << wrong;
    EXPECT_FALSE(provider->HasResource(L"LAYOUT", L"XML_MAINWND")) << wrong;
  }

  lumo::test::ScopedTempDir dir;
  // WriteFile returns the written path, so the same bytes are then opened from disk with the right
  // and the wrong password.
  auto path = dir.WriteFile("plugins/extendedSkin.snk", zip);
  EXPECT_TRUE(provider->InitFromFile(path.wstring(), "QWZTR"));
  EXPECT_EQ(Read(*provider, L"SkinXml", L"LoadSkinXml"), "<skin/>");
  EXPECT_FALSE(provider->InitFromFile(path.wstring(), "nope"));
}

TEST(ResProviderZip, DamagedOrMissingPackagesFailCleanly) {
  std::string zip = soui_test::MakeZip(kPackage);
  SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
  // Each damaged input below must return false: a zip cut in half, 4096 bytes of one repeated
  // value, a null pointer, a zero size, and a path that does not exist.
  std::string cut = zip.substr(0, zip.size() / 2);
  std::string noise(4096, '\x5a');
  std::string flipped = zip;
  // XOR with 0xFF inverts every bit of the byte at offset 40.
  flipped[40] = static_cast<char>(flipped[40] ^ 0xFF);  // inside the first entry's data
  EXPECT_FALSE(provider->InitFromMemory(cut.data(), cut.size()));
  EXPECT_FALSE(provider->InitFromMemory(noise.data(), noise.size()));
  EXPECT_FALSE(provider->InitFromMemory(nullptr, 10));
  EXPECT_FALSE(provider->InitFromMemory(zip.data(), 0));
  EXPECT_FALSE(provider->InitFromFile(L"/nonexistent/package.zip"));
  // A flipped byte may hit data or a header; either way no crash, and what
  // loads is never a half-read package.
  if (provider->InitFromMemory(flipped.data(), flipped.size())) {
    // When a package does load, it holds exactly as many entries as kPackage.
    EXPECT_EQ(provider->GetEntryCount(), kPackage.size());
  }
}

TEST(ResProviderFiles, UnpackedFolder) {
  lumo::test::ScopedTempDir dir;
  // Each entry is written under pkg/, and secret.txt sits one folder above it so the ".." lookup
  // has a real file to miss.
  for (const auto& [path, bytes] : kPackage) dir.WriteFile("pkg/" + path, bytes);
  dir.WriteFile("secret.txt", "outside");
  SAutoRefPtr<SResProviderFiles> provider(new SResProviderFiles, false);
  ASSERT_TRUE(provider->Init((dir.path() / "pkg").wstring()));
  ExpectPackageLookups(*provider);
  EXPECT_EQ(Read(*provider, L"..", L"secret.txt"), "<missing>");
  // Init on a folder that does not exist fails.
  EXPECT_FALSE(provider->Init((dir.path() / "nope").wstring()));
}

TEST(ResourceLookup, NewestProviderFirstAndXmlByTypedOrBareName) {
  auto app = soui_test::MakeApp();
  std::string older = soui_test::MakeZip({{"layout/dlg.xml", "<SOUI title=\"old\"/>"},
                                          {"layout/only_old.xml", "<SOUI title=\"kept\"/>"}});
  std::string newer = soui_test::MakeZip({{"layout/dlg.xml", "<SOUI title=\"new\"/>"},
                                          {"layout/broken.xml", "<SOUI"}});
  SAutoRefPtr<SResProviderZip> first(new SResProviderZip, false);
  SAutoRefPtr<SResProviderZip> second(new SResProviderZip, false);
  ASSERT_TRUE(first->InitFromMemory(older.data(), older.size()));
  ASSERT_TRUE(second->InitFromMemory(newer.data(), newer.size()));
  app->AddResProvider(first, nullptr);
  // The provider added last is searched first, so "dlg" resolves to the newer package's "new"
  // title.
  app->AddResProvider(second, nullptr);

  pugi::xml_document doc;
  ASSERT_TRUE(app->LoadXmlDocment(doc, L"LAYOUT:dlg"));
  EXPECT_STREQ(doc.document_element().attribute("title").value(), "new");
  ASSERT_TRUE(app->LoadXmlDocment(doc, L"dlg"));  // bare name: the layout type
  EXPECT_STREQ(doc.document_element().attribute("title").value(), "new");
  // The third argument gives the type for a bare name; only_old exists only in the older provider,
  // so the lookup falls through to it.
  ASSERT_TRUE(app->LoadXmlDocment(doc, L"only_old", L"LAYOUT"));
  EXPECT_STREQ(doc.document_element().attribute("title").value(), "kept");
  EXPECT_FALSE(app->LoadXmlDocment(doc, L"LAYOUT:missing"));
  // A layout that exists but does not parse makes LoadXmlDocment return false.
  EXPECT_FALSE(app->LoadXmlDocment(doc, L"LAYOUT:broken"));
}

TEST(ResourceLookup, InitTablesFeedStringsColoursAndSkins) {
  auto app = soui_test::MakeApp();
  // Builds a 40x10 red strip and encodes it as PNG in memory; with states="4", the skin below must
  // measure 10x10.
  QImage strip(40, 10, QImage::Format_ARGB32);
  strip.fill(Qt::red);
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    strip.save(&buffer, "PNG");
  }
  std::string zip = soui_test::MakeZip({
      {"uidef/xml_init.xml",
       "<uidef><font face=\"Sans\" size=\"15\"/><string src=\"values:string\"/>"
       "<color><item name=\"bg\" value=\"#eeeeee\"/><item name=\"alias\" value=\"@color/bg\"/></color>"
       "<skin src=\"values:skin\"/><style><class name=\"title\" colorText=\"#ff0000\"/></style></uidef>"},
      {"values/string.xml", "<string><item name=\"app\" value=\"Lumo图片查看器\"/></string>"},
      {"values/skin.xml", "<skin><imglist name=\"btn\" src=\"img:strip\" states=\"4\"/></skin>"},
      {"img/strip.png", std::string(png.constData(), static_cast<size_t>(png.size()))},
  });
  SAutoRefPtr<SResProviderZip> provider(new SResProviderZip, false);
  ASSERT_TRUE(provider->InitFromMemory(zip.data(), zip.size()));
  app->AddResProvider(provider);  // the default key loads the init tables

  EXPECT_EQ(app->GetString(L"@string/app"), L"Lumo图片查看器");
  // An unknown "@string/" key yields the text after the slash, and a string without the prefix is
  // returned unchanged.
  EXPECT_EQ(app->GetString(L"@string/none"), L"none");
  EXPECT_EQ(app->GetString(L"plain"), L"plain");
  // The resolver is consulted before the table: "app" now gives the resolver's text instead of the
  // table's value.
  app->SetStringResolver([](const std::wstring& key) {
    return key == L"app" ? std::wstring(L"Lumo Viewer") : std::wstring();
  });
  EXPECT_EQ(app->GetString(L"@string/app"), L"Lumo Viewer");
  // The alias resolves through "@color/bg" to #eeeeee with full alpha, which is 0xFFEEEEEE.
  EXPECT_EQ(SApplication::ColorFromValue(L"@color/alias"), 0xFFEEEEEEu);
  // The font's size="15" from the init table becomes the default font's pixel size.
  EXPECT_EQ(app->GetDefaultFont(100).pixelSize(), 15);
  EXPECT_TRUE(app->GetStyleClass(L"title"));
  SSkinObjBase* skin = app->GetSkinPoolMgr()->GetSkin(L"btn", 100);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetStates(), 4);
  EXPECT_EQ(skin->GetSkinSize(), QSize(10, 10));
}

}  // namespace
}  // namespace SOUI
