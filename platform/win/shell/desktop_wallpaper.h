#pragma once
// Making a picture the desktop wallpaper. The arrangement is the viewer's
// number: 0 centred, 1 tiled, 2 stretched; any other number is centred.
//
// The desktop is told first, by XDG_CURRENT_DESKTOP: GSettings for GNOME,
// Unity, Budgie, Cinnamon and MATE; the session bus for KDE Plasma and Xfce
// (each call waits at most kWallpaperCallTimeoutMs). Only when the desktop
// took the picture are "WallpaperStyle", "Wallpaper" and "TileWallpaper"
// written under HKEY_CURRENT_USER "Control Panel\Desktop", so a refusal sets
// nothing anywhere. No command line is ever built.

#include <string>
#include <string_view>

namespace LM {

constexpr int kWallpaperCallTimeoutMs = 2000;

enum class WallpaperFailure {
  kNone,
  kCopyFailed,      // the picture could not be copied into the data folder
  kUnknownDesktop,  // XDG_CURRENT_DESKTOP names no desktop we can drive
  kNoSchema,        // the desktop's GSettings schema is not installed
  kNoService,       // no session bus, or the desktop's service did not answer
  kRefused,         // the desktop or the registry store turned the value down
};

// Why a wallpaper was not set, for the caller's log.
struct WallpaperError {
  WallpaperFailure failure = WallpaperFailure::kNone;
  std::string detail;
};

// Records `path` as the wallpaper. False, with the reason in `error`, when
// the current desktop is not one we drive or did not take it.
bool SetDesktopWallpaper(const std::wstring& path, int arrangement,
                         WallpaperError* error = nullptr);
// The same with an empty path and arrangement 0.
bool ClearDesktopWallpaper(WallpaperError* error = nullptr);

// The wallpaper's own copy of `picture`: "lm_bg_<name>.<ext>" in the user's
// data folder ($XDG_DATA_HOME, else ~/.local/share), <name> being the
// picture's name without its extension and <ext> the one its bytes call for
// (WallpaperExtensionFor). The bytes are copied unchanged through a
// temporary file that is synced and renamed, so a failed copy leaves the old
// one intact.
bool CopyPictureForWallpaper(const std::wstring& picture, std::wstring* copy,
                             WallpaperError* error = nullptr);

// The copy's extension for a file starting with `head`: png, jpg, gif, bmp,
// webp or tif by the signature; otherwise the picture's own extension
// (`pictureExtension`, without its dot, lower case) when it is a plain one
// of letters and digits, else bmp.
std::string WallpaperExtensionFor(std::string_view head, std::string_view pictureExtension);

// The view's wallpaper command: the copy, then SetDesktopWallpaper on it;
// once the desktop took it, copies of the same name under another extension
// (a stale "lm_bg_<name>.bmp") are removed.
bool SetPictureAsWallpaper(const std::wstring& picture, int arrangement,
                           WallpaperError* error = nullptr);

}  // namespace LM
