/*
 * Loads the recommended-program list from a packed XML file under a set folder into a map keyed by
 * each program's id, and reads and writes per-key counts in a per-user INI file. SetFolder has to
 * come before Load. Load first empties the list and its path under the mutex, builds a new map
 * without the lock, and swaps it in only once parsing has worked, so a failed load leaves the list
 * empty. FillToolbar copies the record pointers under the lock and calls back outside it. The
 * counts use private-profile calls on a path built from the config folder.
 */
#include "assist/recommend_query.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#include <cstdlib>

#include <tinyxml.h>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "common/xml_nesting.h"
#include "platform/base/logging.h"
#include "platform/win/os/private_profile.h"

namespace LM::query {
namespace {

constexpr const wchar_t* kSection = L"recommand";
// The list is a flat Main/Soft/field tree; anything deeper is damage, and
// the parser recurses once per level.
constexpr int kMaxNesting = 16;

// Empty when there is no child of that name or it has no text; otherwise its UTF-8 text is
// converted to wide characters.
std::wstring ChildText(const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = parent.FirstChildElement(name);
  const char* text = child ? child->GetText() : nullptr;
  return text ? UTF8ToUnicode(std::string(text)) : std::wstring();
}

// A missing child gives an empty field. IsDownload goes through atoi, so "1" or "12abc" counts as
// true, while empty or non-numeric text gives 0 and so false.
std::unique_ptr<RecommendSofter> ReadProgram(const TiXmlElement& soft) {
  auto record = std::make_unique<RecommendSofter>();
  record->Url = ChildText(soft, "Url");
  record->Icon = ChildText(soft, "Icon");
  record->FileName = ChildText(soft, "FileName");
  record->DisplayName = ChildText(soft, "DisplayName");
  record->Discript = ChildText(soft, "Discript");
  record->FullName = ChildText(soft, "FullName");
  record->IsDownload = std::atoi(UnicodeToUTF8(ChildText(soft, "IsDownload")).c_str()) != 0;
  record->RegiseterKey = ChildText(soft, "RegiseterKey");
  return record;
}

}  // namespace

RecommendQuery* RecommendQuery::GetInstance() {
  // Owns only plain records, so dying with the other function-local statics
  // at process exit is safe.
  static RecommendQuery instance;
  return &instance;
}

void RecommendQuery::SetFolder(const std::wstring& folder) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
}

std::wstring RecommendQuery::GetFolder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

std::wstring RecommendQuery::GetFilePath() const {
  std::lock_guard lock(mutex_);
  return file_path_;
}

size_t RecommendQuery::Count() const {
  std::lock_guard lock(mutex_);
  return programs_.size();
}

bool RecommendQuery::Load() {
  // The folder is read before any lock is taken: GetFolder locks the same non-recursive mutex
  // itself.
  const std::wstring path = LM::CombinePath(GetFolder(), kFileName);
  {
    std::lock_guard lock(mutex_);
    programs_.clear();
    file_path_.clear();
  }
  std::error_code error;
  // A file that is missing, or whose existence cannot be checked, leaves an empty list and counts
  // as success.
  if (!std::filesystem::exists(std::filesystem::path(LM::ToNativePath(path)), error)) return true;
  {
    std::lock_guard lock(mutex_);
    // Set before reading, so GetFilePath names the file even when it then fails to parse.
    file_path_ = path;
  }
  const std::wstring text = LM::ReadDatLibFile(path);
  if (text.empty()) {
    LOG(WARNING) << "Recommended-program list " << path << " is damaged or empty";
    return false;
  }
  std::string xml = UnicodeToUTF8(text);
  // Drops a UTF-8 byte order mark. On text shorter than three bytes, compare only checks what is
  // there and does not throw.
  if (xml.compare(0, 3, "\xEF\xBB\xBF") == 0) xml.erase(0, 3);
  if (!XmlNestingWithin(xml, kMaxNesting)) {
    LOG(WARNING) << "Recommended-program list " << path << " nests too deeply";
    return false;
  }
  // TinyXML may step past the end inside a cut UTF-8 sequence; the zeros
  // keep that step inside the buffer.
  xml.append(8, '\0');
  TiXmlDocument doc;
  doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // A parse error and a root without "Main" take the same path: false, with the list left empty.
  const TiXmlElement* main = doc.Error() ? nullptr : doc.FirstChildElement("Main");
  if (!main) {
    LOG(WARNING) << "Recommended-program list " << path << " holds no program list";
    return false;
  }
  std::map<std::wstring, std::unique_ptr<RecommendSofter>> programs;
  // After the first "Soft", every following sibling element is read whatever its name, as long as
  // it has an id.
  for (const TiXmlElement* soft = main->FirstChildElement("Soft"); soft;
       soft = soft->NextSiblingElement()) {
    const char* id = soft->Attribute("id");
    const std::wstring key = id ? UTF8ToUnicode(std::string(id)) : std::wstring();
    // An element without an id, or with an empty one, is skipped. For a duplicate id the first
    // record is kept.
    if (key.empty() || programs.count(key)) continue;
    programs.emplace(key, ReadProgram(*soft));
  }
  std::lock_guard lock(mutex_);
  // The map is ordered by id, so FillToolbar hands out the records in ascending id order.
  programs_ = std::move(programs);
  return true;
}

void RecommendQuery::FillToolbar(const std::function<void(const RecommendSofter*)>& add) const {
  // Records stay alive between loads, which happen only at start-up; the
  // lock is not held around the callback so it may ask the list again.
  std::vector<const RecommendSofter*> records;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, record] : programs_) records.push_back(record.get());
  }
  for (const RecommendSofter* record : records) add(record);
}

std::wstring GetAppStatePath() {
  const std::wstring config = GetKnownFolder(KnownFolder::kConfig);
  if (config.empty()) return {};
  // The subpath is appended with no separator added. An unknown config folder gives an empty path,
  // which both count functions treat as "no store".
  return config + L"LumoImagebox/AppState.ini";
}

int GetRecommendCount(const std::wstring& key) {
  const std::wstring path = GetAppStatePath();
  if (path.empty()) return 0;
  // Defaults to 0 when the key is missing.
  return static_cast<int>(win::GetPrivateProfileIntW(kSection, key.c_str(), 0, path.c_str()));
}

void SetRecommendCount(const std::wstring& key, int value) {
  const std::wstring path = GetAppStatePath();
  if (path.empty()) return;
  // Creates the folder first so that the write has somewhere to land.
  CreatePrivateFolders(GetKnownFolder(KnownFolder::kConfig) + L"LumoImagebox");
  const std::wstring text = std::to_wstring(value);
  if (!win::WritePrivateProfileStringW(kSection, key.c_str(), text.c_str(), path.c_str())) {
    LOG(WARNING) << "Could not store " << key << " in " << path;
  }
}

}  // namespace LM::query
