#include "formats/file_assoc.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/directory_ops.h"
#include "common/native_path.h"
#include "common/path_text.h"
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

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ExtensionWithoutDot(const std::wstring& extension) {
  const std::wstring bare = !extension.empty() && extension[0] == L'.' ? extension.substr(1) : extension;
  return ToNativeText(bare);
}

std::wstring ApplicationsFolder() {
  return CombinePath(GetKnownFolder(KnownFolder::kLocalAppData), L"applications");
}

}  // namespace

FileAssoc::Texts FileAssoc::CurrentTexts() {
  return TextsFor(CUserConfig::GetInstance()->GetSelectLangType());
}

FileAssoc::Texts FileAssoc::TextsFor(const std::wstring& language) {
  return Texts{language == L"English" ? kEnglishTitle : kChineseTitle};
}

FileAssoc::FileAssoc(std::wstring program_folder, Texts texts)
    : program_folder_(std::move(program_folder)), texts_(std::move(texts)) {}

FileAssoc::~FileAssoc() = default;

std::wstring FileAssoc::IconFileFor(const std::wstring& extension) {
  static constexpr const wchar_t* kOwnIcons[][2] = {
      {L".bmp", L"BMP.ico"}, {L".gif", L"GIF.ico"}, {L".jpg", L"JPG.ico"},
      {L".png", L"PNG.ico"}, {L".psd", L"PSD.ico"}, {L".tif", L"TIF.ico"}};
  for (const auto& own : kOwnIcons) {
    if (extension == own[0]) return own[1];
  }
  return L"COMMON.ico";
}

std::string FileAssoc::ContentTypeFor(const std::wstring& extension) {
  const std::string bare = ExtensionWithoutDot(extension);
  const std::string known = win::shell::ContentTypeForName("x." + bare);
  return known.empty() ? win::shell::ExtensionContentType(bare) : known;
}

std::wstring FileAssoc::EntryPath() const {
  return CombinePath(ApplicationsFolder(), FromNativePath(kDesktopId));
}

std::string FileAssoc::BuildEntry() const {
  using win::shell::EscapeEntryValue;
  const std::string program = ToNativePath(CombinePath(program_folder_, L"Imagebox"));
  const std::string icon = ToNativePath(CombinePath(program_folder_, L"icon/Imagebox.png"));
  std::string types;
  for (const wchar_t* extension : ExtensionList) {
    const std::string type = ContentTypeFor(extension);
    if (types.find(type + ";") == std::string::npos) types += type + ";";
  }
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeEntryValue(ToNativeText(texts_.title)) + "\n";
  entry += "Name[zh_CN]=" + EscapeEntryValue(ToNativeText(kChineseTitle)) + "\n";
  // The value is a string: its backslashes are escaped once more.
  entry += "Exec=" + EscapeEntryValue(win::shell::BuildExecLine({program}, "--FastOpen=%f")) + "\n";
  entry += "Icon=" + EscapeEntryValue(icon) + "\n";
  entry += "Terminal=false\n";
  entry += "MimeType=" + types + "\n";
  return entry;
}

bool FileAssoc::WriteClassKeys() const {
  const std::wstring path = EntryPath();
  const std::string native = ToNativePath(path);
  const std::string entry = BuildEntry();
  if (ReadFileBytes(native) == entry) return true;
  CreateDirectories(ApplicationsFolder());
  if (!win::shell::ReplaceFileContents(native, entry, 0644)) {
    LOG(ERROR) << "The desktop entry " << native << " could not be written: " << std::strerror(errno);
    return false;
  }
  return true;
}

bool FileAssoc::WriteUserEntries(const std::wstring& extension) const {
  const std::string type = ContentTypeFor(extension);
  // Already ours: nothing is written again.
  if (IsClassDefault(type)) return true;
  const std::string bare = ExtensionWithoutDot(extension);
  const bool known = !win::shell::ContentTypeForName("x." + bare).empty();
  const bool set = known ? win::shell::SetDefaultApplication(kDesktopId, type)
                         : win::shell::SetDefaultApplicationForExtension(kDesktopId, bare);
  const bool took = set && IsClassDefault(type);
  if (!took) LOG(WARNING) << "The viewer did not become the default for " << type;
  return took;
}

bool FileAssoc::IsClassDefault(const std::string& content_type) {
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
  if (!busy_.compare_exchange_strong(expected, true)) return false;
  if (!worker_) worker_ = std::make_unique<base::Thread>("FileAssociation");
  if (!worker_->IsRunning() && !worker_->Start()) {
    busy_ = false;
    return false;
  }
  // The job clears `busy_` itself before it reports, so its report may
  // start the next one.
  const bool posted = worker_->PostTask(FROM_HERE, std::move(job));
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
  return PostJob([this, extensions = std::move(extensions), done = std::move(done)] {
    std::vector<std::wstring> refused = RegisterExtensions(extensions);
    busy_ = false;
    if (done) done(std::move(refused));
  });
}

bool FileAssoc::ClearClassKeys(const std::wstring& extension) {
  const std::wstring config = TrimTrailingSeparators(GetKnownFolder(KnownFolder::kConfig));
  if (config.empty()) return false;
  return win::shell::RemoveDefaultApplication(ToNativePath(config), kDesktopId, ContentTypeFor(extension));
}

}  // namespace LM
