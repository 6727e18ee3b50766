/*
 * Tests CLangManager, which reads an index file listing languages and their bundle files, then
 * loads each bundle into a key to text map. PickStartLanguage chooses a start language,
 * SetCurrentLanguage selects one, and Lookup reads from the current map only. The fixtures write
 * small XML files to temporary folders to pin down parsing rules, reading order, the handling of
 * damaged input and fallbacks. A process-wide instance behind GetInstance, SetCurrentLanguage and
 * GetLangText is also tested for switching while another thread reads. The shipped res/lang
 * bundles are checked against the full list of keys the windows request. XmlNestingWithin, the
 * depth check for XML text, is tested as well.
 */
#include "common/lang_manager.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml_nesting.h"
#include "tests/support/test_env.h"

namespace {

using lumo::test::ScopedTempDir;

// Wraps items in the "language" root the manager expects; any other root name makes InitFromFolder
// fail.
std::string Index(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language>\n" + items + "</language>\n";
}

// The type doubles as the item's name; the file is taken relative to the lang folder.
std::string Item(const std::string& type, const std::string& file) {
  return "<item><type>" + type + "</type><name>" + type + "</name><file>" + file +
         "</file></item>\n";
}

// The "translationbundle" root is required; a bundle with another root is rejected.
std::string Bundle(const std::string& translations) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<translationbundle>\n" + translations +
         "</translationbundle>\n";
}

// Key and text are inserted without escaping, so callers pass only plain text.
std::string Text(const std::string& key, const std::string& text) {
  return "<translation name=\"" + key + "\">" + text + "</translation>\n";
}

// A lang folder with "Chinese" and "English" bundles of two keys each.
void WriteTwoLanguages(const ScopedTempDir& dir) {
  // The index lists Chinese first and English second, each with its own bundle file.
  dir.WriteFile("lang/lang_idx.xml", Index(Item("Chinese", "zh.xml") + Item("English", "en.xml")));
  // The bundles share IDS_A, and each holds one key the other lacks, so a lookup that crossed
  // languages would show.
  dir.WriteFile("lang/zh.xml", Bundle(Text("IDS_A", "打开") + Text("IDS_ONLY_ZH", "仅中文")));
  dir.WriteFile("lang/en.xml", Bundle(Text("IDS_A", "Open") + Text("IDS_ONLY_EN", "English only")));
}

// InitFromFolder takes wide strings for both the index name and the folder.
std::wstring Wide(const std::filesystem::path& path) { return path.wstring(); }

TEST(LangManager, StartLanguageIsTheStoredOneWhenListedElseChinese) {
  ScopedTempDir dir;
  WriteTwoLanguages(dir);
  LM::CLangManager manager;
  ASSERT_TRUE(manager.InitFromFolder(L"lang_idx.xml", Wide(dir.path() / "lang")));

  struct Case {
    const char* stored;
    const char* start;
  } cases[] = {{"English", "English"}, {"Chinese", "Chinese"}, {"French", "Chinese"},
               {"english", "Chinese"}, {"", "Chinese"}};
  for (const Case& c : cases) EXPECT_EQ(manager.PickStartLanguage(c.stored), c.start) << c.stored;

  // An index that does not even list "Chinese" still falls back to it.
  ScopedTempDir english_only;
  english_only.WriteFile("lang/lang_idx.xml", Index(Item("English", "en.xml")));
  LM::CLangManager other;
  ASSERT_TRUE(other.InitFromFolder(L"lang_idx.xml", Wide(english_only.path() / "lang")));
  // The fallback is the fixed name "Chinese", not the first listed language; here it is not listed
  // at all.
  EXPECT_EQ(other.PickStartLanguage("German"), "Chinese");
}

TEST(LangManager, LookupGivesTheCurrentLanguagesTextOrEmpty) {
  ScopedTempDir dir;
  WriteTwoLanguages(dir);
  LM::CLangManager manager;
  ASSERT_TRUE(manager.InitFromFolder(L"lang_idx.xml", Wide(dir.path() / "lang")));

  // A freshly initialised manager has no current language, so every lookup is empty.
  EXPECT_EQ(manager.Lookup("IDS_A"), "") << "no current language yet";
  manager.SetCurrentLanguage("Chinese");
  EXPECT_EQ(manager.Lookup("IDS_A"), "打开");
  EXPECT_EQ(manager.Lookup("IDS_MISSING"), "");
  EXPECT_EQ(manager.Lookup("IDS_ONLY_EN"), "") << "never another language's text";
  manager.SetCurrentLanguage("English");
  EXPECT_EQ(manager.Lookup("IDS_A"), "Open");
  manager.SetCurrentLanguage("Klingon");  // taken as it is, not checked
  EXPECT_EQ(manager.GetCurrentLanguage(), "Klingon");
  // An unlisted current language has no bundle, so every lookup gives the empty string.
  EXPECT_EQ(manager.Lookup("IDS_A"), "");
}

