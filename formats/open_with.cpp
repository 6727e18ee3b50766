/*
 * Builds the open-with list for a picture and starts the entry the user picks. CollectPrograms
 * asks the shell registry for the applications of the type derived from the extension, drops the
 * viewer, and always appends a final chooser entry whose command is the picture path.
 * ShowOpenAsDialog relies on that last entry both to find the picture and to know when to run the
 * chooser. The chooser callback lives in a mutex-guarded global set by SetChooser and is copied
 * out before use.
 */
#include "formats/open_with.h"

#include <algorithm>
#include <mutex>

#include "formats/file_assoc.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/path.h"

namespace LM {
namespace {

// Guards g_chooser, which SetChooser may replace from any thread.
std::mutex g_chooser_mutex;
OpenWith::Chooser g_chooser;

// Takes the vector by value and removes the entries carrying the viewer's desktop id, so the
// viewer is never offered to open its own picture.
std::vector<win::shell::AppEntry> WithoutViewer(std::vector<win::shell::AppEntry> entries) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [](const win::shell::AppEntry& e) { return e.id == FileAssoc::kDesktopId; }),
                entries.end());
  return entries;
}

std::string ContentTypeOf(const std::wstring& extension) {
  // The shell guesses the type from a file name, so the extension is made into one: ".png" is
  // looked up as "x.png".
  return win::shell::ContentTypeForName("x" + ToNativeText(extension));
}

}  // namespace

void OpenWith::CollectPrograms(const std::wstring& path, const std::wstring& extension, ProgramList& list) {
  std::vector<std::wstring> candidates;
  KeepOwnProgId(extension, candidates);
  const std::string type = ContentTypeOf(extension);
  // An unknown type adds no applications; the list still gets the chooser entry.
  if (!type.empty()) {
    for (const win::shell::AppEntry& app : WithoutViewer(win::shell::ApplicationsForType(type))) {
      auto entry = std::make_unique<ProgramEntry>();
      entry->name = FromNativePath(app.name);
      entry->command = FromNativePath(app.id);
      // An entry without a display name is kept but marked not valid, so ShowOpenAsDialog skips
      // it.
      entry->valid = !entry->name.empty();
      list.push_back(std::move(entry));
    }
  }
  // Always appended last, because ShowOpenAsDialog reads the picture's path from list.back().
  auto chooser = std::make_unique<ProgramEntry>();
  chooser->name = ChooserName();
  chooser->command = path;
  chooser->valid = true;
  list.push_back(std::move(chooser));
}

std::wstring OpenWith::ChooserName() { return GetLangText(L"IDS_MAINAPP_CODE_OPENWAY"); }

void OpenWith::KeepOwnProgId(const std::wstring& /*extension*/, std::vector<std::wstring>& /*candidates*/) {}

bool OpenWith::ShowOpenAsDialog(const std::wstring& name, const ProgramList& list, HWND owner,
                                win::shell::LaunchResult* launch) {
  // Without the closing chooser entry there is no picture path to hand over.
  if (list.empty() || !list.back()) return false;
  const std::wstring& picture = list.back()->command;
  const auto start = [&](const std::string& id) {
    win::shell::LaunchResult result = win::shell::LaunchApplication(id, ToNativePath(picture));
    // launch is overwritten only when a start was actually attempted.
    const bool started = result.ok();
    if (launch) *launch = std::move(result);
    return started;
  };
  for (const auto& entry : list) {
    if (!entry || !entry->valid || entry->name != name) continue;
    // Any matching entry other than the last holds an application id and starts at once.
    if (entry.get() != list.back().get()) return start(ToNativeText(entry->command));
    const std::string type = ContentTypeOf(Path(picture).Extension());
    std::vector<win::shell::AppEntry> for_type;
    if (!type.empty()) for_type = WithoutViewer(win::shell::ApplicationsForType(type));
    std::vector<win::shell::AppEntry> others;
    // The chooser gets two disjoint lists: the type's applications, and every other application
    // whose id is not among them.
    for (win::shell::AppEntry& app : WithoutViewer(win::shell::AllApplications())) {
      const bool listed = std::any_of(for_type.begin(), for_type.end(),
                                      [&](const win::shell::AppEntry& e) { return e.id == app.id; });
      if (!listed) others.push_back(std::move(app));
    }
    Chooser chooser;
    {
      std::lock_guard<std::mutex> lock(g_chooser_mutex);
      // Copied under the lock and called after it is released, so the modal chooser holds no lock
      // while SetChooser runs elsewhere.
      chooser = g_chooser;
    }
    // The application installs its chooser dialog at start; without one the
    // entry offers nothing rather than starting an unchosen program.
    if (!chooser) return false;
    const std::string chosen = chooser(owner, for_type, others);
    // An empty id means the user cancelled: nothing starts and launch keeps its value.
    return !chosen.empty() && start(chosen);
  }
  // No valid entry carries that name.
  return false;
}

void OpenWith::SetChooser(Chooser chooser) {
  std::lock_guard<std::mutex> lock(g_chooser_mutex);
  g_chooser = std::move(chooser);
}

}  // namespace LM
