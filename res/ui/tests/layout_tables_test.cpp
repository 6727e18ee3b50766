/*
 * Loads every layout and table of each UI package and checks four things. Every control tag must
 * be buildable by the toolkit. Every skin in values/skin.xml must resolve, and a skin that names a
 * picture must have a non-empty size. Colour, string and skin references must resolve, and the
 * design fonts must fall back to a face with Chinese glyphs. Each test builds a package app with
 * MakePackageApp and reads files through LoadXml. Tag collection stops at controls whose children
 * are data, and tags known only to the application shell are accepted from a fixed list.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QFontInfo>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "platform/soui/s_skin_obj_base.h"
#include "platform/soui/s_window.h"
#include "platform/soui/toolkit_text.h"
#include "common/tests/ui_package_env.h"

namespace ui_test {
namespace {

// Tags the application shell registers for its own controls before any
// layout is loaded; the toolkit itself does not know them.
const std::set<std::string> kApplicationTags = {
    "radioex",   "radio2",     "iconbtn",       "checkbox2",      "tileviewex",
    "propgrid",  "AniWindow",  "userbtn",       "iconbar",        "imgcanvas",
    "rectreectrl", "imageMask", "userface",     "textcustombutton", "desktoprect",
    "listboxex", "comboboxex", "thumbimg",      "gridview",       "paintbar",
    "GdiplushText", "HollowfontText", "timepicker", "extimgbtn",  "animextimgbtn",
    "autodropbutton", "toolbox", "aerialview",  "textex",         "reddotbar",
    "reddotbarRadio", "pictoolbarwnd"};

// Toolkit controls that are still being written; each goes from this list
// as it lands.
const std::set<std::string> kToolkitTagsToCome = {};

// Controls whose child elements are their own data, not child windows.
const std::set<std::string> kDataChildren = {"realwnd", "propgrid"};

// Walks element children depth first, adding each tag name and skipping text and comment nodes.
// For realwnd and propgrid the tag itself is recorded but its children are not, because they are
// data rather than windows.
void CollectTags(const pugi::xml_node& node, std::set<std::string>* tags) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    tags->insert(child.name());
    if (!kDataChildren.count(child.name())) CollectTags(child, tags);
  }
}

// Reports a parse failure with pugixml's description and byte offset but does not stop the test.
// The returned document is then empty, and the callers' later asserts on its root catch it.
pugi::xml_document LoadXml(const fs::path& file) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_file(file.c_str());
  EXPECT_TRUE(parsed) << file << ": " << parsed.description() << " at " << parsed.offset;
  return doc;
}

// For each package, the layout folder must not be empty, and every package except viewer must have
// a LAYOUT resource named XML_MAINWND. Every layout must start with SOUI or menu, and each tag
// under <root> must either be creatable by the toolkit or appear in one of the two allow lists.
TEST(UiPackageLayouts, EveryLayoutParsesAndUsesKnownControls) {
  for (const char* package : kPackages) {
    auto app = MakePackageApp(package);
    ASSERT_NE(app, nullptr) << package;
    std::vector<fs::path> layouts = XmlFiles(PackageDir(package) / "layout");
    EXPECT_FALSE(layouts.empty()) << package;
    EXPECT_TRUE(app->HasResource(L"LAYOUT", L"XML_MAINWND") ||
                std::string(package) == "viewer") << package;
    for (const fs::path& file : layouts) {
      pugi::xml_document doc = LoadXml(file);
      pugi::xml_node top = doc.document_element();
      const std::string kind = top.name();
      ASSERT_TRUE(kind == "SOUI" || kind == "menu") << file << " starts with <" << kind << ">";
      if (kind == "menu") continue;  // menus are checked by their ids
      ASSERT_TRUE(top.child("root")) << file << " has no <root>";
      std::set<std::string> tags;
      CollectTags(top.child("root"), &tags);
      for (const std::string& tag : tags) {
        // Creating a window is the only test of whether the toolkit knows a tag: a null pointer
        // means unknown, and any window that is created is deleted at once.
        SOUI::SWindow* window = app->CreateWindowByName(SOUI::Utf8ToWide(tag));
        bool known = window != nullptr;
        delete window;
        EXPECT_TRUE(known || kApplicationTags.count(tag) || kToolkitTagsToCome.count(tag))
            << file.filename() << " uses the unknown control <" << tag << ">";
      }
    }
  }
}

// Collects the name attribute of every element directly under the skin table's root; nested
// elements are not visited.
std::set<std::string> SkinNames(const std::string& package) {
  std::set<std::string> names;
  pugi::xml_document doc = LoadXml(PackageDir(package) / "values" / "skin.xml");
  for (pugi::xml_node skin : doc.document_element().children())
    if (skin.type() == pugi::node_element) names.insert(skin.attribute("name").value());
  return names;
}

// Looks up every element of values/skin.xml by name in the app's builtin skin pool, calling
// GetSkin with 100. A skin that fails to load stops the test, and a skin with a src attribute must
// also report a non-empty size.
TEST(UiPackageLayouts, InitTablesLoadEverySkinWithItsPicture) {
  for (const char* package : kPackages) {
    auto app = MakePackageApp(package);
    ASSERT_NE(app, nullptr) << package;
    pugi::xml_document doc = LoadXml(PackageDir(package) / "values" / "skin.xml");
    for (pugi::xml_node element : doc.document_element().children()) {
      if (element.type() != pugi::node_element) continue;
      const std::string name = element.attribute("name").value();
      SOUI::SSkinObjBase* skin =
          app->GetBuiltinSkinPool()->GetSkin(SOUI::Utf8ToWide(name), 100);
      ASSERT_NE(skin, nullptr) << package << ": skin " << name << " <" << element.name() << ">";
      if (element.attribute("src")) {
        // A missing picture leaves the skin empty; the frames must split it evenly.
        QSize size = skin->GetSkinSize();
        EXPECT_FALSE(size.isEmpty()) << package << ": the picture of " << name;
      }
    }
  }
}

// Every "@color/", "@string/" and skin a layout or table names must exist:
// the toolkit falls back silently (black text, no skin, the key as text).
TEST(UiPackageLayouts, EveryReferenceResolves) {
  // Sets the active language before any app is built; if it cannot be set, the whole test stops.
  ASSERT_TRUE(UseLanguage("Chinese"));
  // Records, per language, the name of every translation element in that language's bundle, so
  // each string key can be checked against all languages.
  std::map<std::string, std::set<std::string>> bundleKeys;
  for (const char* language : kLanguages) {
    pugi::xml_document bundle = LoadXml(fs::path(LUMO_LANG_SOURCE_DIR) / (std::string(language) + ".xml"));
    for (pugi::xml_node item : bundle.document_element().children("translation"))
      bundleKeys[language].insert(item.attribute("name").value());
  }
  // Attribute names whose values are skin names. This set must match the attributes in the XPath
  // query below, which only finds the elements that carry them.
  const std::set<std::string> skinAttributes = {"skin", "bkgndSkin", "posSkin", "itemSkin",
                                                "checkSkin", "icon"};
  for (const char* package : kPackages) {
    auto app = MakePackageApp(package);
    ASSERT_NE(app, nullptr) << package;
    std::set<std::string> skins = SkinNames(package);
    std::vector<fs::path> files = XmlFiles(PackageDir(package) / "layout");
    // Each package's init table is scanned along with its layouts.
    files.push_back(PackageDir(package) / "uidef" / "xml_init.xml");
    for (const fs::path& file : files) {
      pugi::xml_document doc = LoadXml(file);
      std::vector<std::string> values;
      CollectValues(doc.document_element(), &values);
      for (std::string value : values) {
        // Blanks around a value are trimmed before the prefix test, so " @color/x " still counts
        // as a colour reference.
        value = std::string(SOUI::WideToUtf8(SOUI::TrimBlanks(SOUI::Utf8ToWide(value))));
        // rfind(prefix, 0) == 0 is a starts-with test. substr(7) and substr(8) drop the @color/
        // and @string/ prefixes to leave the key, so @string/ok gives ok.
        if (value.rfind("@color/", 0) == 0) {
          EXPECT_TRUE(app->GetColorByName(SOUI::Utf8ToWide(value.substr(7)), nullptr))
              << file.filename() << " names the missing colour " << value;
        } else if (value.rfind("@string/", 0) == 0) {
          const std::string key = value.substr(8);
          for (const char* language : kLanguages)
            EXPECT_TRUE(bundleKeys[language].count(key))
                << file.filename() << ": " << key << " is missing from " << language;
        }
      }
      // Skin references are checked on raw, untrimmed attribute values, against the names read
      // from skin.xml rather than through the app.
      for (pugi::xpath_node hit : doc.select_nodes("//*[@skin or @bkgndSkin or @posSkin or "
                                                   "@itemSkin or @checkSkin or @icon]")) {
        for (pugi::xml_attribute attr : hit.node().attributes()) {
          if (!skinAttributes.count(attr.name())) continue;
          EXPECT_TRUE(skins.count(attr.value()))
              << package << "/" << file.filename().string() << ": <" << hit.node().name()
              << " name=\"" << hit.node().attribute("name").value() << "\"> wants the missing skin "
              << attr.value();
        }
      }
    }
  }
}

// The layouts ask for "微软雅黑" and "宋体"; Linux has neither, so they must
// land on a face that holds Chinese glyphs.
TEST(UiPackageLayouts, DesignFontsRenderChinese) {
  // Only the viewer package's default font is checked, together with a font requested by the
  // second design face name.
  auto app = MakePackageApp("viewer");
  ASSERT_NE(app, nullptr);
  QFont packageFont = app->GetDefaultFont(100);
  QFont song(QString::fromUtf8("宋体"));
  for (const QFont& font : {packageFont, song}) {
    QFontInfo info(font);
    EXPECT_TRUE(info.family().contains(QStringLiteral("CJK"))) << info.family().toStdString();
    EXPECT_TRUE(QFontMetrics(font).inFontUcs4(0x56FE)) << info.family().toStdString();  // 图
  }
  // The default font obtained with the argument 100 must resolve to 12 pixels.
  EXPECT_EQ(QFontInfo(packageFont).pixelSize(), 12);
}

}  // namespace
}  // namespace ui_test
