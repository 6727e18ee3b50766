/*
 * Builds two catalogues, one of pictures and one of icon files. Each catalogue is a vector built
 * once on first use and kept for the rest of the program. The pictures come from a fixed sequence
 * of Add* helpers, each of which appends entries with a name, its output folders, a 1x frame size,
 * a frame count and a drawing callback. Lookup scans a vector for the first entry whose name
 * matches and whose folder list contains the asked folder.
 */
#include "res/art/picture_catalog.h"

#include <algorithm>

#include "res/art/brand_pictures.h"
#include "res/art/button_skins.h"
#include "res/art/capture_pictures.h"
#include "res/art/cursor_pictures.h"
#include "res/art/error_picture.h"
#include "res/art/file_type_icons.h"
#include "res/art/palette.h"
#include "res/art/popup_pictures.h"

namespace LM::art {
namespace {

// These folders are relative to the art output folder. A picture may name several of them, and the
// same drawing then goes to each.
const std::string kViewer = "viewer/img";
const std::string kConfig = "config/img";
const std::string kUpdater = "updater/img";
const std::string kPic = "viewer/pic";

// Shared 1x frame sizes. kArrow is larger than the 48 px disc that ArrowButton centres in it.
constexpr QSize kCaptionButton{30, 27};
constexpr QSize kToolButton{32, 32};
constexpr QSize kArrow{72, 72};

void AddPopupPictures(std::vector<Picture>& all) {
  // Pairs each file-name suffix with the State passed to the drawing. Each state is a separate
  // single-frame picture, chosen by name rather than by frame index.
  const struct {
    const char* suffix;
    State state;
  } arrowFaces[] = {{"NOR", State::Normal},
                    {"HOV", State::Hover},
                    {"PUSH", State::Pushed},
                    {"DIS", State::Disabled}};
  for (const auto& face : arrowFaces) {
    // The brace order is name, folders, frame, frames and draw. hotspot and onDark keep their
    // defaults unless they are set afterwards through all.back().
    all.push_back({std::string("PREVBTN_") + face.suffix,
                   {kPic},
                   kArrow,
                   1,
                   ArrowButton(Direction::Previous, face.state)});
    all.push_back({std::string("NEXTBTN_") + face.suffix,
                   {kPic},
                   kArrow,
                   1,
                   ArrowButton(Direction::Next, face.state)});
  }
  all.push_back({"CROPWND_BG", {kPic}, {140, 26}, 1, CropBarBackground()});
  const struct {
    const char* suffix;
    State state;
  } buttonFaces[] = {{"NOR", State::Normal}, {"HOV", State::Hover}, {"PUSH", State::Pushed}};
  for (const auto& face : buttonFaces) {
    all.push_back({std::string("CANCEL_BTN_") + face.suffix,
                   {kPic},
                   {54, 17},
                   1,
                   CropButton(false, face.state)});
    // all.back() must come straight after the push it marks. Only the cancel button is marked
    // here; the OK entry pushed next keeps onDark false.
    all.back().onDark = true;
    all.push_back(
        {std::string("OK_BTN_") + face.suffix, {kPic}, {64, 17}, 1, CropButton(true, face.state)});
  }
  all.push_back(
      {"NORMAL_SKIN_EXIT_NOR", {kPic}, {150, 36}, 1, ExitFullScreenButton(State::Normal)});
  all.push_back({"NORMAL_SKIN_EXIT_HOV", {kPic}, {150, 36}, 1, ExitFullScreenButton(State::Hover)});
  // CROP_BG is only an 8x8 tile; DimmingPattern's comment explains how it is used.
  all.push_back({"CROP_BG", {kPic}, {8, 8}, 1, DimmingPattern()});
}

void AddCaptionAndTools(std::vector<Picture>& all) {
  // Four frames make the strip four frame widths wide, 120x27 at 1x. One callback draws all four
  // and receives the frame index.
  all.push_back({"caption_menu", {kViewer}, kCaptionButton, 4, CaptionButton(Glyph::Menu)});
  all.push_back({"caption_min",
                 {kViewer, kConfig, kUpdater},
                 kCaptionButton,
                 4,
                 CaptionButton(Glyph::Minimize)});
  all.push_back(
      {"caption_max", {kViewer, kConfig}, kCaptionButton, 4, CaptionButton(Glyph::Maximize)});
  all.push_back(
      {"caption_restore", {kViewer, kConfig}, kCaptionButton, 4, CaptionButton(Glyph::Restore)});
  // Close is the only caption button built with Tone::Danger.
  all.push_back({"caption_close",
                 {kViewer, kConfig, kUpdater},
                 kCaptionButton,
                 4,
                 CaptionButton(Glyph::Close, Tone::Danger)});

  const struct {
    const char* name;
    Glyph glyph;
  } tools[] = {{"tool_fit_view", Glyph::FitView},       {"tool_zoom_in", Glyph::ZoomIn},
               {"tool_zoom_out", Glyph::ZoomOut},       {"tool_prev", Glyph::Previous},
               {"tool_slide_play", Glyph::SlideShow},   {"tool_next", Glyph::Next},
               {"tool_rotate_left", Glyph::RotateLeft}, {"tool_rotate_right", Glyph::RotateRight},
               {"tool_delete", Glyph::Delete},          {"tool_toolbox", Glyph::Toolbox},
               {"tool_full_screen", Glyph::FullScreen}, {"tool_open_file", Glyph::FolderOpen}};
  // Every tool button goes only to viewer/img, at 32x32 with four frames.
  for (const auto& tool : tools)
    all.push_back({tool.name, {kViewer}, kToolButton, 4, ToolButton(tool.glyph)});

  const struct {
    const char* name;
    Glyph glyph;
  } overlays[] = {{"ovl_exit", Glyph::ExitFullScreen},
                  {"ovl_play", Glyph::Play},
                  {"ovl_pause", Glyph::Pause},
                  {"ovl_prev", Glyph::Previous},
                  {"ovl_next", Glyph::Next},
                  {"ovl_increase", Glyph::Plus},
                  {"ovl_decrease", Glyph::Minus},
                  {"ovl_setting", Glyph::Settings},
                  {"ovl_frame_prev", Glyph::FramePrevious},
                  {"ovl_frame_next", Glyph::FrameNext},
                  {"ovl_save", Glyph::Download}};
  for (const auto& overlay : overlays) {
    // Overlay buttons are all marked onDark, as is the grip pushed after the loop.
    all.push_back({overlay.name, {kViewer}, kToolButton, 4, OverlayButton(overlay.glyph)});
    all.back().onDark = true;
  }
  all.push_back({"ovl_grip", {kViewer}, {12, 32}, 1, GripHandle()});
  all.back().onDark = true;
}

void AddControls(std::vector<Picture>& all) {
  all.push_back({"btn_primary", {kViewer, kConfig, kUpdater}, {24, 28}, 4, PushButton(true)});
  all.push_back({"btn_secondary", {kViewer, kConfig, kUpdater}, {24, 28}, 4, PushButton(false)});
  all.push_back({"tab", {kViewer, kConfig}, {24, 32}, 4, TabButton()});
  // Checkbox and radio carry eight frames, twice the four of the push buttons.
  all.push_back({"checkbox", {kViewer, kConfig}, {16, 16}, 8, CheckBox()});
  all.push_back({"radio", {kViewer, kConfig}, {16, 16}, 8, RadioBox()});
  all.push_back({"combo_arrow", {kConfig}, {16, 16}, 4, ComboArrow()});
  all.push_back({"edit_frame", {kConfig}, {12, 12}, 4, EditFrame()});
  all.push_back({"slider_thumb", {kConfig}, {14, 14}, 4, SliderThumb()});
  // The {} argument leaves Panel's second parameter default-constructed; only dialog_bg and
  // menu_border pass kBorder.
  all.push_back(
      {"progress_bg", {kConfig, kUpdater}, {12, 6}, 1, Panel(QColor(224, 224, 224), {}, 3)});
  all.push_back({"progress_pos", {kConfig, kUpdater}, {12, 6}, 1, Panel(kAccent, {}, 3)});

  all.push_back({"overlay_bg", {kViewer}, {24, 24}, 1, Panel(kOverlay, {}, kPopupRadius)});
  all.push_back(
      {"dialog_bg", {kViewer, kConfig, kUpdater}, {24, 24}, 1, Panel(kSurface, kBorder, 0)});
  all.push_back({"menu_border", {kViewer}, {12, 12}, 1, Panel(kSurface, kBorder, 0)});
  all.push_back({"menu_item_hover", {kViewer}, {12, 12}, 1, Panel(kAccentTint, {}, 2)});
  all.push_back(
      {"menu_check", {kViewer}, {16, 16}, 1, GlyphMark(Glyph::Check, kGlyph, kStrokeThin)});
  all.push_back({"red_dot", {kViewer}, {8, 8}, 1, Dot(kDanger)});
  all.push_back({"checker_tile", {kViewer}, {16, 16}, 1, CheckerTile()});
}

void AddBrand(std::vector<Picture>& all) {
  all.push_back({"logo", {kViewer, kConfig, kUpdater}, {20, 20}, 1, LogoPicture()});
  all.push_back({"about_banner", {kViewer}, {360, 110}, 1, AboutBanner()});
  all.push_back({"empty_page", {kViewer}, {128, 104}, 1, EmptyPage()});
  all.push_back({"toolbox_placeholder", {kViewer}, {40, 40}, 1, ToolboxPlaceholder()});
  // The spinner is built for 8 frames and the entry declares 8 frames; the two counts agree here.
  all.push_back({"toolbox_download", {kViewer}, {40, 40}, 8, DownloadSpinner(8)});
  all.push_back({"default_face", {kViewer}, {40, 40}, 1, DefaultFace()});
  all.push_back(
      {"login_user", {kViewer}, {16, 16}, 1, GlyphMark(Glyph::User, kSurface, kStrokeThin)});
  all.back().onDark = true;
  // The two further sign-in services of the user button: plain marks of
  // their own, white on the button's blue as the account's.
  all.push_back({"login_service2", {kViewer}, {16, 16}, 1, Dot(kSurface)});
  all.back().onDark = true;
  all.push_back(
      {"login_service3", {kViewer}, {16, 16}, 1, GlyphMark(Glyph::Plus, kSurface, kStrokeRegular)});
  all.back().onDark = true;
  all.push_back({"update_badge", {kUpdater}, {56, 56}, 1, UpdateBadge()});
}

void AddCursorsAndFiles(std::vector<Picture>& all) {
  // Cursor names are the decimal id, so an id of 7 gives 7.png in viewer/cursor. The square frame
  // and the hotspot copied from the spec are the only per-cursor fields set.
  for (const CursorSpec& cursor : kCursorSpecs) {
    Picture picture{std::to_string(cursor.id),
                    {"viewer/cursor"},
                    {kCursorSide, kCursorSide},
                    1,
                    CursorShape(cursor.id)};
    picture.hotspot = cursor.hotspot;
    all.push_back(picture);
  }
  // These program/... folders place files straight into the program folder rather than into a
  // package folder.
  all.push_back({"error", {"program/res"}, {128, 128}, 1, ErrorPicture()});
  all.push_back({"default", {"program/ico"}, {64, 64}, 1, PlaceholderPicture()});
  all.push_back(
      {"Imagebox", {"program/icon"}, {128, 128}, 1, [](QPainter& p, const QRectF& rect, int) {
         p.save();
         p.translate(rect.topLeft());
         ProgramIcon(Badge::None)(p, static_cast<int>(rect.width()));
         p.restore();
       }});
  // Icon themes take no .ico: the types the viewer declares itself show this.
  all.push_back(
      {"COMMON", {"program/icon"}, {128, 128}, 1, [](QPainter& p, const QRectF& rect, int) {
         p.save();
         p.translate(rect.topLeft());
         FileTypeIcon(FileFamily::Common)(p, static_cast<int>(rect.width()));
         p.restore();
       }});
}

// The order of these calls fixes the vector order. That order decides which entry FindPicture
// returns first when more than one entry matches.
std::vector<Picture> BuildPictures() {
  std::vector<Picture> all;
  AddPopupPictures(all);
  AddCaptionAndTools(all);
  AddControls(all);
  AddBrand(all);
  AddCursorsAndFiles(all);
  AddCapturePictures(all);
  return all;
}

std::vector<IconFile> BuildIcons() {
  // The three ICON_LOGO entries share a name and differ only by folder and badge, so FindIcon
  // needs the folder to tell them apart.
  std::vector<IconFile> all = {
      {"ICON_LOGO", {"viewer/icon"}, ProgramIcon(Badge::None)},
      {"ICON_LOGO", {"config/icon"}, ProgramIcon(Badge::Settings)},
      {"ICON_LOGO", {"updater/icon"}, ProgramIcon(Badge::Update)},
  };
  const struct {
    const char* name;
    FileFamily family;
  } families[] = {{"BMP", FileFamily::Bmp},      {"GIF", FileFamily::Gif}, {"JPG", FileFamily::Jpg},
                  {"PNG", FileFamily::Png},      {"PSD", FileFamily::Psd}, {"TIF", FileFamily::Tif},
                  {"COMMON", FileFamily::Common}};
  // COMMON appears both here as an icon and in AllPictures as a PNG; the two live in separate
  // vectors and do not collide.
  for (const auto& family : families)
    all.push_back({family.name, {"program/icon"}, FileTypeIcon(family.family)});
  return all;
}

// Searches linearly and returns the first entry with an exact name match that lists the folder. It
// returns nullptr when nothing matches. The pointer aims into a function-local static vector, so
// it stays valid after the call.
template <typename T>
const T* FindIn(const std::vector<T>& all, const std::string& name, const std::string& folder) {
  auto it = std::find_if(all.begin(), all.end(), [&](const T& item) {
    return item.name == name &&
           std::find(item.folders.begin(), item.folders.end(), folder) != item.folders.end();
  });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace

const std::vector<Picture>& AllPictures() {
  // A function-local static is built on the first call, with thread-safe initialisation, and the
  // same vector is returned from then on.
  static const std::vector<Picture> all = BuildPictures();
  return all;
}

const std::vector<IconFile>& AllIcons() {
  static const std::vector<IconFile> all = BuildIcons();
  return all;
}

// For example, ("caption_min", "config/img") is found, while ("caption_menu", "config/img") gives
// null because the menu button lists only viewer/img.
const Picture* FindPicture(const std::string& name, const std::string& folder) {
  return FindIn(AllPictures(), name, folder);
}

const IconFile* FindIcon(const std::string& name, const std::string& folder) {
  return FindIn(AllIcons(), name, folder);
}

}  // namespace LM::art
