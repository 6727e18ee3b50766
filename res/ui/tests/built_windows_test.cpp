/*
 * Builds the viewer's and the settings program's windows and menus from their resource packages,
 * once per language, and checks them against the layout files, the skin pictures and the language
 * texts. BuiltWindow creates a host window for one layout, shows it and pumps events before a test
 * reads it, and destroys it afterwards. The BuiltWindows fixture selects the language and makes
 * the viewer package's application before each test. A test that needs another package resets that
 * application first, since only one toolkit application may exist at a time. Pixel checks compare
 * screenshots with frames cut from the skin pictures, and every screenshot is also saved for
 * review.
 */
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QMenu>  // s_menu.h keeps a QPointer<QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include "platform/soui/s_host_wnd.h"
#include "platform/soui/s_menu.h"
#include "platform/soui/s_property_grid.h"
#include "platform/soui/toolkit_text.h"
#include "platform/win/ui/window_messages.h"
#include "common/tests/ui_package_env.h"

namespace ui_test {
namespace {

// The picture view's grey, expected from just below the caption down to just above the tool bar.
const QColor kViewBackground(238, 238, 238);

// Five passes let events that are posted while handling earlier events run too, so layout and
// painting have finished before a check.
void PumpPending() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Where a test leaves its pictures for review.
fs::path ShotDir() {
  // Uses LUMO_ARTIFACT_DIR/ui_shots when that variable is set and not empty, otherwise the build's
  // LUMO_UI_SHOT_DIR. The folder is created on each call.
  const char* artifacts = std::getenv("LUMO_ARTIFACT_DIR");
  fs::path dir = artifacts && *artifacts ? fs::path(artifacts) / "ui_shots" : fs::path(LUMO_UI_SHOT_DIR);
  fs::create_directories(dir);
  return dir;
}

// Frame `frame` of a drawn skin picture as the window shows it: over `under`.
QImage SkinFrame(const std::string& package, const std::string& picture, QSize frameSize,
                 int frame, const QColor& under) {
  // The skin picture is a strip of frames side by side, so frame n starts at x = width * n; with
  // 30 px frames, frame 1 starts at x 30. Drawing it over the window's background colour makes
  // transparent pixels compare as the window shows them.
  QImage strip((ArtDir(package) / "img" / (picture + ".png")).string().c_str());
  QImage out(frameSize, QImage::Format_ARGB32);
  out.fill(under);
  QPainter painter(&out);
  painter.drawImage(QPoint(0, 0), strip,
                    QRect(QPoint(frameSize.width() * frame, 0), frameSize));
  return out;
}

// Largest channel difference between two pictures of one size.
int Difference(const QImage& a, const QImage& b) {
  // 256 is more than any channel can differ (255 at most), so a size mismatch fails every
  // tolerance. Alpha is not compared.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                        std::abs(p.blue() - q.blue())});
    }
  return worst;
}

bool HasDarkPixel(const QImage& shot, const QRect& area) {
  // The area is inclusive of its bottom and right edges, as QRect defines them. A lightness below
  // 120 on the light backgrounds is taken as drawn text.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixelColor(x, y).lightness() < 120) return true;
  return false;
}

class BuiltWindow {
 public:
  // The popup is created with zero size, sent WM_INITDIALOG and then shown. Events are pumped
  // last, so the window has handled all of these before a test reads it.
  explicit BuiltWindow(const std::wstring& layout) : host_(layout) {
    host_.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0);
    host_.SendMessage(WM_INITDIALOG);
    host_.ShowWindow(SW_SHOWNORMAL);
    PumpPending();
  }
  // Pumping after destruction lets deferred clean-up run before the next window is built or the
  // application goes away.
  ~BuiltWindow() {
    host_.DestroyWindow();
    PumpPending();
  }
  SOUI::SHostWnd& host() { return host_; }
  SOUI::SWindow* Find(const wchar_t* name) { return host_.FindChildByName(name); }
  // Renders the host widget as it currently looks.
  QImage Grab() { return host_.GetHostWidget()->grab().toImage(); }

 private:
  SOUI::SHostWnd host_;
};