TEST(LangManager, BundleRules) {
  ScopedTempDir dir;
  dir.WriteFile("lang/lang_idx.xml", Index(Item("Chinese", "zh.xml")));
  // The first attribute's value is taken as the key, whatever the attribute is called, and the
  // element's own name is not checked.
  dir.WriteFile("lang/zh.xml",
                Bundle(Text("IDS_DUP", "first") + Text("IDS_DUP", "second") +
                       "<!-- a comment between translations -->\n"
                       "<translation id=\"IDS_OTHER_ATTR\" extra=\"IDS_IGNORED\">other</translation>\n"
                       "<note key=\"IDS_OTHER_ELEMENT\">read as well</note>\n"
                       "<translation>no attribute</translation>\n"
                       "<translation name=\"IDS_NO_TEXT\"></translation>\n"
                       "<translation name=\"IDS_CHILD_FIRST\"><b>x</b>text</translation>\n" +
                       Text("IDS_LAST", "last")));
  LM::CLangManager manager;
  ASSERT_TRUE(manager.InitFromFolder(L"lang_idx.xml", Wide(dir.path() / "lang")));
  manager.SetCurrentLanguage("Chinese");

  // Of two elements with the same key, the first one read is kept.
  EXPECT_EQ(manager.Lookup("IDS_DUP"), "first");
  // The key comes from the first attribute, here "id"; the value of the second attribute, "extra",
  // never becomes a key.
  EXPECT_EQ(manager.Lookup("IDS_OTHER_ATTR"), "other");
  EXPECT_EQ(manager.Lookup("IDS_IGNORED"), "");
  // A "note" element is read like a translation, because only its first attribute and first child
  // are used.
  EXPECT_EQ(manager.Lookup("IDS_OTHER_ELEMENT"), "read as well");
  // An element with no text stores nothing, so the lookup falls through to the empty default.
  EXPECT_EQ(manager.Lookup("IDS_NO_TEXT"), "");
  EXPECT_EQ(manager.Lookup("IDS_CHILD_FIRST"), "") << "text must be the first child";
  EXPECT_EQ(manager.Lookup("IDS_LAST"), "last") << "skipped elements do not end the walk";
}

TEST(LangManager, IndexRules) {
  ScopedTempDir dir;
  // The index starts with a non-item element, lists Chinese twice with different files, and names
  // English in an "entry" element.
  dir.WriteFile("lang/lang_idx.xml",
                Index("<before><type>Early</type><file>e.xml</file></before>\n" +
                      Item("Chinese", "zh.xml") + "<!-- comment -->\n" +
                      Item("Chinese", "other.xml") +
                      "<entry><type>English</type><file>en.xml</file></entry>\n"));
  dir.WriteFile("lang/zh.xml", Bundle(Text("IDS_A", "first index item")));
  dir.WriteFile("lang/other.xml", Bundle(Text("IDS_A", "second index item")));
  LM::CLangManager manager;
  ASSERT_TRUE(manager.InitFromFolder(L"lang_idx.xml", Wide(dir.path() / "lang")));

  EXPECT_FALSE(manager.HasLanguage("Early")) << "reading starts at the first \"item\"";
  EXPECT_TRUE(manager.HasLanguage("English")) << "later elements count whatever their name";
  manager.SetCurrentLanguage("Chinese");
  // The first of the duplicate Chinese items decides which file is loaded.
  EXPECT_EQ(manager.Lookup("IDS_A"), "first index item");
  manager.SetCurrentLanguage("English");
  EXPECT_EQ(manager.Lookup("IDS_A"), "") << "a missing bundle file gives no texts";
}

