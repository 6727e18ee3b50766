/*
 * Wraps GIO's application registry. It looks up desktop entries by id, reads and sets the default
 * application for a MIME type or an extension, lists applications and starts one on a file. Every
 * path that reads the desktop's program list first passes ProgramListReachable, which runs a
 * thread probe until one succeeds and then answers from a shared flag. LookUp polls for an entry
 * for a bounded time, so the setters can act on an entry written just before; LaunchApplication
 * gives it zero time. ChosenDefaultApplications reads the mimeapps.list files itself in
 * MimeappsLists order, and RemoveDefaultApplication rewrites the user's file through
 * ReplaceFileContents.
 */
#include "platform/win/shell/app_registry.h"

#include <gio/gio.h>
#include <gio/gdesktopappinfo.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win/shell/desktop_entry.h"
#include "platform/win/shell/session_bus_hold.h"

namespace LM::win::shell {
namespace {

// Group names inside mimeapps.list. ChosenDefaultApplications reads only the defaults group, while
// RemoveDefaultApplication edits both groups.
constexpr char kDefaultsGroup[] = "Default Applications";
constexpr char kAddedGroup[] = "Added Associations";

// The first read of the desktop's list of programs makes GLib start its
// worker thread ("gmain") for the file monitors, and GLib ends the whole
// process when that thread cannot be made (memory short, too many threads).
// Until the worker runs, a thread is tried first; when none can be had the
// list is not read: no programs, no default, no launch, but no abort.
bool ProgramListReachable() {
  // Shared by all callers on any thread. Once it is true it stays true, so the probe thread is
  // made only until one attempt succeeds.
  static std::atomic<bool> workerRuns{false};
  if (workerRuns.load()) return true;
  try {
    // Starts and joins an empty thread. std::thread throws std::system_error when no thread can be
    // created, and that is the only case mapped to false.
    std::thread([] {}).join();
  } catch (const std::system_error&) {
    return false;
  }
  // The read that follows starts the worker, or ends here as it would have.
  workerRuns.store(true);
  return true;
}

// Returns a new reference that the caller must unref, or null. With patience 0 the entry is tried
// exactly once, because the deadline has already passed at the first miss.
GAppInfo* LookUp(const std::string& desktopId, std::chrono::milliseconds patience) {
  if (!ProgramListReachable()) return nullptr;
  // The desktop's list of entries is refreshed by a file monitor; an entry
  // written just now shows up after it fired.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  // Example: a patience of 2000 ms gives roughly 100 tries, 20 ms apart, before null is returned.
  for (;;) {
    GDesktopAppInfo* info = g_desktop_app_info_new(desktopId.c_str());
    if (info != nullptr) return G_APP_INFO(info);
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Takes ownership of the list and of every element, and frees them all before returning, so the
// strings are copied into AppEntry first. Items without an id are dropped; a missing display name
// falls back to the id.
std::vector<AppEntry> Entries(GList* list) {
  std::vector<AppEntry> entries;
  for (GList* item = list; item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    const char* id = g_app_info_get_id(info);
    const char* name = g_app_info_get_display_name(info);
    if (id != nullptr) entries.push_back({id, name != nullptr ? name : id});
  }
  g_list_free_full(list, g_object_unref);
  return entries;
}

}  // namespace

// Only existence is reported, so the looked-up info is released at once.
bool WaitForApplication(const std::string& desktopId, int timeoutMs) {
  GAppInfo* info = LookUp(desktopId, std::chrono::milliseconds(timeoutMs));
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

std::string ContentTypeForName(const std::string& fileName) {
  gboolean uncertain = FALSE;
  // Only the name is used (no data, size 0). An uncertain guess and the unknown type both give
  // empty, so callers can fall back to ExtensionContentType.
  gchar* type = g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain);
  std::string result;
  if (type != nullptr && !uncertain && !g_content_type_is_unknown(type)) {
    gchar* mime = g_content_type_get_mime_type(type);
    if (mime != nullptr) result = mime;
    g_free(mime);
  }
  g_free(type);
  return result;
}

std::string ExtensionContentType(const std::string& extensionWithoutDot) {
  // Plain concatenation with no lower-casing or checks: "abc" becomes
  // "application/x-extension-abc".
  return "application/x-extension-" + extensionWithoutDot;
}

bool SetDefaultApplication(const std::string& desktopId, const std::string& contentType) {
  // Waits up to 2000 ms, so an entry written just before can still be made the default. The GError
  // text is dropped; the caller sees only the boolean.
  GAppInfo* info = LookUp(desktopId, std::chrono::milliseconds(2000));
  if (info == nullptr) return false;
  GError* error = nullptr;
  const bool ok = g_app_info_set_as_default_for_type(info, contentType.c_str(), &error);
  g_clear_error(&error);
  g_object_unref(info);
  return ok;
}

bool SetDefaultApplicationForExtension(const std::string& desktopId, const std::string& extensionWithoutDot) {
  // Same wait and error handling as SetDefaultApplication, with the extension passed without its
  // dot.
  GAppInfo* info = LookUp(desktopId, std::chrono::milliseconds(2000));
  if (info == nullptr) return false;
  GError* error = nullptr;
  const bool ok = g_app_info_set_as_default_for_extension(info, extensionWithoutDot.c_str(), &error);
  g_clear_error(&error);
  g_object_unref(info);
  return ok;
}

std::string DefaultApplication(const std::string& contentType) {
  if (!ProgramListReachable()) return {};
  // FALSE for the URI-support flag means an application that only declares the type can also be
  // returned.
  GAppInfo* info = g_app_info_get_default_for_type(contentType.c_str(), FALSE);
  if (info == nullptr) return {};
  const char* id = g_app_info_get_id(info);
  // An application without an id yields empty, the same result as no default at all.
  std::string result = id != nullptr ? id : "";
  g_object_unref(info);
  return result;
}

namespace {

// The mimeapps.list files in the order the desktop reads them.
std::vector<std::string> MimeappsLists() {
  std::vector<std::string> desktops;
  // Example: "ubuntu:GNOME" gives "ubuntu" then "gnome". Empty entries such as the one in "a::b"
  // are skipped.
  if (const char* current = g_getenv("XDG_CURRENT_DESKTOP")) {
    gchar** names = g_strsplit(current, ":", -1);
    for (gchar** name = names; *name != nullptr; ++name) {
      if (**name == '\0') continue;
      gchar* lower = g_ascii_strdown(*name, -1);
      desktops.emplace_back(lower);
      g_free(lower);
    }
    g_strfreev(names);
  }
  // Folder order: the user's config folder, the system config folders, the user's data
  // applications folder, then the system data applications folders.
  std::vector<std::string> folders{g_get_user_config_dir()};
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir != nullptr; ++dir) folders.emplace_back(*dir);
  folders.push_back(std::string(g_get_user_data_dir()) + "/applications");
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir)
    folders.push_back(std::string(*dir) + "/applications");
  std::vector<std::string> lists;
  for (const std::string& folder : folders) {
    // Within each folder the desktop-specific lists come before the plain one. With desktops
    // ubuntu and gnome, the first three paths are the config folder's ubuntu-mimeapps.list,
    // gnome-mimeapps.list and mimeapps.list.
    for (const std::string& desktop : desktops) lists.push_back(folder + "/" + desktop + "-mimeapps.list");
    lists.push_back(folder + "/mimeapps.list");
  }
  return lists;
}

bool IsInstalled(const char* desktopId) {
  if (!ProgramListReachable()) return false;
  // Checks only whether GIO can build the entry right now; unlike LookUp it never waits.
  GDesktopAppInfo* info = g_desktop_app_info_new(desktopId);
  if (info == nullptr) return false;
  g_object_unref(info);
  return true;
}

}  // namespace

std::vector<std::string> ChosenDefaultApplications(const std::vector<std::string>& contentTypes) {
  // chosen and settled run parallel to contentTypes. The first list that names an installed
  // program for a type settles that type, and later lists cannot override it.
  std::vector<std::string> chosen(contentTypes.size());
  std::vector<bool> settled(contentTypes.size(), false);
  for (const std::string& path : MimeappsLists()) {
    GKeyFile* file = g_key_file_new();
    // A missing or unparsable list is skipped without error.
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
      for (std::size_t i = 0; i < contentTypes.size(); ++i) {
        if (settled[i]) continue;
        gchar** ids = g_key_file_get_string_list(file, kDefaultsGroup, contentTypes[i].c_str(), nullptr, nullptr);
        if (ids == nullptr) continue;
        // A list naming only programs that are gone leaves the choice to
        // the lists after it.
        for (gchar** id = ids; *id != nullptr; ++id) {
          // Empty ids are skipped. Inside one list, the first installed id wins even if later ids
          // are also installed.
          if (**id != '\0' && IsInstalled(*id)) {
            chosen[i] = *id;
            settled[i] = true;
            break;
          }
        }
        g_strfreev(ids);
      }
    }
    g_key_file_free(file);
  }
  return chosen;
}

