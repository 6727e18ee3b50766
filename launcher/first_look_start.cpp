#include "launcher/first_look_start.h"

#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <utility>

#include "common/native_path.h"
#include "common/saved_window_rect.h"
#include "launcher/first_look_placement.h"
#include "platform/base/logging.h"
#include "platform/firstlook/first_look_display.h"
#include "platform/firstlook/first_look_window.h"
#include "platform/firstlook/gif_first_frame.h"
#include "platform/firstlook/picture_scale.h"
#include "platform/win/os/channel_client.h"

namespace LM {
namespace {

// The running viewer's channel (see the single-instance guard): a start
// while it runs hands the file over and shows nothing itself.
constexpr wchar_t kViewerChannel[] = L"LumoImagebox_{251BC78D-F5A1-4857-967B-3636580F8FB1}";
constexpr int kUnscaledDpi = 96;

bool IsSet(const char* name) {
  const char* value = getenv(name);
  return value && *value;
}

// The toolkit draws the viewer through X11 only with these; on Wayland or
// offscreen the first look would sit in another world.
bool ToolkitUsesX11() {
  if (!IsSet("DISPLAY")) return false;
  const char* platform = getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return std::strcmp(platform, "xcb") == 0;
  return !IsSet("WAYLAND_DISPLAY");
}

// Any scaling asked of the toolkit moves and resizes what it draws.
bool ToolkitScalesAtAll() {
  for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
    const char* value = getenv(name);
    if (value && *value && std::strcmp(value, "1") != 0) return true;
  }
  return false;
}

RECT ToRect(const firstlook::ScreenRect& r) {
  return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

}  // namespace

FirstLookStart::FirstLookStart() = default;

FirstLookStart::~FirstLookStart() { Finish(); }

void FirstLookStart::Show(const std::wstring& file) {
  // A value inherited from a parent names nothing of ours.
  unsetenv(firstlook::kFirstLookWindowVariable);
  if (file.empty() || display_ || !ToolkitUsesX11()) return;
  const std::string why_not = TryShow(ToNativePath(file));
  if (display_) {
    setenv(firstlook::kFirstLookWindowVariable, std::to_string(display_->window()).c_str(), 1);
    LOG(INFO) << "Start-up: first look shown";
  } else if (!why_not.empty()) {
    LOG(INFO) << "Start-up: no first look: " << why_not;
  }
}

std::string FirstLookStart::TryShow(const std::string& path) {
  if (ToolkitScalesAtAll()) return "the toolkit is asked to scale";
  // The file first: a picture that is no GIF costs one short read and
  // nothing else.
  firstlook::GifFrameResult frame = firstlook::ReadFirstGifFrame(path);
  if (frame.failure != firstlook::GifFrameFailure::kNone) {
    // Most pictures are no GIF at all: not worth a line.
    if (frame.failure == firstlook::GifFrameFailure::kNotGif) return {};
    return firstlook::GifFrameFailureText(frame.failure);
  }
  if (win::IsChannelPublished(kViewerChannel)) return "a running viewer takes the file";
  std::unique_ptr<firstlook::FirstLookDisplay> display = firstlook::FirstLookDisplay::Connect();
  if (!display) return "no display it can draw on";
  const int dpi = display->XftDpi();
  if (dpi != 0 && dpi != kUnscaledDpi) return "the display is scaled";
  const firstlook::ScreenRect area = display->AvailableArea();
  if (area.width <= 0 || area.height <= 0) return "no usable screen area";
  const std::optional<RECT> saved = ReadSavedClientPos();
  const RECT window =
      MainWindowOpenRect(saved ? OpenRectFromClientPos(*saved) : std::nullopt, ToRect(area));
  const std::optional<RECT> place =
      FittedPictureRect(window, frame.picture.width, frame.picture.height);
  if (!place) return "no room in the window";
  const int width = place->right - place->left;
  const int height = place->bottom - place->top;
  firstlook::Picture shown = width == frame.picture.width && height == frame.picture.height
                                 ? std::move(frame.picture)
                                 : firstlook::ScaleDown(frame.picture, width, height);
  if (shown.empty() || !display->Show(std::move(shown), place->left, place->top,
                                      std::chrono::milliseconds(kBoundMs))) {
    return "the window could not be shown";
  }
  display_ = std::move(display);
  return {};
}

void FirstLookStart::Finish() {
  if (display_) display_->Close();
  display_.reset();
}

}  // namespace LM