TEST(LangManager, DamagedFilesFailCleanly) {
  // Deep enough to overflow the stack of a recursive parser.
  std::string deep = "<translationbundle>";
  // 200000 levels of nesting, far beyond anything a real bundle holds.
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  deep += "</translationbundle>";

  // The bad bundles are an empty file, a cut-off element, a wrong root, binary bytes and extreme
  // nesting. The explicit length of 9 keeps the embedded zero byte inside the string.
  const std::string bad_bundles[] = {
      "",
      "<translationbundle><translation name=\"IDS_A\">cut off",
      "<wrongroot>" + Text("IDS_A", "x") + "</wrongroot>",
      std::string("\x00\xff\xfe<<>>&&", 9),
      deep,
  };
  for (const std::string& bytes : bad_bundles) {
    ScopedTempDir dir;
    dir.WriteFile("zh.xml", bytes);
    LM::LangItem item;
    item.path = (dir.path() / "zh.xml").string();
    // LoadBundle is static and reads item.path into item.bundle. On failure the bundle stays
    // empty, so the cut-off case keeps no partly read key.
    EXPECT_FALSE(LM::CLangManager::LoadBundle(item)) << bytes.substr(0, 40);
    EXPECT_TRUE(item.bundle.empty());
  }

  // The bad indexes are an empty file, a cut-off file and a wrong root; the bundle beside them is
  // valid, so only the index is at fault.
  const std::string bad_indexes[] = {"", "<language><item>", "<languages>" + Item("Chinese", "zh.xml") + "</languages>"};
  for (const std::string& bytes : bad_indexes) {
    ScopedTempDir dir;
    dir.WriteFile("lang/lang_idx.xml", bytes);
    dir.WriteFile("lang/zh.xml", Bundle(Text("IDS_A", "x")));
    LM::CLangManager manager;
    EXPECT_FALSE(manager.InitFromFolder(L"lang_idx.xml", Wide(dir.path() / "lang"))) << bytes;
    EXPECT_FALSE(manager.HasLanguage("Chinese"));
    // After a failed init the manager is still usable: picking, setting and looking up all work
    // and simply give nothing.
    manager.SetCurrentLanguage(manager.PickStartLanguage("Chinese"));
    EXPECT_EQ(manager.Lookup("IDS_A"), "");
  }

  LM::CLangManager missing;
  // A folder that does not exist fails in the same way as a bad index.
  EXPECT_FALSE(missing.InitFromFolder(L"lang_idx.xml", L"/nonexistent/lang"));
}

TEST(XmlNesting, CountsElementsNotMarkup) {
  struct Case {
    const char* text;
    int max_depth;
    bool within;
  } cases[] = {
      {"<a><b><c/></b></a>", 2, true},
      {"<a><b><c></c></b></a>", 2, false},
      {"<a><!-- <b><c><d> --></a>", 1, true},
      {"<a><![CDATA[<b><c>]]></a>", 1, true},
      {"<?xml version=\"1.0\"?><!DOCTYPE a><a x=\"<b>\" y='/>'></a>", 1, true},
      {"<a></a><b></b><c></c>", 1, true},
  };
  // Only real element starts count toward depth. Self-closing elements, comments, CDATA,
  // declarations, DOCTYPE, siblings, and '<' or '/>' inside quoted attribute values do not. For
  // example, "<a><b><c/></b></a>" reaches depth 2, while "<a><b><c></c></b></a>" reaches 3.
  for (const Case& c : cases) EXPECT_EQ(LM::XmlNestingWithin(c.text, c.max_depth), c.within) << c.text;
}

// The manager of the process, loaded once from a folder that lives as long
// as the test program.
void InitProcessManager() {
  // A function-local static makes the singleton load exactly once per test process, however many
  // tests call this helper.
  static const bool loaded = [] {
    const std::filesystem::path folder = lumo::test::SandboxRoot() / "process-lang";
    std::filesystem::create_directories(folder);
    // Each ofstream is a temporary, so the file is flushed and closed at the end of its statement,
    // before InitFromFolder reads it.
    std::ofstream(folder / "lang_idx.xml")
        << Index(Item("Chinese", "zh.xml") + Item("English", "en.xml"));
    std::ofstream(folder / "zh.xml") << Bundle(Text("IDS_A", "打开"));
    std::ofstream(folder / "en.xml") << Bundle(Text("IDS_A", "Open"));
    return LM::CLangManager::GetInstance()->InitFromFolder(L"lang_idx.xml", folder.wstring());
  }();
  // ASSERT inside a helper returns only from the helper; the calling test is still marked as
  // failed.
  ASSERT_TRUE(loaded);
}

TEST(GetLangText, ConvertsTheFoundTextAndGivesEmptyForAMissingKey) {
  InitProcessManager();
  // The free SetCurrentLanguage acts on the process-wide instance that InitProcessManager loaded.
  LM::SetCurrentLanguage("Chinese");
  // The key goes in as a wide string and the UTF-8 text comes back converted to a wide string.
  EXPECT_EQ(LM::GetLangText(L"IDS_A"), L"打开");
  EXPECT_EQ(LM::GetLangText(L"IDS_MISSING"), L"");
  EXPECT_EQ(LM::GetLangText(L""), L"");
}