// Returns true when the file is missing or unreadable and when nothing changed. It returns false
// only when building or writing the new text fails.
bool RemoveDefaultApplication(const std::string& configFolder, const std::string& desktopId,
                              const std::string& contentType) {
  const std::string path = configFolder + "/mimeapps.list";
  GKeyFile* file = g_key_file_new();
  bool ok = true;
  // Comments and translations are kept on load so the rewritten file still holds them.
  if (g_key_file_load_from_file(file, path.c_str(),
                                static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                nullptr)) {
    // The desktop takes the first added association when no default is
    // left, so the application leaves both lists.
    bool changed = false;
    for (const char* group : {kDefaultsGroup, kAddedGroup}) {
      gsize count = 0;
      gchar** ids = g_key_file_get_string_list(file, group, contentType.c_str(), &count, nullptr);
      if (ids == nullptr) continue;
      std::vector<const gchar*> kept;
      for (gsize i = 0; i < count; ++i) {
        // Every occurrence of the id is dropped, so duplicates within one list all go.
        if (desktopId != ids[i]) kept.push_back(ids[i]);
      }
      // Example: "a.desktop;b.desktop" without a leaves "b.desktop". Removing the only id deletes
      // the key instead of writing an empty list.
      if (kept.size() != count) {
        changed = true;
        if (kept.empty()) {
          g_key_file_remove_key(file, group, contentType.c_str(), nullptr);
        } else {
          g_key_file_set_string_list(file, group, contentType.c_str(), kept.data(), kept.size());
        }
      }
      // kept borrows its pointers from ids, so ids is freed only after set_string_list has stored
      // the list.
      g_strfreev(ids);
    }
    if (changed) {
      gsize length = 0;
      gchar* data = g_key_file_to_data(file, &length, nullptr);
      // The whole file is replaced with mode 0644 (less the umask), so readers never see a partly
      // written list.
      ok = data != nullptr && ReplaceFileContents(path, std::string_view(data, length), 0644);
      g_free(data);
    }
  }
  g_key_file_free(file);
  return ok;
}

