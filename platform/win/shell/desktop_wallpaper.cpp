/*
 * Sets, clears and copies the desktop wallpaper for the running desktop environment.
 * SetDesktopWallpaper picks a back end from XDG_CURRENT_DESKTOP: GSettings for GNOME-like,
 * Cinnamon and MATE desktops, or a private session-bus connection to Plasma's script interface or
 * Xfconf. Only after that succeeds does it store the same path and arrangement through
 * win::CRegKey. SetPictureAsWallpaper first copies the picture into the data folder under an
 * extension decided by its bytes, and hard-links any older copy of that name. On refusal it
 * restores that old copy; on success it removes copies under other extensions. Every failure goes
 * through Fail, which fills the optional WallpaperError.
 */
#include "platform/win/shell/desktop_wallpaper.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/picture_header/png_chunks.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/os/reg_key.h"
#include "platform/win/utf_codec.h"

namespace LM {
namespace {

enum class Desktop { kUnknown, kGnome, kCinnamon, kMate, kKde, kXfce };
enum class Arrangement { kCentred, kTiled, kStretched };

// 1 means tiled, 2 stretched, and any other value centred. WriteRegistryValues reads the raw int
// instead.
Arrangement ArrangementOf(int arrangement) {
  if (arrangement == 1) return Arrangement::kTiled;
  if (arrangement == 2) return Arrangement::kStretched;
  return Arrangement::kCentred;
}

// Returns false so callers can write return Fail(...). error may be null.
bool Fail(WallpaperError* error, WallpaperFailure failure, std::string detail) {
  if (error != nullptr) *error = {failure, std::move(detail)};
  return false;
}

// XDG_CURRENT_DESKTOP is a ':'-separated list, most specific first
// ("ubuntu:GNOME", "Budgie:GNOME"): the first entry we know decides.
Desktop CurrentDesktop(std::string* names) {
  // The raw value is kept in *names for the unknown-desktop message. Example: for "ubuntu:GNOME",
  // "ubuntu" matches nothing and "gnome" gives kGnome. Entries are compared after ASCII
  // lower-casing.
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  *names = value != nullptr ? value : "";
  std::string_view rest = *names;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    std::string entry(rest.substr(0, colon));
    // The last entry has no colon, so rest becomes empty and the loop ends.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    for (char& c : entry) c = static_cast<char>(g_ascii_tolower(c));
    if (entry == "gnome" || entry == "unity" || entry == "budgie" || entry == "gnome-classic") {
      return Desktop::kGnome;
    }
    if (entry == "x-cinnamon" || entry == "cinnamon") return Desktop::kCinnamon;
    if (entry == "mate") return Desktop::kMate;
    if (entry == "kde") return Desktop::kKde;
    if (entry == "xfce") return Desktop::kXfce;
  }
  return Desktop::kUnknown;
}

std::string UriOf(const std::string& path) {
  // An empty path gives an empty URI, which clears the picture. A failed conversion also gives
  // empty; callers tell the two apart by whether the path is empty.
  if (path.empty()) return {};
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  std::string result(uri);
  g_free(uri);
  return result;
}

// A JSON (and so JavaScript) string literal holding `text` and nothing else.
std::string JsonStringLiteral(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      literal += '\\';
      literal += c;
    } else if (byte < 0x20 || byte >= 0x7f || c == '\'' || c == '<' || c == '>') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      literal += escaped;
    } else {
      literal += c;
    }
  }
  return literal + "\"";
}

// --- GSettings ------------------------------------------------------------