class BuiltWindows : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    language_ = GetParam();
    // Each test runs under its language; texts are later compared through GetLangText with that
    // language.
    ASSERT_TRUE(UseLanguage(language_));
    app_ = MakePackageApp("viewer");
    ASSERT_NE(app_, nullptr);
  }
  void Save(const QImage& shot, const std::string& what) {
    // Shots are named what_language.png, so the runs for both languages keep separate files.
    fs::path file = ShotDir() / (what + "_" + language_ + ".png");
    EXPECT_TRUE(shot.save(QString::fromStdString(file.string()))) << file;
  }
  std::string language_;
  std::unique_ptr<SOUI::SApplication> app_;
};

// The main window as it shows a picture: caption 27 px, the view's grey, the
// 43 px tool bar, and the close button's state frames.
TEST_P(BuiltWindows, MainWindowFrame) {
  BuiltWindow window(L"LAYOUT:XML_MAINWND");
  SOUI::SHostWnd& host = window.host();
  ASSERT_TRUE(host.IsLayoutBuilt());
  const std::wstring title = LM::GetLangText(L"IDS_MAINAPP_APPTITLE");
  ASSERT_FALSE(title.empty());
  EXPECT_EQ(host.GetWindowText(), title);
  EXPECT_EQ(window.Find(L"txt_title")->GetWindowText(), title);
  // The default page: its button's caption lets clicks through to the button.
  SOUI::SWindow* open = window.Find(L"btn_openfile");
  // The widget found at the button's centre must be the button itself, so the caption text over it
  // does not take the click.
  QPoint openCentre = open->GetWindowRect().center();
  EXPECT_EQ(host.GetHostWidget()->childAt(openCentre), open);
  EXPECT_EQ(window.Find(L"txt_openfile")->GetWindowText(), LM::GetLangText(L"IDS_MAINAPP_OPENFILE"));
  Save(window.Grab(), "viewer_mainwnd_default_page");

  // Hiding the default page and showing the tool bar gives the layout used while a picture is
  // shown.
  window.Find(L"layoutDefImage")->SetVisible(FALSE);
  window.Find(L"tool_bar")->SetAttribute(L"show", L"1", FALSE);
  PumpPending();

  QImage shot = window.Grab();
  Save(shot, "viewer_mainwnd");
  // The layout's own size; the pixel positions below are derived from it.
  ASSERT_EQ(shot.size(), QSize(968, 600));
  const int w = shot.width(), h = shot.height();
  EXPECT_EQ(window.Find(L"caption_wnd")->GetWindowRect().height(), 27);
  // The tool bar spans the bottom 43 rows: with h = 600 it starts at y 557.
  EXPECT_EQ(window.Find(L"tool_bar")->GetWindowRect(), QRect(0, h - 43, w, 43));

  // With w = 968 this is x 524.
  const int x = w / 2 + 40;  // clear of the title text and the footer's buttons
  // Rows 0 to 26 are the white caption, and the grey view starts at row 27. Row h - 44 (556) is
  // the view's last row, just above the tool bar.
  EXPECT_EQ(shot.pixelColor(x, 0), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(x, 26), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(x, 27), kViewBackground);
  EXPECT_EQ(shot.pixelColor(x, h / 2), kViewBackground);
  EXPECT_EQ(shot.pixelColor(x, h - 44), kViewBackground);
  // Row 557, the tool bar's first row, is its divider line; the rest of the bar is white down to
  // the last row.
  EXPECT_EQ(shot.pixelColor(4, h - 43), QColor(214, 214, 214));  // the tool bar's top line
  EXPECT_EQ(shot.pixelColor(4, h - 42), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(4, h - 1), QColor(Qt::white));
  // The area is where the title text is drawn, left of the caption's buttons.
  EXPECT_TRUE(HasDarkPixel(shot, QRect(32, 4, 200, 19))) << "no title text";

  const QSize button(30, 27);
  // The close button is the caption's top-right 30 x 27 px: x 938 to 967 for w = 968.
  QRect close(w - 30, 0, 30, 27);
  EXPECT_EQ(window.Find(L"btn_close")->GetWindowRect(), close);
  // Up to 2 per channel is allowed between the drawn button and frame 0 of its skin picture laid
  // over white.
  EXPECT_LE(Difference(shot.copy(close), SkinFrame("viewer", "caption_close", button, 0, Qt::white)), 2);
  // Forcing the hover state must switch the button to frame 1 of its strip.
  window.Find(L"btn_close")->ModifyState(SOUI::WndState_Hover, 0);
  shot = window.Grab();
  EXPECT_LE(Difference(shot.copy(close), SkinFrame("viewer", "caption_close", button, 1, Qt::white)), 2);
  // The tool bar button is compared at its own size against frame 0 over the bar's white.
  QRect fit = window.Find(L"btn_status_wnd_fit_view")->GetWindowRect();
  EXPECT_LE(Difference(shot.copy(fit), SkinFrame("viewer", "tool_fit_view", fit.size(), 0, Qt::white)), 2);
}