TEST(GetLangText, SwitchingWhileAnotherThreadLooksUpIsSafe) {
  InitProcessManager();
  std::atomic<bool> stop{false};
  std::atomic<int> odd_texts{0};
  std::thread reader([&] {
    while (!stop.load()) {
      const std::wstring text = LM::GetLangText(L"IDS_A");
      // Any text other than one of the two complete translations would mean a lookup saw a
      // half-switched state.
      if (text != L"打开" && text != L"Open") ++odd_texts;
      (void)LM::CLangManager::GetInstance()->GetCurrentLanguage();
    }
  });
  // 20000 alternating switches give the reader thread many chances to overlap a switch.
  for (int i = 0; i < 20000; ++i) LM::SetCurrentLanguage(i % 2 ? "English" : "Chinese");
  stop = true;
  reader.join();
  EXPECT_EQ(odd_texts.load(), 0);
}

// Every "IDS_" key the suite's windows ask for.
const char* const kShippedKeys[] = {
    "IDS_CAPTURE_BMPFILE",
    "IDS_CAPTURE_DISKFULL",
    "IDS_CAPTURE_ENCODEFAILED",
    "IDS_CAPTURE_ERR_EMPTY",
    "IDS_CAPTURE_ERR_NOPORTAL",
    "IDS_CAPTURE_ERR_NOSCREEN",
    "IDS_CAPTURE_ERR_NOWINDOW",
    "IDS_CAPTURE_ERR_REFUSED",
    "IDS_CAPTURE_ERR_UNREADABLE",
    "IDS_CAPTURE_ERR_UNSUPPORTED",
    "IDS_CAPTURE_NAMESTEM",
    "IDS_CAPTURE_PLACEFAILED",
    "IDS_CAPTURE_REPLACE",
    "IDS_CAPTURE_SAVEFAILED",
    "IDS_CAPTURE_SAVETITLE",
    "IDS_CAPTURE_TIP_ARROW",
    "IDS_CAPTURE_TIP_CANCEL",
    "IDS_CAPTURE_TIP_ELLIPSE",
    "IDS_CAPTURE_TIP_FINISH",
    "IDS_CAPTURE_TIP_HIGHLIGHT",
    "IDS_CAPTURE_TIP_RECT",
    "IDS_CAPTURE_TIP_REDO",
    "IDS_CAPTURE_TIP_RESET",
    "IDS_CAPTURE_TIP_SAVE",
    "IDS_CAPTURE_TIP_SCRAWL",
    "IDS_CAPTURE_TIP_UNDO",
    "IDS_FILEEXT_FILE",
    "IDS_FILEEXT_OPEN",
    "IDS_FILEEXT_USER",
    "IDS_MAINAPP_ABOUTTITLE",
    "IDS_MAINAPP_ABOUTT_TXTCOPYRIGHT",
    "IDS_MAINAPP_ABOUTT_TXTMORE",
    "IDS_MAINAPP_AERIALVIEWWND",
    "IDS_MAINAPP_ANIMATION_BTNNEXTFRAME",
    "IDS_MAINAPP_ANIMATION_BTNPAUSE",
    "IDS_MAINAPP_ANIMATION_BTNPREVFRAME",
    "IDS_MAINAPP_ANIMATION_BTNPLAY",
    "IDS_MAINAPP_ANIMATION_ICON_IMAGEDROP",
    "IDS_MAINAPP_APPTITLE",
    "IDS_MAINAPP_BTNDELETE",
    "IDS_MAINAPP_BTNFITVIEW",
    "IDS_MAINAPP_BTNLEFTROTATE",
    "IDS_MAINAPP_BTNNEXT",
    "IDS_MAINAPP_BTNPREV",
    "IDS_MAINAPP_BTNRIGHTROTATE",
    "IDS_MAINAPP_BTNSLIDERPLAY",
    "IDS_MAINAPP_BTNZOOMIN",
    "IDS_MAINAPP_BTNZOOMOUT",
    "IDS_MAINAPP_CLOSE",
    "IDS_MAINAPP_CODE_EXIT",
    "IDS_MAINAPP_CODE_EXT",
    "IDS_MAINAPP_CODE_FILE",
    "IDS_MAINAPP_CODE_OPENWAY",
    "IDS_MAINAPP_CODE_PRE",
    "IDS_MAINAPP_CODE_SAVEAS",
    "IDS_MAINAPP_CODE_TRAY_EXIT",
    "IDS_MAINAPP_CODE_TRAY_OPENSOFTAPP",
    "IDS_MAINAPP_CODE_TRAY_SETING",
    "IDS_MAINAPP_CROP_CANCEL",
    "IDS_MAINAPP_CROP_SAVEAS",
    "IDS_MAINAPP_DELETE_FAIL_DENIED",
    "IDS_MAINAPP_DELETE_FAIL_MISSING",
    "IDS_MAINAPP_DELETE_FAIL_NOTRASH",
    "IDS_MAINAPP_DELETE_FAIL_OTHER",
    "IDS_MAINAPP_OPENWITH_FAIL_DENIED",
    "IDS_MAINAPP_OPENWITH_FAIL_GONE",
    "IDS_MAINAPP_OPENWITH_FAIL_MISSING",
    "IDS_MAINAPP_OPENWITH_FAIL_OTHER",
    "IDS_MAINAPP_ANSWER_NO",
    "IDS_MAINAPP_DELETE_QUESTION",
    "IDS_MAINAPP_DELETE_TITLE",
    "IDS_MAINAPP_ANSWER_YES",
    "IDS_MAINAPP_OPEN_ALLPICTURES",
    "IDS_MAINAPP_FAIL_CROPSAVE_TYPE",
    "IDS_MAINAPP_FAIL_CROPSAVE_ENCODE",
    "IDS_MAINAPP_FAIL_CROPSAVE_WRITE",
    "IDS_MAINAPP_FAIL_CROPSAVE_EMPTY",
    "IDS_MAINAPP_FAIL_DAMAGED",
    "IDS_MAINAPP_FAIL_UNSUPPORTEDKIND",
    "IDS_MAINAPP_FAIL_DECODERDIED",
    "IDS_MAINAPP_FAIL_TOOKTOOLONG",
    "IDS_MAINAPP_FAIL_BUSY",
    "IDS_MAINAPP_FAIL_FORMAT",
    "IDS_MAINAPP_FAIL_KEEPFORM",
    "IDS_MAINAPP_FAIL_KEEPRUNS",
    "IDS_MAINAPP_FAIL_LOADING",
    "IDS_MAINAPP_FAIL_NOTFILE",
    "IDS_MAINAPP_FAIL_NOTPICTURE",
    "IDS_MAINAPP_FAIL_READONLY",
    "IDS_MAINAPP_FAIL_SAVEFRAME",
    "IDS_MAINAPP_FAIL_TOOLARGE",
    "IDS_MAINAPP_FAIL_FILETOOLARGE",
    "IDS_MAINAPP_FAIL_UNREADABLE",
    "IDS_MAINAPP_DROP_MOVEONLY",
    "IDS_MAINAPP_FAIL_WRITE",
    "IDS_MAINAPP_FAIL_CHANGED",
    "IDS_MAINAPP_FAIL_ROTATE_NOMEMORY",
    "IDS_MAINAPP_FAIL_DISKFULL",
    "IDS_MAINAPP_FAIL_SAVE_DISKFULL",
    "IDS_MAINAPP_FAIL_SAVE_READONLY",
    "IDS_MAINAPP_FAIL_SAVE_NOFOLDER",
    "IDS_MAINAPP_FAIL_SAVE_ISFOLDER",
    "IDS_MAINAPP_FAIL_SAVE_NAMETOOLONG",
    "IDS_MAINAPP_FAIL_NOMEMORY",
    "IDS_MAINAPP_REDUCED_NOMEMORY",
    "IDS_MAINAPP_REDUCED_NOTFULL",
    "IDS_MAINAPP_FAIL_WALLPAPER",
    "IDS_MAINAPP_FAIL_WALLPAPER_DESKTOP",
    "IDS_MAINAPP_FAIL_WALLPAPER_COPY",
    "IDS_MAINAPP_FAIL_SHOWFOLDER",
    "IDS_MAINAPP_OPEN_FAIL_MISSING",
    "IDS_MAINAPP_OPEN_FAIL_STARTTYPE",
    "IDS_MAINAPP_OPEN_FAIL_TYPE",
    "IDS_MAINAPP_FAIL_SAVEAS_NOPICTURE",
    "IDS_MAINAPP_FAIL_SAVEAS_TYPE",
    "IDS_MAINAPP_FAIL_SAVEAS_ENCODE",
    "IDS_MAINAPP_FAIL_SAVEAS_WRITE",
    "IDS_MAINAPP_FAIL_SAVEAS_ICONSIZE",
    "IDS_MAINAPP_FAIL_COPY",
    "IDS_MAINAPP_FAIL_PRINT",
    "IDS_MAINAPP_NOPICTURE_SAVE",
    "IDS_MAINAPP_NOPICTURE_PRINT",
    "IDS_MAINAPP_WAIT_LOADING",
    "IDS_MAINAPP_NOPICTURE_COPY",
    "IDS_MAINAPP_NOPICTURE_WALLPAPER",
    "IDS_MAINAPP_NOPICTURE_CROP",
    "IDS_MAINAPP_NOPICTURE_ROTATE",
    "IDS_MAINAPP_SAVED_BESIDE",
    "IDS_MAINAPP_SWEPT_BACK",
    "IDS_MAINAPP_ROTATE_OTHER_KEPT",
    "IDS_MAINAPP_FAIL_SAVE_NAMETAKEN",
    "IDS_MAINAPP_SAVEAS_REPLACE",
    "IDS_MAINAPP_IMAGEINFO_CANCEL",
    "IDS_MAINAPP_IMAGEINFO_EXIF",
    "IDS_MAINAPP_IMAGEINFO_NORMAL",
    "IDS_MAINAPP_IMAGEINFO_OK",
    "IDS_MAINAPP_IMAGEINFO_TITLE",
    "IDS_MAINAPP_MAINMENU_ABOUT",
    "IDS_MAINAPP_MAINMENU_ASSAVEIMAGE",
    "IDS_MAINAPP_MAINMENU_CHECKNEWVERSION",
    "IDS_MAINAPP_MAINMENU_CHINESE",
    "IDS_MAINAPP_MAINMENU_DEFAULTSEESOFT",
    "IDS_MAINAPP_MAINMENU_ENGLISH",
    "IDS_MAINAPP_MAINMENU_FEEDBACK",
    "IDS_MAINAPP_MAINMENU_HOMEURL",
    "IDS_MAINAPP_MAINMENU_OPENIMAGE",
    "IDS_MAINAPP_MAINMENU_PRINTIMAGE",
    "IDS_MAINAPP_MAINMENU_SETING",
    "IDS_MAINAPP_MAINMENU_SETLANG",
    "IDS_MAINAPP_OPENFILE",
    "IDS_MAINAPP_PICTIPS",
    "IDS_MAINAPP_PROPERTYNORMAL_BASEINFO",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGCREATETIME",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGDIMENSION",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGMODIFYTIME",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGNAME",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGPATH",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGSIZE",
    "IDS_MAINAPP_PROPERTYNORMAL_IMGTYPE",
    "IDS_MAINAPP_RIGHTMENU_ACTUALSIZE",
    "IDS_MAINAPP_RIGHTMENU_ASSAVEIMAGE",
    "IDS_MAINAPP_RIGHTMENU_COPY",
    "IDS_MAINAPP_RIGHTMENU_CROP",
    "IDS_MAINAPP_RIGHTMENU_CUT",
    "IDS_MAINAPP_RIGHTMENU_DELETE",
    "IDS_MAINAPP_RIGHTMENU_FITVIEW",
    "IDS_MAINAPP_RIGHTMENU_FULLSCREEN",
    "IDS_MAINAPP_RIGHTMENU_IMAGEINFO",
    "IDS_MAINAPP_RIGHTMENU_LOCKRATE",
    "IDS_MAINAPP_RIGHTMENU_MODIFYSIZE",
    "IDS_MAINAPP_RIGHTMENU_MOUSEWHEELNEXT",
    "IDS_MAINAPP_RIGHTMENU_MOUSEWHEELZOOM",
    "IDS_MAINAPP_RIGHTMENU_OPENFILEDIR",
    "IDS_MAINAPP_RIGHTMENU_OPENIMAGE",
    "IDS_MAINAPP_RIGHTMENU_OPENWAYS",
    "IDS_MAINAPP_RIGHTMENU_PRINTIMAGE",
    "IDS_MAINAPP_RIGHTMENU_SETTINGDLG",
    "IDS_MAINAPP_RIGHTMENU_SETWALLPAPER",
    "IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_CENTER",
    "IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_STRETCHING",
    "IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_TITLE",
    "IDS_MAINAPP_RIGHTMENU_SLIDERPLAY",
    "IDS_MAINAPP_SAVEDILOG_TITLE",
    "IDS_MAINAPP_SAVING",
    "IDS_MAINAPP_SAVED",
    "IDS_MAINAPP_WAIT_SAVING",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_DELTATIME",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_ONESECOND",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_EXIT",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_INDEXTXT",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_NEXT",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_ONDECREASE",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_ONINCREASE",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_PAUSE",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_PLAY",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_PREV",
    "IDS_MAINAPP_SLIDERPLAYSTATUS_SETING",
    "IDS_MAINCONFIG_APPTITLE",
    "IDS_MAINCONFIG_CLOSE",
    "IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEW",
    "IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEWCHECK",
    "IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEWTIPS",
    "IDS_MAINCONFIG_FILEASSOCIATION_PICTITLE",
    "IDS_MAINCONFIG_FILEASSOCIATION_SELECT",
    "IDS_MAINCONFIG_FILEASSOCIATION_TIPSFILEASS",
    "IDS_MAINCONFIG_FILEASSOCIATION_UNSELECT",
    "IDS_MAINCONFIG_HABIT_DBCLICKIMAGE",
    "IDS_MAINCONFIG_HABIT_DELETETIPS",
    "IDS_MAINCONFIG_HABIT_EDITIMAGE",
    "IDS_MAINCONFIG_HABIT_ELSE",
    "IDS_MAINCONFIG_HABIT_MOUSEWHEELNEXTPAGE",
    "IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING",
    "IDS_MAINCONFIG_HABIT_MOUSEWHEELZOOM",
    "IDS_MAINCONFIG_HABIT_NOTOPERATION",
    "IDS_MAINCONFIG_HABIT_OPENMOREWND",
    "IDS_MAINCONFIG_HABIT_PAGETURINGWAIT",
    "IDS_MAINCONFIG_HABIT_PAGETURININGSLOW",
    "IDS_MAINCONFIG_HABIT_PAGETURININGSLOW_TIPS",
    "IDS_MAINCONFIG_HABIT_SAVEAUTORENAME",
    "IDS_MAINCONFIG_HABIT_TITLE",
    "IDS_MAINCONFIG_HABIT_TOGGLEWINDOW",
    "IDS_MAINCONFIG_HABIT_TOPMOSTALLWND",
    "IDS_MAINCONFIG_HABIT_USERMOUSEWHEEL",
    "IDS_MAINCONFIG_NORMAL_CLOSESTATUS",
    "IDS_MAINCONFIG_NORMAL_CLOSETRAY",
    "IDS_MAINCONFIG_NORMAL_DEFAUTSEEIMAGE",
    "IDS_MAINCONFIG_NORMAL_HEIGHTLOADMODE",
    "IDS_MAINCONFIG_NORMAL_HIDESHOWFLODER",
    "IDS_MAINCONFIG_NORMAL_MUSTEXIT",
    "IDS_MAINCONFIG_NORMAL_TITLE",
    "IDS_MAINCONFIG_OPTIONALLDEFAULT",
    "IDS_MAINCONFIG_OPTIONAPPLY",
    "IDS_MAINCONFIG_OPTIONCANCEL",
    "IDS_MAINCONFIG_OPTIONCURRENTDEFAULT",
    "IDS_MAINCONFIG_OPTIONFILEASSOCIATION",
    "IDS_MAINCONFIG_OPTIONHABIT",
    "IDS_MAINCONFIG_OPTIONNORMAL",
    "IDS_MAINCONFIG_OPTIONOK",
    "IDS_MAINCONFIG_OPTIONSLIDER",
    "IDS_MAINCONFIG_OPTIONUPDATE",
    "IDS_MAINCONFIG_SLIDER_INTERVALTIME",
    "IDS_MAINCONFIG_SLIDER_INTERVALRANGE",
    "IDS_MAINCONFIG_SLIDER_LOOPPLAY",
    "IDS_MAINCONFIG_SLIDER_ORDERPLAY",
    "IDS_MAINCONFIG_SLIDER_PLAYSPEED",
    "IDS_MAINCONFIG_SLIDER_RANDPLAY",
    "IDS_MAINCONFIG_SLIDER_REVERSEPLAY",
    "IDS_MAINCONFIG_SLIDER_RODERPLAY_TITLE",
    "IDS_MAINCONFIG_SLIDER_SECOUNDTIME",
    "IDS_MAINCONFIG_UPDATER_AUTOUPDATE",
    "IDS_MAINCONFIG_UPDATER_NOTAUTOUPDATE",
    "IDS_MAINCONFIG_UPDATER_TIPSUPDATE",
    "IDS_MAINCONFIG_UPDATER_TITLE",
    "IDS_SETTINGS_SAVE_FAIL",
    "IDS_SETTINGS_SAVE_FAIL_DENIED",
    "IDS_SETTINGS_SAVE_FAIL_DISKFULL",
    "IDS_UPDATE_BADSERVER",
    "IDS_UPDATE_BLOCK_DIGEST",
    "IDS_UPDATE_BLOCK_HTTP",
    "IDS_UPDATE_BLOCK_NOLINUX",
    "IDS_UPDATE_BADVERSION",
    "IDS_UPDATE_BLOCK_VERSION",
    "IDS_UPDATE_BTNUPDATE",
    "IDS_UPDATE_CANNOTINSTALL",
    "IDS_UPDATE_CERTIFICATE",
    "IDS_UPDATE_CHECKING",
    "IDS_UPDATE_DAMAGED",
    "IDS_UPDATE_DOWNLOADFAILED",
    "IDS_UPDATE_HTTPSTATUS",
    "IDS_UPDATE_INSTALLERSHOWN",
    "IDS_UPDATE_NETWORKERROR",
    "IDS_UPDATE_NOSERVER",
    "IDS_UPDATE_NOTDESCRIPTION",
    "IDS_UPDATE_NOTUPDATE",
    "IDS_UPDATE_TIMEDOUT",
    "IDS_UPDATE_TITLE",
    "IDS_UPDATE_TXTUPDATEPOSTIPS",
    "IDS_UPDATE_TXTUPDATETIPS",
    "IDS_UPDATE_UNREACHABLE",
    "IDS_UPDATE_UPDATEFINISH",
};