bool SetThroughGSettings(Desktop desktop, const std::string& path, Arrangement arrangement,
                         WallpaperError* error) {
  // MATE stores a plain path under picture-filename; the other two store a URI under picture-uri.
  const char* schemaId = desktop == Desktop::kCinnamon ? "org.cinnamon.desktop.background"
                         : desktop == Desktop::kMate   ? "org.mate.background"
                                                       : "org.gnome.desktop.background";
  const char* pictureKey = desktop == Desktop::kMate ? "picture-filename" : "picture-uri";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source != nullptr ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
  if (schema == nullptr) {
    return Fail(error, WallpaperFailure::kNoSchema, std::string("no schema ") + schemaId);
  }
  // When the schema has a dark-style key, it gets the same picture too.
  const bool hasDark = g_settings_schema_has_key(schema, "picture-uri-dark");
  const bool complete = g_settings_schema_has_key(schema, pictureKey) &&
                        g_settings_schema_has_key(schema, "picture-options");
  g_settings_schema_unref(schema);
  if (!complete) {
    return Fail(error, WallpaperFailure::kNoSchema,
                std::string("schema ") + schemaId + " lacks the picture keys");
  }
  const std::string picture = desktop == Desktop::kMate ? path : UriOf(path);
  // For a clear the path is empty, and the empty value is written as it is.
  if (!path.empty() && picture.empty()) {
    return Fail(error, WallpaperFailure::kRefused, "no URI for " + path);
  }
  const char* options = arrangement == Arrangement::kTiled       ? "wallpaper"
                        : arrangement == Arrangement::kStretched ? "stretched"
                                                                 : "centered";
  GSettings* settings = g_settings_new(schemaId);
  // Every value is written in one change, so the desktop never shows the new
  // picture with the old arrangement.
  g_settings_delay(settings);
  bool ok = g_settings_set_string(settings, "picture-options", options) &&
            g_settings_set_string(settings, pictureKey, picture.c_str());
  if (ok && hasDark) ok = g_settings_set_string(settings, "picture-uri-dark", picture.c_str());
  if (ok) {
    g_settings_apply(settings);
  } else {
    g_settings_revert(settings);
  }
  g_object_unref(settings);
  // Flushes pending writes before returning, so the change is not lost if the process ends soon
  // after.
  g_settings_sync();
  if (!ok) return Fail(error, WallpaperFailure::kRefused, std::string(schemaId) + " is read-only");
  return true;
}

// --- Session bus ------------------------------------------------------------

// A connection of our own: the process-wide one would outlive a bus that
// went away.
GDBusConnection* OpenSessionBus(std::string* reason) {
  GError* failure = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  GDBusConnection* bus = nullptr;
  if (address != nullptr) {
    // These flags make it authenticate and register as a bus client, as the shared connection
    // would.
    bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(address);
  }
  if (bus == nullptr) {
    *reason = std::string("no session bus: ") + (failure != nullptr ? failure->message : "");
  }
  g_clear_error(&failure);
  return bus;
}

// The reply, or null with the reason.
GVariant* Call(GDBusConnection* bus, const char* name, const char* path, const char* interface,
               const char* method, GVariant* parameters, const GVariantType* replyType,
               std::string* reason) {
  GError* failure = nullptr;
  // NO_AUTO_START means a service that is not already running is not started. A null replyType
  // accepts any reply.
  GVariant* reply = g_dbus_connection_call_sync(bus, name, path, interface, method, parameters,
                                                replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kWallpaperCallTimeoutMs, nullptr, &failure);
  if (reply == nullptr) {
    *reason = std::string(name) + " " + method + ": " + (failure != nullptr ? failure->message : "");
  }
  g_clear_error(&failure);
  return reply;
}

bool SetThroughPlasma(GDBusConnection* bus, const std::string& path, Arrangement arrangement,
                      WallpaperError* error) {
  // Tiled maps to 3, stretched to 0, and centred to 6.
  const int fillMode = arrangement == Arrangement::kTiled       ? 3
                       : arrangement == Arrangement::kStretched ? 0
                                                                : 6;
  // The picture enters the script only as one string literal; everything
  // else in it is fixed text.
  const std::string script =
      "var uri = " + JsonStringLiteral(UriOf(path)) +
      ";\nvar all = desktops();\n"
      "for (var i = 0; i < all.length; i++) {\n"
      "  var d = all[i];\n"
      "  d.wallpaperPlugin = \"org.kde.image\";\n"
      "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
      "  d.writeConfig(\"Image\", uri);\n"
      "  d.writeConfig(\"FillMode\", " + std::to_string(fillMode) + ");\n"
      "}\n";
  std::string reason;
  GVariant* reply = Call(bus, "org.kde.plasmashell", "/PlasmaShell", "org.kde.PlasmaShell",
                         "evaluateScript", g_variant_new("(s)", script.c_str()), nullptr, &reason);
  if (reply == nullptr) return Fail(error, WallpaperFailure::kNoService, reason);
  g_variant_unref(reply);
  return true;
}