// One popup: the mouse-wheel question with its framed background and texts.
TEST_P(BuiltWindows, MouseWheelDialog) {
  BuiltWindow window(L"LAYOUT:XML_MOSEWHEEL_DLG");
  ASSERT_TRUE(window.host().IsLayoutBuilt());
  QImage shot = window.Grab();
  Save(shot, "viewer_mousewheel_dlg");
  // The dialog's layout size. The pixel checks below use its left edge at mid-height and a point
  // near its bottom centre.
  ASSERT_EQ(shot.size(), QSize(360, 180));
  QImage frame((ArtDir("viewer") / "img" / "dialog_bg.png").string().c_str());
  ASSERT_FALSE(frame.isNull());
  // The background picture is stretched: its edge pixel must appear at the dialog's left border,
  // and a pixel from inside its border must fill the interior.
  EXPECT_EQ(shot.pixelColor(0, 90), frame.pixelColor(0, 12));        // border
  EXPECT_EQ(shot.pixelColor(180, 170), frame.pixelColor(12, 12));    // inside
  EXPECT_EQ(window.Find(L"txt_mouse_wheel_set")->GetWindowText(),
            LM::GetLangText(L"IDS_MAINCONFIG_HABIT_MOUSEWHEELSETING"));
  EXPECT_TRUE(HasDarkPixel(shot, QRect(12, 6, 120, 20))) << "no title text";
  // The setting's text must be drawn within its own control.
  EXPECT_TRUE(HasDarkPixel(shot, window.Find(L"txt_mouse_wheel_set")->GetWindowRect()));
}

// Every window layout of every package builds at its own size, and every
// named control whose class exists is found by its name. The pictures are
// kept for review.
TEST_P(BuiltWindows, EveryLayoutBuilds) {
  // The fixture's application is dropped before each package's own application is made. Each loop
  // pass's application ends with that pass.
  app_.reset();  // one toolkit application at a time
  for (const char* package : kPackages) {
    auto app = MakePackageApp(package);
    ASSERT_NE(app, nullptr) << package;
    // Registered so that layouts using the property grid build.
    app->TplRegisterFactory<SOUI::SPropertyGrid>();  // the application registers it
    for (const fs::path& file : XmlFiles(PackageDir(package) / "layout")) {
      pugi::xml_document doc;
      ASSERT_TRUE(doc.load_file(file.c_str())) << file;
      pugi::xml_node soui = doc.child("SOUI");
      // A layout file without a SOUI root is a menu and is not built as a window.
      if (!soui) continue;  // a menu
      const std::string stem = file.stem().string();
      // The layout is named after its file: XML_MAINWND.xml is loaded as LAYOUT:XML_MAINWND.
      BuiltWindow window(SOUI::Utf8ToWide("LAYOUT:" + stem));
      ASSERT_TRUE(window.host().IsLayoutBuilt()) << stem;
      // The window must take the SOUI element's width and height; a missing attribute reads as 0.
      EXPECT_EQ(window.host().GetWindowRect().size(),
                QSize(soui.attribute("width").as_int(), soui.attribute("height").as_int()))
          << stem;
      for (pugi::xpath_node hit : soui.select_nodes("root//*[@name]")) {
        pugi::xml_node node = hit.node();
        bool inData = false, creatable = true;
        // Walks from the named node up to the SOUI element. An ancestor (not the node) named
        // propgrid or realwnd marks the node as that control's data rather than a window. Any
        // element on the path, except root, that the application cannot create makes the node
        // skipped. Each probe window is deleted at once.
        for (pugi::xml_node up = node; up && up != soui; up = up.parent()) {
          if (up != node && (std::string(up.name()) == "propgrid" ||
                             std::string(up.name()) == "realwnd")) inData = true;
          SOUI::SWindow* probe = app->CreateWindowByName(SOUI::Utf8ToWide(up.name()));
          if (!probe && std::string(up.name()) != "root") creatable = false;
          delete probe;
        }
        if (inData || !creatable) continue;
        EXPECT_NE(window.Find(SOUI::Utf8ToWide(node.attribute("name").value()).c_str()), nullptr)
            << stem << ": " << node.attribute("name").value();
      }
      QImage shot = window.Grab();
      EXPECT_FALSE(shot.isNull()) << stem;
      // Saved as all_<package>_<stem>_<language>.png, so every layout of every package gets its
      // own picture for each language.
      fs::path name = ShotDir() / ("all_" + std::string(package) + "_" + stem + "_" + language_ + ".png");
      shot.save(QString::fromStdString(name.string()));
    }
  }
}