void WatchApplicationList(std::function<void()> changed) {
  // GLib fires its monitor once it has dropped what it knew of the changed
  // folder, so a lookup made from the call sees the change. The monitor and
  // the call live as long as the process.
  GAppInfoMonitor* monitor = g_app_info_monitor_get();
  auto* call = new std::function<void()>(std::move(changed));
  g_signal_connect(monitor, "changed",
                   G_CALLBACK(+[](GAppInfoMonitor*, gpointer data) {
                     (*static_cast<std::function<void()>*>(data))();
                   }),
                   call);
}

std::vector<AppEntry> ApplicationsForType(const std::string& contentType) {
  if (!ProgramListReachable()) return {};
  // Entries frees the list that GIO returns.
  return Entries(g_app_info_get_all_for_type(contentType.c_str()));
}

std::vector<AppEntry> AllApplications() {
  std::vector<AppEntry> shown;
  if (!ProgramListReachable()) return shown;
  // Each id from the full list is built again as a desktop entry to ask whether it should be
  // shown. Ids that no longer resolve are skipped.
  for (AppEntry& entry : Entries(g_app_info_get_all())) {
    GDesktopAppInfo* info = g_desktop_app_info_new(entry.id.c_str());
    if (info == nullptr) continue;
    if (g_app_info_should_show(G_APP_INFO(info))) shown.push_back(std::move(entry));
    g_object_unref(info);
  }
  return shown;
}