bool SetThroughXfconf(GDBusConnection* bus, const std::string& path, Arrangement arrangement,
                      WallpaperError* error) {
  static constexpr char kName[] = "org.xfce.Xfconf";
  static constexpr char kObject[] = "/org/xfce/Xfconf";
  static constexpr char kChannel[] = "xfce4-desktop";
  static constexpr std::string_view kImageSuffix = "/last-image";
  std::string reason;
  // Reads all properties under /backdrop of the xfce4-desktop channel to find every key ending in
  // /last-image, whatever its prefix.
  GVariant* all = Call(bus, kName, kObject, kName, "GetAllProperties",
                       g_variant_new("(ss)", kChannel, "/backdrop"),
                       G_VARIANT_TYPE("(a{sv})"), &reason);
  if (all == nullptr) return Fail(error, WallpaperFailure::kNoService, reason);
  std::vector<std::string> images;
  GVariantIter* iter = nullptr;
  g_variant_get(all, "(a{sv})", &iter);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(iter, "{&sv}", &key, &value)) {
    const std::string_view name(key);
    // The key must be longer than the suffix, so a bare "/last-image" is skipped. It is copied
    // because the borrowed string dies with the variant.
    if (name.size() > kImageSuffix.size() && name.ends_with(kImageSuffix)) images.emplace_back(name);
    g_variant_unref(value);
  }
  g_variant_iter_free(iter);
  g_variant_unref(all);
  if (images.empty()) {
    return Fail(error, WallpaperFailure::kRefused, "xfce4-desktop has no backdrop image property");
  }
  const int style = arrangement == Arrangement::kTiled       ? 2
                    : arrangement == Arrangement::kStretched ? 3
                                                             : 1;
  for (const std::string& image : images) {
    // Example: ".../workspace0/last-image" gives ".../workspace0/image-style".
    const std::string styleKey =
        image.substr(0, image.size() - kImageSuffix.size()) + "/image-style";
    for (int step = 0; step < 2; ++step) {
      // The arrangement first: the picture change is what the desktop redraws on.
      GVariant* parameters =
          step == 0
              ? g_variant_new("(ssv)", kChannel, styleKey.c_str(), g_variant_new_int32(style))
              : g_variant_new("(ssv)", kChannel, image.c_str(), g_variant_new_string(path.c_str()));
      GVariant* reply = Call(bus, kName, kObject, kName, "SetProperty", parameters, nullptr, &reason);
      // Stops at the first refused call; keys already set keep their new values.
      if (reply == nullptr) return Fail(error, WallpaperFailure::kNoService, reason);
      g_variant_unref(reply);
    }
  }
  return true;
}

bool SetThroughSessionBus(Desktop desktop, const std::string& path, Arrangement arrangement,
                          WallpaperError* error) {
  std::string reason;
  // A connection is opened for each setting and closed afterwards, whichever back end runs.
  GDBusConnection* bus = OpenSessionBus(&reason);
  if (bus == nullptr) return Fail(error, WallpaperFailure::kNoService, reason);
  const bool ok = desktop == Desktop::kKde ? SetThroughPlasma(bus, path, arrangement, error)
                                           : SetThroughXfconf(bus, path, arrangement, error);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return ok;
}

bool WriteRegistryValues(const std::wstring& path, int arrangement, WallpaperError* error) {
  // WallpaperStyle becomes "1" or "2" for those codes and "0" otherwise; TileWallpaper is "1" only
  // for tiled. The wide path is stored unchanged.
  const wchar_t* style = arrangement == 1 ? L"1" : arrangement == 2 ? L"2" : L"0";
  win::CRegKey key;
  if (key.Create(win::RegRoot::kCurrentUser, L"Control Panel\\Desktop") != win::ERROR_SUCCESS ||
      key.SetStringValue(L"WallpaperStyle", style) != win::ERROR_SUCCESS ||
      key.SetStringValue(L"Wallpaper", path) != win::ERROR_SUCCESS ||
      key.SetStringValue(L"TileWallpaper", arrangement == 1 ? L"1" : L"0") != win::ERROR_SUCCESS) {
    return Fail(error, WallpaperFailure::kRefused, "the registry store could not be written");
  }
  return true;
}

std::string DataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is absolute. Otherwise the folder is $HOME/.local/share, or
  // "/.local/share" without HOME.
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share";
}

}  // namespace

