/*
 * Checks the UI package layouts against a table of control names that the windows look up at run
 * time, so a renamed or duplicated control fails a test instead of quietly disabling a feature.
 * Contract() holds the package, layout and names for each window. Load reads the layout XML from
 * the package directory, and NamedElements indexes every element that carries a name attribute by
 * that name. Three tests share these helpers: one requires each contract name to appear exactly
 * once, one checks the file-association check boxes against kExtensions, and one checks that each
 * setting's radio buttons share a parent holding no other radios.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/ui_package_env.h"

namespace ui_test {
namespace {

// The names each window binds to; a missing one silently loses its feature.
struct LayoutNames {
  // Package directory name passed to PackageDir, such as viewer, config or updater.
  const char* package;
  // Layout file stem; Load appends .xml and looks under the package's layout folder.
  const char* layout;
  // Names that must each match exactly one element's name attribute in that layout; their order
  // carries no meaning.
  std::vector<const char*> names;
};

// A function-local static builds the table on the first call and every later call returns the same
// entries. One layout stem can appear under several packages, as xml_mainwnd does for viewer,
// config and updater.
const std::vector<LayoutNames>& Contract() {
  static const std::vector<LayoutNames> table = {
      {"viewer", "xml_mainwnd",
       {"caption_wnd", "ImagePreview", "tool_bar", "btn_openfile", "txt_openfile", "img_logo",
        "btn_close", "btn_min", "btn_max", "btn_restore", "btn_menu", "txt_title",
        "layoutDefImage", "layoutImageVidew", "btn_status_wnd_fit_view",
        "btn_status_wnd_zoom_in", "btn_status_wnd_zoom_out", "btn_status_wnd_prev",
        "btn_status_wnd_slide_play", "btn_status_wnd_next", "btn_status_wnd_left_rotate",
        "btn_status_wnd_right_rotate", "btn_status_wnd_delete", "btn_status_wnd_toolbox",
        "btn_full_screen"}},
      {"viewer", "xml_percent_wnd", {"txt_percent"}},
      {"viewer", "xml_tips_wnd", {"txt_tips"}},
      {"viewer", "xml_open_with_dlg", {"btn_close", "lst_apps", "btn_ok", "btn_cancel"}},
      {"viewer", "xml_mosewheel_dlg",
       {"btn_close", "txt_title", "txt_mouse_wheel_set", "radio_mouse_wheel_nextpage",
        "radio_mouse_wheel_zoompage"}},
      {"viewer", "xml_slide_play_status_wnd",
       {"btn_OnExit", "btn_OnPlay", "btn_OnPause", "btn_OnNext", "btn_OnPrev", "btn_OnIncrease",
        "btn_OnDecrease", "btn_OnSetting", "lab_index_text", "txt_delta_time"}},
      {"viewer", "xml_float_status_wnd",
       {"btn_status_wnd_fit_view", "btn_status_wnd_zoom_in", "btn_status_wnd_zoom_out",
        "btn_status_wnd_prev", "btn_status_wnd_slide_play", "btn_status_wnd_next",
        "btn_status_wnd_left_rotate", "btn_status_wnd_right_rotate", "btn_status_wnd_delete"}},
      {"viewer", "xml_aerial_view_wnd", {"aerial_view", "txt_title"}},
      // Looked up by the first names, clicked through the second.
      {"viewer", "xml_animation_status_wnd",
       {"btnPrev", "btnPlay", "btnPause", "btnNext", "imgDrop", "btn_OnPrev", "btn_Play",
        "btn_Pause", "btn_Next"}},
      {"viewer", "xml_animation_icon_status_wnd",
       {"btnPrev", "btnNext", "imgDrop", "btn_OnPrev", "btn_Next"}},
      {"viewer", "xml_about_dlg",
       {"img_about1", "txt_title", "btn_close", "txt_version", "txt_copyright", "txt_more",
        "lnk_url"}},
      {"viewer", "xml_image_info_wnd",
       {"wnd_normal", "wnd_exif", "btn_close", "txt_title", "option_normal", "option_exif",
        "btn_ok", "btn_cancel", "lab_image_name", "edit_image_name", "lab_image_type",
        "edit_image_type", "lab_image_size", "edit_image_size", "lab_image_dimension",
        "edit_image_dimension", "lab_image_create_time", "edit_image_create_time",
        "lab_image_modify_time", "edit_image_modify_time", "lab_image_path", "edit_image_path",
        "img_property", "property_baseinfo", "Artist", "DateTime", "ImageDescription", "Make",
        "Model", "ApertureValue", "ExposureTime", "ExposureBiasValue", "ISOSpeedRatings",
        "FocalLength", "MeteringMode", "Flash", "WhiteBalance", "BrightnessValue", "Sharpness",
        "Orientation", "XResolution", "YResolution", "ResolutionUnit", "YCbCrPositioning",
        "ExposureProgram", "ExifVersion", "DateTimeOriginal", "DateTimeDigitized",
        "ComponentsConfiguration", "CompressedBitsPerPixel", "MaxApertureValue", "LightSource",
        "FlashPixVersion", "ColorSpace", "PixelXDimension", "PixelYDimension", "FileSrc"}},
      {"viewer", "xml_toolbox_dlg", {"layoutToolbar"}},
      {"config", "xml_mainwnd",
       {"txt_title", "btn_close", "btn_min", "btn_max", "btn_restore", "option_normal",
        "option_habit", "option_file_association", "option_slider", "option_updater",
        "btn_current_default", "btn_all_default", "btn_ok", "btn_cancel", "btn_apply",
        "wnd_normal", "wnd_habit", "wnd_file_association", "wnd_slider", "wnd_updater",
        "wnd_appclose_status",
        // general
        "check_showhidefolder", "check_height_load_mode", "check_default_see_pic",
        "txt_normal_title", "txt_closestatus",
        // habit
        "check_topmostallwnd", "check_openmorewnd", "check_pageturningwaittips",
        "check_saveautorename", "txt_habittitle", "txt_page_turning_wait",
        "txt_page_turning_slow", "txt_edit_image", "txt_dbclick_image", "radio_toggle_window",
        "radio_not_operation", "txt_mouse_wheel_set", "check_user_mouse_wheel",
        "radio_mouse_wheel_nextpage", "radio_mouse_wheel_zoompage", "txt_else",
        "check_deletetips",
        // file association
        "chk_tipfileass", "txt_pic_fileass_title", "btn_select", "btn_unselect",
        "txt_openimagefastview", "check_openimagefastview", "txt_openimagefastview_tips",
        // slide show and updates
        "txt_orderplay", "radio_order_play", "radio_rand_play", "radio_loop_play",
        "radio_reverse_play", "txt_play_speed", "txt_interval_time", "txt_time_secound",
        "sb_time", "txt_time", "txt_interval_range", "txt_update", "rd_not_auto_update", "rd_message_update",
        "rd_auto_update"}},
      // A fixed notice has nothing to maximise: its code copes without
      // btn_max and btn_restore.
      {"updater", "xml_mainwnd",
       {"txt_title", "btn_close", "btn_min", "wnd_normal", "txt_updatetips", "btn_update",
        "wnd_prog_pos", "txt_updatepostips", "prog_update"}},
  };
  return table;
}

// Captions of the file-association check boxes. Each string is both the element's name and the
// text the box must show.
const char* const kExtensions[] = {
    "BMP", "ICO", "JPG", "JNG", "KOA", "IFF", "SKA", "MNG", "PCD", "PCX", "PNG", "RAS",
    "TGA", "WEBP", "TIF", "WAP", "PSD", "CUT", "XBM", "XPM", "DDS", "GIF", "HDR", "SGI",
    "EXR", "J2K", "JP2", "PFM", "PCT", "RAW", "WDP", "JPC", "ARW", "PNM"};

// Reads PackageDir(package)/layout/<layout>.xml. A failed parse is recorded as a non-fatal failure
// naming the path, and the empty document is still returned, so the caller's own checks then fail
// on the first name they look for.
pugi::xml_document Load(const std::string& package, const std::string& layout) {
  pugi::xml_document doc;
  fs::path file = PackageDir(package) / "layout" / (layout + ".xml");
  EXPECT_TRUE(doc.load_file(file.c_str())) << file;
  return doc;
}

std::map<std::string, std::vector<pugi::xml_node>> NamedElements(const pugi::xml_document& doc) {
  std::map<std::string, std::vector<pugi::xml_node>> named;
  for (pugi::xpath_node hit : doc.select_nodes("//*[@name]"))
    named[hit.node().attribute("name").value()].push_back(hit.node());
  return named;
}

// For each contract entry, a missing name stops the whole test through ASSERT, while a duplicate
// is only recorded by EXPECT. The remaining names of that layout are therefore still checked after
// a duplicate.
TEST(UiPackageNames, EveryBoundNameExistsOnce) {
  for (const LayoutNames& entry : Contract()) {
    pugi::xml_document doc = Load(entry.package, entry.layout);
    auto named = NamedElements(doc);
    for (const char* name : entry.names) {
      ASSERT_TRUE(named.count(name)) << entry.package << "/" << entry.layout << " lacks " << name;
      // A second control of the name would never be found.
      EXPECT_EQ(named[name].size(), 1u) << entry.package << "/" << entry.layout << ": " << name;
    }
  }
}

// The file-association page registers each checked box's caption.
TEST(UiPackageNames, ExtensionBoxesCarryTheirExtension) {
  // Only the config settings window holds the file-association boxes, so only its layout is
  // indexed.
  auto named = NamedElements(Load("config", "xml_mainwnd"));
  for (const char* extension : kExtensions) {
    ASSERT_TRUE(named.count(extension)) << extension;
    // front() takes the first element in document order; later elements with the same name are not
    // examined here.
    pugi::xml_node box = named[extension].front();
    // The element's tag must be check and its text must equal its name, so the element named PNG
    // must read PNG.
    EXPECT_STREQ(box.name(), "check") << extension;
    EXPECT_STREQ(box.text().get(), extension);
  }
}

// Radio boxes group with the radio boxes of their parent. Each setting's
// choices must share a parent that holds nothing else to choose; settings
// stored apart must not share one.
TEST(UiPackageNames, RadioGroupsMatchTheSettings) {
  // One setting: every listed radio must sit directly under the same parent, and that parent may
  // hold no other radio element.
  struct Group {
    const char* package;
    const char* layout;
    std::vector<const char*> radios;
  } groups[] = {
      {"viewer", "xml_mosewheel_dlg", {"radio_mouse_wheel_nextpage", "radio_mouse_wheel_zoompage"}},
      {"config", "xml_mainwnd", {"radio_close_tray", "radio_must_exit"}},
      {"config", "xml_mainwnd", {"radio_toggle_window", "radio_not_operation"}},
      {"config", "xml_mainwnd", {"radio_mouse_wheel_nextpage", "radio_mouse_wheel_zoompage"}},
      {"config", "xml_mainwnd", {"radio_order_play", "radio_rand_play"}},
      {"config", "xml_mainwnd", {"rd_not_auto_update", "rd_message_update", "rd_auto_update"}},
  };
  // Each group reloads its layout, so groups are checked independently and a failure in one does
  // not hide another's result.
  for (const Group& group : groups) {
    auto named = NamedElements(Load(group.package, group.layout));
    // The first listed radio fixes the expected parent, and every other member is compared against
    // it.
    pugi::xml_node parent = named[group.radios[0]].front().parent();
    // The group's names as a set, used below to reject any other radio found beside them.
    std::set<std::string> members(group.radios.begin(), group.radios.end());
    for (const char* radio : group.radios) {
      pugi::xml_node node = named[radio].front();
      EXPECT_STREQ(node.name(), "radio") << radio;
      EXPECT_EQ(node.parent(), parent) << radio << " is outside its group";
    }
    // children("radio") visits only direct children with exactly the radio tag, so radios nested
    // deeper or written with another tag are not counted against the group.
    for (pugi::xml_node sibling : parent.children("radio"))
      EXPECT_TRUE(members.count(sibling.attribute("name").value()))
          << sibling.attribute("name").value() << " joins the group of " << group.radios[0];
  }
  // The close choice is found by id, and its group by name.
  auto settings = NamedElements(Load("config", "xml_mainwnd"));
  // The ids are compared as attribute strings, so 100 and 0100 would differ. The parent check
  // below ties the pair to wnd_appclose_status, which the contract also lists for the config
  // window.
  EXPECT_STREQ(settings["radio_close_tray"].front().attribute("id").value(), "100");
  EXPECT_STREQ(settings["radio_must_exit"].front().attribute("id").value(), "101");
  EXPECT_STREQ(settings["radio_close_tray"].front().parent().attribute("name").value(),
               "wnd_appclose_status");
}

}  // namespace
}  // namespace ui_test
