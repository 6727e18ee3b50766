#include "common/lang_manager.h"

#include <fstream>
#include <mutex>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "common/native_path.h"
#include "common/path_text.h"
#include "common/string_conversion.h"
#include "common/system_settings.h"
#include "common/xml_nesting.h"

namespace LM {
namespace {

// Language files are a few kilobytes; anything near these limits is damaged.
constexpr std::streamoff kMaxLangFileBytes = 16 * 1024 * 1024;
constexpr int kMaxLangFileNesting = 64;

// Reads and parses one language file. False for a missing, oversized,
// absurdly nested or malformed file.
bool LoadXml(const std::string& path, TiXmlDocument& doc) {
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxLangFileBytes) return false;
    file.seekg(0, std::ios::beg);
    std::string raw(static_cast<std::size_t>(size), '\0');
    if (!file.read(raw.data(), size)) return false;

    // Line ends as TinyXML's own file loader leaves them: "\r\n" and "\r"
    // both become "\n".
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\r') {
        text += '\n';
        if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      } else {
        text += raw[i];
      }
    }
    if (!XmlNestingWithin(text, kMaxLangFileNesting)) return false;
    // TinyXML steps over a whole UTF-8 sequence once it has read its first
    // byte, even when the text ends inside it; zero bytes past the end keep
    // such a step, and what is read after it, inside the buffer.
    text.append(8, '\0');
    doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    return !doc.Error();
  } catch (...) {
    return false;
  }
}

// The text of the first child element named `name`; empty when missing.
std::string ChildText(const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = parent.FirstChildElement(name);
  if (!child) return {};
  const char* text = child->GetText();
  return text ? std::string(text) : std::string();
}

}  // namespace

CLangManager* CLangManager::GetInstance() {
  static CLangManager manager;
  return &manager;
}

bool CLangManager::Init(const std::wstring& index_file, HMODULE module) {
  const std::wstring folder = GetModuleFolder(module);
  if (folder.empty()) return false;
  return InitFromFolder(index_file, CombinePath(folder, L"lang/"));
}

bool CLangManager::InitFromFolder(const std::wstring& index_file,
                                  const std::wstring& lang_folder) {
  std::string folder = ToNativePath(lang_folder);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  if (!LoadIndex(folder + ToNativePath(index_file), folder)) return false;
  LoadAllBundles();
  return true;
}

bool CLangManager::LoadIndex(const std::string& index_path, const std::string& lang_folder) {
  TiXmlDocument doc;
  if (!LoadXml(index_path, doc)) return false;
  const TiXmlElement* root = doc.FirstChildElement("language");
  if (!root) return false;

  std::vector<LangItem> items;
  // The first "item" and every element after it, whatever its name.
  for (const TiXmlElement* element = root->FirstChildElement("item"); element;
       element = element->NextSiblingElement()) {
    LangItem item;
    item.type = ChildText(*element, "type");
    item.name = ChildText(*element, "name");
    item.path = lang_folder + ChildText(*element, "file");
    items.push_back(std::move(item));
  }

  std::unique_lock<std::shared_mutex> lock(mutex_);
  for (LangItem& item : items) {
    const std::string type = item.type;
    languages_.try_emplace(type, std::move(item));
  }
  return true;
}

void CLangManager::LoadAllBundles() {
  std::vector<LangItem> loaded;
  {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    for (const auto& [type, item] : languages_) {
      LangItem copy;
      copy.type = type;
      copy.path = item.path;
      loaded.push_back(std::move(copy));
    }
  }
  // Parse without the lock so lookups in other threads are not held up.
  std::vector<bool> read(loaded.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) read[i] = LoadBundle(loaded[i]);

  std::unique_lock<std::shared_mutex> lock(mutex_);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    // A second load that fails keeps the texts already in memory.
    if (!read[i]) continue;
    const auto found = languages_.find(loaded[i].type);
    if (found != languages_.end() && found->second.path == loaded[i].path) {
      found->second.bundle = std::move(loaded[i].bundle);
    }
  }
}

bool CLangManager::LoadBundle(LangItem& item) {
  item.bundle.clear();
  TiXmlDocument doc;
  if (!LoadXml(item.path, doc)) return false;
  const TiXmlElement* root = doc.FirstChildElement("translationbundle");
  if (!root) return false;
  try {
    for (const TiXmlElement* element = root->FirstChildElement("translation"); element;
         element = element->NextSiblingElement()) {
      // The key is the first attribute, whatever its name.
      const TiXmlAttribute* key = element->FirstAttribute();
      const TiXmlNode* child = element->FirstChild();
      const TiXmlText* text = child ? child->ToText() : nullptr;
      if (!key || !text) continue;
      item.bundle.try_emplace(key->ValueStr(), text->ValueStr());
    }
  } catch (...) {
    item.bundle.clear();
    return false;
  }
  return true;
}

void CLangManager::SetCurrentLanguage(const std::string& name) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  current_ = name;
}

std::string CLangManager::GetCurrentLanguage() const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return current_;
}

bool CLangManager::HasLanguage(const std::string& name) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  return languages_.count(name) != 0;
}

std::string CLangManager::PickStartLanguage(const std::string& stored) const {
  return HasLanguage(stored) ? stored : std::string(kDefaultLanguage);
}

std::string CLangManager::Lookup(const std::string& key) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  if (current_.empty()) return {};
  const auto language = languages_.find(current_);
  if (language == languages_.end()) return {};
  const auto text = language->second.bundle.find(key);
  return text == language->second.bundle.end() ? std::string() : text->second;
}

void SetCurrentLanguage(const std::string& name) {
  CLangManager::GetInstance()->SetCurrentLanguage(name);
}

std::wstring GetLangText(const std::wstring& key) {
  const std::string text = CLangManager::GetInstance()->Lookup(ToNarrow(key));
  std::wstring wide;
  if (text.empty() || !Utf8ToWide(text.data(), static_cast<std::uint32_t>(text.size()), wide)) {
    return {};
  }
  return wide;
}

}  // namespace LM