bool SetDesktopWallpaper(const std::wstring& path, int arrangement, WallpaperError* error) {
  std::string names;
  const Desktop desktop = CurrentDesktop(&names);
  // The back ends get the UTF-8 bytes of the wide path as the native path.
  const std::string nativePath = utf::EncodeUtf8(path);
  const Arrangement shape = ArrangementOf(arrangement);
  bool ok = false;
  switch (desktop) {
    case Desktop::kUnknown:
      return Fail(error, WallpaperFailure::kUnknownDesktop,
                  "no wallpaper support for desktop \"" + names + "\"");
    case Desktop::kGnome:
    case Desktop::kCinnamon:
    case Desktop::kMate: ok = SetThroughGSettings(desktop, nativePath, shape, error); break;
    case Desktop::kKde:
    case Desktop::kXfce: ok = SetThroughSessionBus(desktop, nativePath, shape, error); break;
  }
  if (!ok) return false;
  // Reached only after the desktop accepted the picture. A failure here still returns false even
  // though the desktop already changed.
  return WriteRegistryValues(path, arrangement, error);
}

// An empty path with code 0 (centred): GSettings receives an empty picture value, and Plasma an
// empty URI literal.
bool ClearDesktopWallpaper(WallpaperError* error) { return SetDesktopWallpaper(L"", 0, error); }

std::string WallpaperExtensionFor(std::string_view head, std::string_view pictureExtension) {
  // A head shorter than a signature yields a shorter view, so the comparison simply fails.
  // Example: a head starting "GIF89a" gives "gif".
  auto starts = [head](std::string_view magic) { return head.substr(0, magic.size()) == magic; };
  if (starts(kPngSignature)) return "png";
  if (starts("\xff\xd8\xff")) return "jpg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("BM")) return "bmp";
  if (starts("RIFF") && head.size() >= 12 && head.substr(8, 4) == "WEBP") return "webp";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "tif";
  // Content we do not know keeps the picture's own extension, when it is a
  // plain one; the desktop reads the content either way.
  std::string own;
  for (const char c : pictureExtension) {
    // Any non-alphanumeric character, or more than 8 characters, gives "bmp". Example: "JPEG"
    // gives "jpeg", and "jp~g" gives "bmp".
    if (!g_ascii_isalnum(c) || own.size() >= 8) return "bmp";
    own += static_cast<char>(g_ascii_tolower(c));
  }
  return own.empty() ? "bmp" : own;
}