// LUMO_SOURCE_DIR overrides the location; otherwise the path goes three levels up from this source
// file to the source root, then into res/lang.
std::filesystem::path ShippedLangFolder() {
  if (const char* source = std::getenv("LUMO_SOURCE_DIR")) {
    return std::filesystem::path(source) / "res" / "lang";
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "res" / "lang";
}

// Reading in binary mode keeps the bytes exactly as stored, so counts match the file.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The search restarts one character past each hit, so overlapping hits all count: CountOf("aaa",
// "aa") is 2.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(ShippedLanguages, BothBundlesHoldEveryKeyWithARealText) {
  const std::filesystem::path folder = ShippedLangFolder();
  LM::CLangManager manager;
  // The folder is printed on failure, so a wrong source path is visible.
  ASSERT_TRUE(manager.InitFromFolder(L"lang_idx.xml", folder.wstring())) << folder;

  for (const char* language : {"Chinese", "English"}) {
    ASSERT_TRUE(manager.HasLanguage(language)) << language;
    manager.SetCurrentLanguage(language);
    for (const char* key : kShippedKeys) {
      EXPECT_FALSE(manager.Lookup(key).empty()) << language << " lacks " << key;
    }
  }

  for (const char* file : {"Chinese.xml", "English.xml"}) {
    // Every element was taken: no duplicate keys, no element without text.
    LM::LangItem item;
    item.path = (folder / file).string();
    ASSERT_TRUE(LM::CLangManager::LoadBundle(item)) << file;
    // The trailing space keeps "<translationbundle" out of the count. The map loses an entry for
    // each duplicate key or textless element, so equal counts mean none exist.
    EXPECT_EQ(item.bundle.size(), CountOf(ReadAll(folder / file), "<translation "));
    // Together with the per-key lookups above, this equal size means the bundle holds exactly the
    // listed keys and no others.
    EXPECT_EQ(item.bundle.size(), std::size(kShippedKeys)) << file;
    // Texts that the programs pass as printf formats must carry exactly the
    // conversions they are given; every other text must carry none.
    for (const auto& [key, text] : item.bundle) {
      // These four texts are used as format strings with one string argument. They need exactly
      // one '%', and it must start "%s"; for example, "%%" counts 2 and fails.
      if (key == "IDS_UPDATE_TXTUPDATETIPS" || key == "IDS_UPDATE_CANNOTINSTALL" ||
          key == "IDS_UPDATE_HTTPSTATUS" || key == "IDS_UPDATE_BADVERSION") {
        EXPECT_EQ(CountOf(text, "%"), 1u) << file;
        EXPECT_EQ(CountOf(text, "%s"), 1u) << file;
      } else {
        EXPECT_EQ(text.find('%'), std::string::npos) << file << " " << key;
      }
    }
  }

  manager.SetCurrentLanguage("Chinese");
  EXPECT_EQ(manager.Lookup("IDS_MAINAPP_APPTITLE"), "Lumo图片查看器");
  manager.SetCurrentLanguage("English");
  EXPECT_EQ(manager.Lookup("IDS_MAINAPP_APPTITLE"), "LumoImagebox");
}

}  // namespace