namespace {

LaunchFailure LaunchFailureOf(const GError* error) {
  // A null error and any code not listed below both map to kOther.
  if (error == nullptr) return LaunchFailure::kOther;
  if (error->domain == G_SPAWN_ERROR) {
    switch (error->code) {
      case G_SPAWN_ERROR_NOENT:
      case G_SPAWN_ERROR_NOTDIR:
      case G_SPAWN_ERROR_LOOP:
      case G_SPAWN_ERROR_CHDIR:
        return LaunchFailure::kProgramMissing;
      case G_SPAWN_ERROR_ACCES:
      case G_SPAWN_ERROR_PERM:
      case G_SPAWN_ERROR_NOEXEC:
        return LaunchFailure::kNotPermitted;
      default:
        return LaunchFailure::kOther;
    }
  }
  if (error->domain == G_IO_ERROR) {
    if (error->code == G_IO_ERROR_NOT_FOUND) return LaunchFailure::kProgramMissing;
    if (error->code == G_IO_ERROR_PERMISSION_DENIED) return LaunchFailure::kNotPermitted;
  }
  return LaunchFailure::kOther;
}

}  // namespace

const char* LaunchFailureName(LaunchFailure reason) {
  switch (reason) {
    case LaunchFailure::kNone: return "started";
    case LaunchFailure::kEmptyPath: return "no file";
    case LaunchFailure::kUnknownApplication: return "not installed";
    case LaunchFailure::kProgramMissing: return "program missing";
    case LaunchFailure::kNotPermitted: return "not permitted";
    case LaunchFailure::kOther: return "refused";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "refused";
}

// Checks run in order: the empty path, then the unknown id (tried once, no waiting), then the
// launch. program starts as the id and is replaced by a non-empty display name.
LaunchResult LaunchApplication(const std::string& desktopId, const std::string& nativePath) {
  LaunchResult result;
  result.program = desktopId;
  if (nativePath.empty()) {
    result.reason = LaunchFailure::kEmptyPath;
    return result;
  }
  GAppInfo* info = LookUp(desktopId, std::chrono::milliseconds(0));
  if (info == nullptr) {
    result.reason = LaunchFailure::kUnknownApplication;
    return result;
  }
  if (const char* name = g_app_info_get_display_name(info); name != nullptr && *name != '\0')
    result.program = name;
  GFile* file = g_file_new_for_path(nativePath.c_str());
  // A one-element list on the stack holding only file. This function releases file's reference
  // after the launch.
  GList files = {file, nullptr, nullptr};
  GError* error = nullptr;
  // GIO tells the session bus of the launch; that bus may go before we do.
  const SessionBusHold bus;
  // A false return with a null error still gets kOther from LaunchFailureOf, and message then
  // stays empty.
  if (!g_app_info_launch(info, &files, nullptr, &error)) {
    result.reason = LaunchFailureOf(error);
    if (error != nullptr && error->message != nullptr) result.message = error->message;
  }
  g_clear_error(&error);
  g_object_unref(file);
  g_object_unref(info);
  return result;
}

}  // namespace LM::win::shell