namespace {

// "lm_bg_<name>.<ext>" for any plain extension other than `keep`.
bool IsOtherCopyOf(const std::string& entry, const std::string& prefix, const std::string& keep) {
  // Example with prefix "lm_bg_cat." and keep "png": "lm_bg_cat.bmp" matches. "lm_bg_cat.png" and
  // "lm_bg_cat.x.bmp" do not, the latter because of its dot.
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string extension = entry.substr(prefix.size());
  if (extension == keep || extension.size() > 8) return false;
  for (const char c : extension) {
    if (!g_ascii_isalnum(c)) return false;
  }
  return true;
}

// Copies of the same picture under another extension, left by an earlier
// setting (every copy used to be ".bmp"). Only regular files are removed,
// and only once the desktop shows the new copy, so a refusal never leaves
// the desktop pointing at a removed file.
void RemoveOtherCopies(const std::string& copy) {
  const auto slash = copy.rfind('/');
  const auto dot = copy.rfind('.');
  // A dot before the last slash belongs to the folder, so there is no extension and nothing is
  // removed.
  if (slash == std::string::npos || dot == std::string::npos || dot < slash) return;
  const std::string folder = copy.substr(0, slash);
  // The prefix includes the dot, so "lm_bg_cat2.bmp" never matches the prefix "lm_bg_cat.".
  const std::string prefix = copy.substr(slash + 1, dot - slash);  // "lm_bg_<name>."
  const std::string keep = copy.substr(dot + 1);
  // Names are checked and removed relative to this folder descriptor. AT_SYMLINK_NOFOLLOW keeps a
  // symlink from passing as a regular file.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  GDir* listing = g_dir_open(folder.c_str(), 0, nullptr);
  if (listing != nullptr) {
    while (const char* entry = g_dir_read_name(listing)) {
      if (!IsOtherCopyOf(entry, prefix, keep)) continue;
      struct stat st {};
      if (::fstatat(dir, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        ::unlinkat(dir, entry, 0);
    }
    g_dir_close(listing);
  }
  ::close(dir);
}

}  // namespace

namespace {

// The copy, as CopyPictureForWallpaper makes it. When a copy of that name
// was there before, `kept` gets a second name of its bytes (a hard link),
// so a refusal can put it back; empty when there was none (or no link could
// be made).
bool CopyKeepingTheOld(const std::wstring& picture, std::wstring* copy, std::string* kept,
                       WallpaperError* error);

}  // namespace

bool CopyPictureForWallpaper(const std::wstring& picture, std::wstring* copy,
                             WallpaperError* error) {
  std::string kept;
  const bool copied = CopyKeepingTheOld(picture, copy, &kept, error);
  // Only the copy is wanted here, so the link to any older copy is dropped at once.
  if (!kept.empty()) ::unlink(kept.c_str());
  return copied;
}

namespace {

bool CopyKeepingTheOld(const std::wstring& picture, std::wstring* copy, std::string* kept,
                       WallpaperError* error) {
  const std::string source = utf::EncodeUtf8(picture);
  const auto slash = source.rfind('/');
  std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
  std::string pictureExtension;
  const auto dot = name.rfind('.');
  // dot > 0 keeps a leading-dot name such as ".png" whole, with no extension.
  if (dot != std::string::npos && dot > 0) {
    pictureExtension = name.substr(dot + 1);
    name.resize(dot);
  }
  // Empty, for example, when the path ends in '/'.
  if (name.empty()) return Fail(error, WallpaperFailure::kCopyFailed, "no picture name");

  // Non-blocking, so a named pipe in the picture's place cannot stall us;
  // only a regular file is copied.
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (in >= 0) ::close(in);
    return Fail(error, WallpaperFailure::kCopyFailed, "cannot read " + source);
  }
  // The bytes written decide the copy's name: a desktop or file manager
  // that goes by the extension must not take a PNG for a bitmap.
  char head[16];
  // pread at offset 0 leaves the file offset unchanged, so the later read loop copies from the
  // first byte. A file shorter than 16 bytes gives a shorter head.
  const ssize_t headSize = ::pread(in, head, sizeof head, 0);
  if (headSize < 0) {
    ::close(in);
    return Fail(error, WallpaperFailure::kCopyFailed, "cannot read " + source);
  }
  const std::string extension = WallpaperExtensionFor(
      std::string_view(head, static_cast<size_t>(headSize)), pictureExtension);
  const std::string folder = DataFolder();
  // Created with mode 0700 when missing. The result is not checked; a failure shows up when the
  // target is written.
  g_mkdir_with_parents(folder.c_str(), 0700);
  const std::string target = folder + "/lm_bg_" + name + "." + extension;
  struct stat old {};
  // lstat, so a symlink in the target's place is never linked; only a regular file is kept.
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    const std::string keep = folder + "/.lm_bg_" + name + "." + extension + ".keep";
    ::unlink(keep.c_str());  // one an interrupted setting left
    // If the link fails, kept stays empty and the old copy cannot be put back.
    if (::link(target.c_str(), keep.c_str()) == 0) *kept = keep;
  }
  // The callback streams the source in 64 KiB blocks. A zero read ends it with success, EINTR
  // retries the read, and any other failure aborts the write.
  const DWORD status = win::WriteReplacement(target, win::kNewFileModeFromUmask, [in](int out, const std::string&) {
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(in, buffer, sizeof buffer);
      if (got == 0) return true;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || !win::WriteAllToFile(out, std::string_view(buffer, static_cast<size_t>(got)))) {
        return false;
      }
    }
  });
  ::close(in);
  if (status != win::ERROR_SUCCESS) {
    return Fail(error, WallpaperFailure::kCopyFailed, "cannot write " + target);
  }
  // copy is filled only on success and is decoded leniently from the native name.
  if (copy != nullptr) *copy = utf::DecodeUtf8Lossy(target);
  return true;
}

}  // namespace

bool SetPictureAsWallpaper(const std::wstring& picture, int arrangement, WallpaperError* error) {
  std::wstring copy;
  std::string kept;
  if (!CopyKeepingTheOld(picture, &copy, &kept, error)) {
    if (!kept.empty()) ::unlink(kept.c_str());
    return false;
  }
  // The native name is needed for the rename or unlink that follows, whichever way the setting
  // ends.
  const std::string target = utf::EncodeUtf8(copy);
  if (!SetDesktopWallpaper(copy, arrangement, error)) {
    // A refusal leaves the data folder as it was: the copy made for it goes,
    // and one of that name from an earlier setting, which the desktop may
    // still show, comes back.
    if (!kept.empty()) ::rename(kept.c_str(), target.c_str());
    else ::unlink(target.c_str());
    return false;
  }
  if (!kept.empty()) ::unlink(kept.c_str());
  // Runs only after the desktop accepted the new copy, so older copies under other extensions go
  // only then.
  RemoveOtherCopies(target);
  return true;
}

}  // namespace LM