// The EXIF tab's grid holds its group and one item per tag, as the dialog
// finds them by name.
TEST_P(BuiltWindows, ImageInfoGridHoldsTheTags) {
  // Registered on the fixture's viewer application before the window that contains the grid is
  // built.
  app_->TplRegisterFactory<SOUI::SPropertyGrid>();
  BuiltWindow window(L"LAYOUT:XML_IMAGE_INFO_WND");
  auto* grid = window.host().FindChildByName2<SOUI::SPropertyGrid>(L"img_property");
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetGroupCount(), 1);
  EXPECT_EQ(grid->GetGroupName(0), L"property_baseinfo");
  const wchar_t* tags[] = {
      L"Artist", L"DateTime", L"ImageDescription", L"Make", L"Model", L"ApertureValue",
      L"ExposureTime", L"ExposureBiasValue", L"ISOSpeedRatings", L"FocalLength",
      L"MeteringMode", L"Flash", L"WhiteBalance", L"BrightnessValue", L"Sharpness",
      L"Orientation", L"XResolution", L"YResolution", L"ResolutionUnit", L"YCbCrPositioning",
      L"ExposureProgram", L"ExifVersion", L"DateTimeOriginal", L"DateTimeDigitized",
      L"ComponentsConfiguration", L"CompressedBitsPerPixel", L"MaxApertureValue",
      L"LightSource", L"FlashPixVersion", L"ColorSpace", L"PixelXDimension",
      L"PixelYDimension", L"FileSrc"};
  // The count must equal the 33 listed tags, and each must be found, so the grid holds exactly
  // these items.
  EXPECT_EQ(grid->GetGroupItemCount(0), static_cast<int>(std::size(tags)));
  for (const wchar_t* tag : tags) EXPECT_TRUE(grid->HasItem(tag)) << SOUI::WideToUtf8(tag);
  // The normal tab is shown at first; the EXIF tab is then swapped in for the saved picture.
  EXPECT_TRUE(window.Find(L"wnd_normal")->IsVisible(TRUE));
  EXPECT_FALSE(window.Find(L"wnd_exif")->IsVisible(TRUE));
  window.Find(L"wnd_normal")->SetVisible(FALSE);
  window.Find(L"wnd_exif")->SetVisible(TRUE);
  PumpPending();
  Save(window.Grab(), "viewer_image_info_exif");
}

// The settings dialog shows one page at a time in one place: the general
// page first, the others hidden until their tab is chosen.
TEST_P(BuiltWindows, SettingsPagesShareOnePlace) {
  // The settings program has its own XML_MAINWND, so the viewer's application is dropped before
  // the config package's application is made.
  app_.reset();
  auto app = MakePackageApp("config");
  ASSERT_NE(app, nullptr);
  BuiltWindow window(L"LAYOUT:XML_MAINWND");
  const wchar_t* pages[] = {L"wnd_normal", L"wnd_habit", L"wnd_file_association", L"wnd_slider",
                            L"wnd_updater"};
  // The place is taken from the general page while it is the page shown.
  const QRect place = window.Find(pages[0])->GetWindowRect();
  for (const wchar_t* page : pages) {
    SOUI::SWindow* shown = window.Find(page);
    ASSERT_NE(shown, nullptr);
    // Checked before switching: the previous pass left only its own page shown, so every page but
    // the first must be hidden at this point.
    EXPECT_EQ(shown->IsVisible(), page == pages[0]) << SOUI::WideToUtf8(page);
    // Shows only this page, as choosing its tab would.
    for (const wchar_t* other : pages) window.Find(other)->SetVisible(other == page);
    PumpPending();
    EXPECT_EQ(shown->GetWindowRect(), place) << SOUI::WideToUtf8(page);
    // Every control of the page lies inside it.
    for (SOUI::SWindow* child : shown->GetChildren())
      EXPECT_TRUE(place.contains(child->GetWindowRect())) << SOUI::WideToUtf8(child->GetName());
    Save(window.Grab(), "settings_" + SOUI::WideToUtf8(page));
  }
}

