#pragma once
// Language texts: the list of languages read from "lang_idx.xml" in the
// folder "lang" beside the program, one translation bundle per language, and
// the current language that LM::GetLangText looks texts up in.
//
// Thread use: everything here may be called from any thread. The start-up
// loads the files once; the UI thread switches the language while the file
// association's worker looks texts up, so the current name is guarded.

#include <map>
#include <shared_mutex>
#include <string>

#include "common/lang_observer.h"
#include "common/lang_observer_list.h"
#include "platform/win/win_types.h"

namespace LM {

// The language every lookup falls back to when the stored one is not listed.
inline constexpr const char* kDefaultLanguage = "Chinese";

// One language of the index. Keys and texts are the UTF-8 bytes of the file.
struct LangItem {
  std::map<std::string, std::string> bundle;  // key -> text
  std::string type;                           // identifier, e.g. "Chinese"
  std::string name;                           // display name
  std::string path;                           // lang folder + the "file" text
};

class CLangManager {
 public:
  CLangManager() = default;
  CLangManager(const CLangManager&) = delete;
  CLangManager& operator=(const CLangManager&) = delete;

  // The process's manager, built on first use, freed at process exit.
  static CLangManager* GetInstance();

  // Lang folder = folder of the module (null: the executable) + "lang/";
  // reads the index file from it and, when that worked, every bundle.
  // True when the index file was read.
  bool Init(const std::wstring& index_file, HMODULE module = nullptr);
  // The same with the lang folder given ("\" or "/" separated).
  bool InitFromFolder(const std::wstring& index_file, const std::wstring& lang_folder);

  // Adds the languages of an index file (UTF-8 paths; the folder is put in
  // front of each "file" text as it stands). A type already listed keeps its
  // first item. False when the file cannot be read or parsed or has no root
  // "language"; an empty list is still true.
  bool LoadIndex(const std::string& index_path, const std::string& lang_folder);
  // Reads the bundle of every listed language.
  void LoadAllBundles();
  // Fills item.bundle from item.path; a missing or damaged file leaves it
  // empty and gives false. A key met twice keeps its first text.
  static bool LoadBundle(LangItem& item);

  // The name is taken as it is: not checked against the list, no file read.
  void SetCurrentLanguage(const std::string& name);
  std::string GetCurrentLanguage() const;
  bool HasLanguage(const std::string& name) const;
  // The language to start in: `stored` when the list holds it, else
  // "Chinese" (also when "Chinese" itself is not listed).
  std::string PickStartLanguage(const std::string& stored) const;

  // The UTF-8 text of the key in the current language; empty when there is
  // no current language, it is not listed, or its bundle lacks the key. Never
  // the key itself and never another language's text.
  std::string Lookup(const std::string& key) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, LangItem> languages_;  // type -> item
  std::string current_;
};

// CLangManager::GetInstance()->SetCurrentLanguage(name).
void SetCurrentLanguage(const std::string& name);
// The text of a wide "IDS_" key in the current language; empty when missing.
std::wstring GetLangText(const std::wstring& key);

}  // namespace LM
