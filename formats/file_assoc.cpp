/*
 * Points the desktop's picture defaults at the viewer. It writes one desktop entry in the user's
 * applications folder and a MIME package with an icon for types the system database lacks. It then
 * sets each type's default through the win::shell helpers. RegisterExtensions keeps the order the
 * desktop needs: write the entry, wait until the desktop sees it, then set each default and read
 * it back. The async calls run these steps on one lazily made worker thread, one job at a time,
 * gated by busy_. Texts are copied under texts_mutex_ for each build, so SetTexts may run on
 * another thread.
 */
#include "formats/file_assoc.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/directory_ops.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/process_helpers.h"
#include "common/system_folders.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/base/thread.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_entry.h"

namespace LM {
namespace {

constexpr wchar_t kChineseTitle[] = L"Lumo图片查看器";
constexpr wchar_t kEnglishTitle[] = L"LumoImagebox";

// A missing or unreadable file reads as empty, the same as an empty one, and callers compare the
// result with the text they would write.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Strips one leading dot at most: ".png" and "png" both give "png", and an empty extension stays
// empty.
std::string ExtensionWithoutDot(const std::wstring& extension) {
  const std::wstring bare = !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
  return ToNativeText(bare);
}

std::wstring ApplicationsFolder() {
  return CombinePath(GetKnownFolder(KnownFolder::kLocalAppData), L"applications");
}

std::wstring MimeFolder() { return CombinePath(GetKnownFolder(KnownFolder::kLocalAppData), L"mime"); }

constexpr char kCommonIconName[] = "lumoimagebox-common";

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The type the desktop makes up for the extension, or the one it was given
// by our own package: either way the system's database does not know it.
bool DeclaredByUs(const std::wstring& extension) {
  return FileAssoc::ContentTypeFor(extension) == win::shell::ExtensionContentType(ExtensionWithoutDot(extension));
}

// Only the first application listed for the type counts, so a viewer listed behind another program
// is not ours.
bool ChosenIsOurs(const std::string& type) {
  const std::vector<std::string> chosen = win::shell::ChosenDefaultApplications({type});
  return !chosen.empty() && chosen.front() == FileAssoc::kDesktopId;
}

// Bytes already identical on disk count as success with no write, so repeated registrations leave
// the files alone. A failed replace is logged with errno and gives false.
bool WriteWhenChanged(const std::string& path, const std::string& text) {
  if (ReadFileBytes(path) == text) return true;
  if (win::shell::ReplaceFileContents(path, text, 0644)) return true;
  LOG(ERROR) << "Could not write " << path << ": " << std::strerror(errno);
  return false;
}

}  // namespace

FileAssoc::Texts FileAssoc::CurrentTexts() {
  return TextsFor(CUserConfig::GetInstance()->GetSelectLangType());
}

FileAssoc::Texts FileAssoc::TextsFor(const std::wstring& language) {
  const bool english = language == L"English";
  Texts texts;
  texts.title = english ? kEnglishTitle : kChineseTitle;
  // "LumoImagebox.gif file", "Lumo图片查看器.gif文件".
  const std::wstring file = GetLangText(L"IDS_FILEEXT_FILE");
  // Only English gets a separating space before the file word, and only when the word exists, so a
  // missing text leaves no dangling space.
  texts.file_text = english && !file.empty() ? L" " + file : file;
  const std::wstring use = GetLangText(L"IDS_FILEEXT_USER");
  const std::wstring open = GetLangText(L"IDS_FILEEXT_OPEN");
  texts.comment = english ? use + L" " + texts.title + L" " + open : use + texts.title + open;
  return texts;
}

FileAssoc::FileAssoc(std::wstring program_folder, Texts texts)
    : program_folder_(std::move(program_folder)), texts_(std::move(texts)) {}

FileAssoc::~FileAssoc() = default;

void FileAssoc::SetTexts(Texts texts) {
  std::lock_guard lock(texts_mutex_);
  texts_ = std::move(texts);
}

FileAssoc::Texts FileAssoc::TextsNow() const {
  std::lock_guard lock(texts_mutex_);
  return texts_;
}

// A missing entry means nothing was registered, so refreshing never creates it and reports
// success.
bool FileAssoc::RefreshTexts() const {
  if (!std::filesystem::exists(ToNativePath(EntryPath()))) return true;
  return WriteClassKeys();
}

std::string FileAssoc::ContentTypeFor(const std::wstring& extension) {
  const std::string bare = ExtensionWithoutDot(extension);
  // The database is asked about a made-up file name, "x.png" for ".png", so matching goes by its
  // globs. An empty answer falls back to the type the desktop invents for the extension.
  const std::string known = win::shell::ContentTypeForName("x." + bare);
  return known.empty() ? win::shell::ExtensionContentType(bare) : known;
}

std::wstring FileAssoc::EntryPath() {
  return CombinePath(ApplicationsFolder(), FromNativePath(kDesktopId));
}

std::string FileAssoc::BuildEntry() const {
  using win::shell::EscapeEntryValue;
  const std::string program = ToNativePath(CombinePath(program_folder_, L"Imagebox"));
  const std::string icon = ToNativePath(CombinePath(program_folder_, L"icon/Imagebox.png"));
  std::string types;
  for (const wchar_t* extension : ExtensionList) {
    const std::string type = ContentTypeFor(extension);
    // Several extensions may map to one type. Each type is listed once and followed by the ';' the
    // MimeType key expects.
    if (types.find(type + ";") == std::string::npos) types += type + ";";
  }
  const Texts texts = TextsNow();
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeEntryValue(ToNativeText(texts.title)) + "\n";
  // The Chinese name is always written under its localized key while Name follows the current
  // texts, so a Chinese desktop shows its own title whatever the setting.
  entry += "Name[zh_CN]=" + EscapeEntryValue(ToNativeText(kChineseTitle)) + "\n";
  if (!texts.comment.empty()) entry += "Comment=" + EscapeEntryValue(ToNativeText(texts.comment)) + "\n";
  // The field code stands alone: launchers without GIO's (xdg-open's
  // generic road) expand no code inside a word. The launcher takes a bare
  // path or a file:// address as it takes --FastOpen. The value is a
  // string: its backslashes are escaped once more.
  entry += "Exec=" + EscapeEntryValue(win::shell::BuildExecLine({program}, "%f")) + "\n";
  entry += "Icon=" + EscapeEntryValue(icon) + "\n";
  entry += "Terminal=false\n";
  entry += "MimeType=" + types + "\n";
  return entry;
}

// The entry is written before the package, so a failing package never keeps the viewer's entry
// from existing.
bool FileAssoc::WriteClassKeys() const {
  CreateDirectories(ApplicationsFolder());
  if (!WriteWhenChanged(ToNativePath(EntryPath()), BuildEntry())) return false;
  // Without the package the types still open with the viewer; they only
  // lack its description and icon.
  WriteMimePackage();
  return true;
}

std::string FileAssoc::BuildMimePackage() const {
  const Texts texts = TextsNow();
  std::string types;
  for (const wchar_t* extension : ExtensionList) {
    // Types the database already describes are skipped, so the system's description and icon stay
    // in use for them.
    if (!DeclaredByUs(extension)) continue;
    const std::string bare = ExtensionWithoutDot(extension);
    const std::string description = ToNativeText(texts.title) + "." + bare + ToNativeText(texts.file_text);
    types += "  <mime-type type=\"" + win::shell::ExtensionContentType(bare) + "\">\n";
    types += "    <comment>" + XmlEscaped(description) + "</comment>\n";
    types += "    <icon name=\"" + std::string(kCommonIconName) + "\"/>\n";
    types += "    <glob pattern=\"*." + bare + "\"/>\n";
    types += "  </mime-type>\n";
  }
  // When no type is undeclared there is no package at all, and WriteMimePackage then writes
  // nothing.
  if (types.empty()) return {};
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n" +
         types + "</mime-info>\n";
}

bool FileAssoc::WriteMimePackage() const {
  const std::string package = BuildMimePackage();
  if (package.empty()) return true;
  const std::wstring data = GetKnownFolder(KnownFolder::kLocalAppData);
  const std::wstring icons = CombinePath(data, L"icons/hicolor/128x128/mimetypes");
  // The common icon goes under the hicolor theme with the name the package's icon elements use, so
  // each declared type finds it.
  const std::string icon = ToNativePath(CombinePath(icons, FromNativePath(std::string(kCommonIconName) + ".png")));
  const std::string own_icon = ReadFileBytes(ToNativePath(CombinePath(program_folder_, L"icon/COMMON.png")));
  CreateDirectories(icons);
  // The icon is copied only when the program folder has icon/COMMON.png. The copy runs before the
  // unchanged-package check, so a replaced icon is refreshed even when the package text is the
  // same.
  if (!own_icon.empty()) WriteWhenChanged(icon, own_icon);
  const std::wstring packages = CombinePath(MimeFolder(), L"packages");
  const std::string path = ToNativePath(CombinePath(packages, FromNativePath(kMimePackage)));
  // An unchanged package returns before update-mime-database, so the database is rebuilt only
  // after the package's text changed.
  if (ReadFileBytes(path) == package) return true;
  CreateDirectories(packages);
  if (!WriteWhenChanged(path, package)) return false;
  // Runs on the association worker, as the desktop's own call for an
  // extension does.
  const std::wstring folder = MimeFolder();
  const wchar_t* const args[] = {L"update-mime-database", folder.c_str()};
  DWORD exit_code = 0;
  // A missing tool or a non-zero exit is only logged: the package is already on disk and the call
  // still reports success.
  if (!RunCommandArgs(args, 2, kRunProcessWait, &exit_code) || exit_code != 0)
    LOG(WARNING) << "The MIME database did not take " << path;
  return true;
}

bool FileAssoc::WriteUserEntries(const std::wstring& extension) const {
  const std::string type = ContentTypeFor(extension);
  // Already ours: nothing is written again. Read from the lists themselves:
  // the desktop's own view lags behind a removal written a moment ago.
  if (ChosenIsOurs(type)) return true;
  const std::string bare = ExtensionWithoutDot(extension);
  // A type our package declares is set as any other; without the package
  // the desktop records a type of its own for the extension first.
  const std::string own_package =
      ToNativePath(CombinePath(CombinePath(MimeFolder(), L"packages"), FromNativePath(kMimePackage)));
  // A type counts as known when the database names it for the extension, or when our package file
  // exists, because the type then comes from our declaration.
  const bool known = !win::shell::ContentTypeForName("x." + bare).empty() ||
                     std::filesystem::exists(own_package);
  const bool set = known ? win::shell::SetDefaultApplication(kDesktopId, type)
                         : win::shell::SetDefaultApplicationForExtension(kDesktopId, bare);
  // The choice is read back from the lists instead of being taken from the setter's answer.
  const bool took = set && ChosenIsOurs(type);
  if (!took) LOG(WARNING) << "The viewer did not become the default for " << type;
  return took;
}

bool FileAssoc::IsClassDefault(const std::string& content_type) {
  // Asks for the desktop's resolved default, which, unlike ChosenIsOurs, can lag behind a change
  // just written.
  return win::shell::DefaultApplication(content_type) == kDesktopId;
}

bool FileAssoc::RegisterExtension(const wchar_t* extension) const {
  if (extension == nullptr || *extension == L'\0') return false;
  return RegisterExtensionList({extension});
}

bool FileAssoc::AssociateAll() const {
  return RegisterExtensionList(std::vector<std::wstring>(ExtensionList.begin(), ExtensionList.end()));
}

bool FileAssoc::RegisterExtensionList(const std::vector<std::wstring>& extensions) const {
  return !extensions.empty() && RegisterExtensions(extensions).empty();
}

std::vector<std::wstring> FileAssoc::RegisterExtensions(
    const std::vector<std::wstring>& extensions) const {
  if (extensions.empty()) return {};
  // Without the entry no default could point at it, so every extension is reported refused.
  if (!WriteClassKeys()) return extensions;
  // One wait for the whole list: the desktop sees the entry once, and a
  // desktop that never does costs one bound, not one per type.
  if (!win::shell::WaitForApplication(kDesktopId, 3000)) {
    LOG(ERROR) << "The desktop does not take the entry " << ToNativePath(EntryPath())
               << " (is the launcher missing?)";
    return extensions;
  }
  std::vector<std::wstring> refused;
  for (const std::wstring& extension : extensions) {
    if (!WriteUserEntries(extension)) refused.push_back(extension);
  }
  return refused;
}

bool FileAssoc::PostJob(std::function<void()> job) {
  bool expected = false;
  // Only one caller can flip busy_ from false to true. Any other call while a job runs returns
  // false at once.
  if (!busy_.compare_exchange_strong(expected, true)) return false;
  // The worker is made on the first job, restarted when it is not running, and then reused by
  // every later job.
  if (!worker_) worker_ = std::make_unique<base::Thread>("FileAssociation");
  if (!worker_->IsRunning() && !worker_->Start()) {
    busy_ = false;
    return false;
  }
  // The job clears `busy_` itself before it reports, so its report may
  // start the next one.
  const bool posted = worker_->PostTask(FROM_HERE, std::move(job));
  // A job that never reached the worker would never clear busy_, so it is cleared here.
  if (!posted) busy_ = false;
  return posted;
}

bool FileAssoc::RegisterAllAsync(std::function<void(bool)> done) {
  return PostJob([this, done = std::move(done)] {
    const bool result = AssociateAll();
    busy_ = false;
    if (done) done(result);
  });
}

bool FileAssoc::RegisterExtensionsAsync(std::vector<std::wstring> extensions,
                                        std::function<void(std::vector<std::wstring>)> done) {
  return UpdateExtensionsAsync(std::move(extensions), {}, std::move(done));
}

bool FileAssoc::UpdateExtensionsAsync(std::vector<std::wstring> add, std::vector<std::wstring> remove,
                                      std::function<void(std::vector<std::wstring>)> done) {
  return PostJob([this, add = std::move(add), remove = std::move(remove), done = std::move(done)] {
    // Removals run before additions within one job, so an extension in both lists is taken out and
    // then set again.
    for (const std::wstring& extension : remove) {
      if (!ClearClassKeys(extension))
        LOG(WARNING) << "Could not take the viewer out of the defaults of " << ToNativeText(extension);
    }
    // With nothing to add, RegisterExtensions below returns at once, so the refresh is the job's
    // only entry write.
    if (add.empty() && !RefreshTexts())
      LOG(WARNING) << "Could not write the entry's texts again in the current language";
    std::vector<std::wstring> refused = RegisterExtensions(add);
    busy_ = false;
    if (done) done(std::move(refused));
  });
}

bool FileAssoc::ClearClassKeys(const std::wstring& extension) {
  const std::wstring config = TrimTrailingSeparators(GetKnownFolder(KnownFolder::kConfig));
  if (config.empty()) return false;
  // Trailing separators are trimmed from the config folder, and an empty folder gives false with
  // nothing written. The call is static and runs on the caller's thread.
  return win::shell::RemoveDefaultApplication(ToNativePath(config), kDesktopId, ContentTypeFor(extension));
}

}  // namespace LM