// The menus load with every command id the windows act on, each item
// captioned in the current language, the sub-menu items under their parent.
TEST_P(BuiltWindows, MenusCarryTheCommandIds) {
  // One menu layout with its items, each given as an id and a text key. A sub-menu is found
  // through its parent's text key and listed by its ids; a null key means the menu has no
  // sub-menu.
  struct Menu {
    const wchar_t* layout;
    std::vector<std::pair<int, const wchar_t*>> items;  // id, text key
    const wchar_t* subParentKey;
    std::vector<int> subItems;
  } menus[] = {
      {L"LAYOUT:XML_MENU_APP",
       {{1, L"IDS_MAINAPP_MAINMENU_OPENIMAGE"}, {2, L"IDS_MAINAPP_MAINMENU_ASSAVEIMAGE"},
        {3, L"IDS_MAINAPP_MAINMENU_PRINTIMAGE"}, {4, L"IDS_MAINAPP_MAINMENU_DEFAULTSEESOFT"},
        {51, L"IDS_MAINAPP_MAINMENU_CHINESE"}, {52, L"IDS_MAINAPP_MAINMENU_ENGLISH"},
        {6, L"IDS_MAINAPP_MAINMENU_CHECKNEWVERSION"}, {7, L"IDS_MAINAPP_MAINMENU_SETING"},
        {8, L"IDS_MAINAPP_MAINMENU_HOMEURL"}, {9, L"IDS_MAINAPP_MAINMENU_FEEDBACK"},
        {10, L"IDS_MAINAPP_MAINMENU_ABOUT"}},
       L"IDS_MAINAPP_MAINMENU_SETLANG", {51, 52}},
      {L"LAYOUT:XML_MENU_TRAY",
       {{1, L"IDS_MAINAPP_CODE_TRAY_OPENSOFTAPP"}, {2, L"IDS_MAINAPP_CODE_TRAY_SETING"},
        {3, L"IDS_MAINAPP_CODE_TRAY_EXIT"}},
       nullptr, {}},
      {L"LAYOUT:XML_MENU_RIGHT_POP",
       {{1, L"IDS_MAINAPP_RIGHTMENU_FITVIEW"}, {2, L"IDS_MAINAPP_RIGHTMENU_ACTUALSIZE"},
        {3, L"IDS_MAINAPP_RIGHTMENU_LOCKRATE"}, {4, L"IDS_MAINAPP_RIGHTMENU_FULLSCREEN"},
        {5, L"IDS_MAINAPP_RIGHTMENU_SLIDERPLAY"}, {6, L"IDS_MAINAPP_RIGHTMENU_OPENIMAGE"},
        {7, L"IDS_MAINAPP_RIGHTMENU_ASSAVEIMAGE"}, {8, L"IDS_MAINAPP_RIGHTMENU_PRINTIMAGE"},
        {9, L"IDS_MAINAPP_RIGHTMENU_MOUSEWHEELNEXT"}, {10, L"IDS_MAINAPP_RIGHTMENU_MOUSEWHEELZOOM"},
        {11, L"IDS_MAINAPP_RIGHTMENU_CUT"}, {12, L"IDS_MAINAPP_RIGHTMENU_COPY"},
        {13, L"IDS_MAINAPP_RIGHTMENU_DELETE"}, {14, L"IDS_MAINAPP_RIGHTMENU_MODIFYSIZE"},
        {15, L"IDS_MAINAPP_RIGHTMENU_CROP"},
        {160, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_CENTER"},
        {161, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_TITLE"},
        {162, L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER_STRETCHING"},
        {17, L"IDS_MAINAPP_RIGHTMENU_OPENWAYS"}, {18, L"IDS_MAINAPP_RIGHTMENU_OPENFILEDIR"},
        {19, L"IDS_MAINAPP_RIGHTMENU_IMAGEINFO"}, {20, L"IDS_MAINAPP_RIGHTMENU_SETTINGDLG"}},
       L"IDS_MAINAPP_RIGHTMENU_SETWALLPAPER", {160, 161, 162}},
  };
  for (const Menu& entry : menus) {
    const std::string layout = SOUI::WideToUtf8(entry.layout);
    SOUI::SMenu menu;
    ASSERT_TRUE(menu.LoadMenu(entry.layout)) << layout;
    for (const auto& [id, key] : entry.items) {
      // Items are looked up by command id, so each id must exist with its caption in the current
      // language.
      EXPECT_EQ(menu.GetMenuString(id, MF_BYCOMMAND), LM::GetLangText(key))
          << layout << " item " << id;
    }
    if (!entry.subParentKey) continue;
    // The sub-menu sits under the item captioned with its parent's text.
    SOUI::SMenu* sub = nullptr;
    // Scans by position for the first item whose caption is the parent's text and takes its
    // sub-menu.
    for (int pos = 0; pos < menu.GetMenuItemCount() && !sub; ++pos) {
      if (menu.GetMenuString(pos, MF_BYPOSITION) == LM::GetLangText(entry.subParentKey))
        sub = menu.GetSubMenu(pos);
    }
    ASSERT_NE(sub, nullptr) << layout;
    // The sub-menu must hold exactly the listed ids in order: 51 and 52 under the language item,
    // 160 to 162 under the wallpaper item.
    ASSERT_EQ(sub->GetMenuItemCount(), static_cast<int>(entry.subItems.size())) << layout;
    for (size_t i = 0; i < entry.subItems.size(); ++i)
      EXPECT_EQ(sub->GetMenuItemID(static_cast<int>(i)), static_cast<UINT>(entry.subItems[i]));
  }
  // Item 17 starts plain: the view gives it its programs at run time.
  SOUI::SMenu context;
  ASSERT_TRUE(context.LoadMenu(L"LAYOUT:XML_MENU_RIGHT_POP"));
  // Every item with id 17 is checked for having no sub-menu.
  for (int pos = 0; pos < context.GetMenuItemCount(); ++pos)
    if (context.GetMenuItemID(pos) == 17) {
      EXPECT_EQ(context.GetSubMenu(pos), nullptr);
    }
}

// Runs each BuiltWindows test once per entry of kLanguages, with the language as the test name's
// suffix.
INSTANTIATE_TEST_SUITE_P(BothLanguages, BuiltWindows, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param); });

// The frame bar looks its buttons up by one name and acts on clicks by
// another: the click must carry the action's name, and hiding the looked-up
// holder must hide the button in it.
TEST(AnimationBars, ClicksCarryTheActionNames) {
  // Only one language is set up here, since this test is not run per language.
  ASSERT_TRUE(UseLanguage("Chinese"));
  auto app = MakePackageApp("viewer");
  ASSERT_NE(app, nullptr);
  BuiltWindow window(L"LAYOUT:XML_ANIMATION_STATUS_WND");
  std::wstring clicked;
  // Subscribed by the action name; the handler records the name the command event carries.
  window.host().SubscribeEvent(SOUI::EVT_CMD, L"btn_Play", [&](SOUI::EventArgs* event) {
    clicked = event->nameFrom;
    return true;
  });
  SOUI::SWindow* holder = window.Find(L"btnPlay");
  SOUI::SWindow* button = window.Find(L"btn_Play");
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(button, nullptr);
  // The button must fill its holder exactly, so the holder's visibility decides whether the button
  // shows.
  EXPECT_EQ(button->GetParent(), holder);
  EXPECT_EQ(button->GetWindowRect(), holder->GetWindowRect());
  // Firing the command must reach the handler with the button's own name.
  button->FireCommand();
  EXPECT_EQ(clicked, L"btn_Play");
  holder->SetVisible(FALSE);
  // Once its holder is hidden, the button must count as hidden too.
  EXPECT_FALSE(button->IsVisible(TRUE));
  EXPECT_FALSE(window.Find(L"btnPause")->IsVisible(TRUE));  // starts hidden
}

}  // namespace
}  // namespace ui_test
