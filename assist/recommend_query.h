#pragma once
// The process-wide list of recommended programs ("dat/qr.dat" below the
// program folder, a packed data file holding XML), and the per-program and
// per-badge counts the footer tool bar and the main window keep in the
// "recommand" section of AppState.ini.
//
// AppState.ini is per user ($XDG_CONFIG_HOME/LumoImagebox/AppState.ini): the
// program folder is usually not writable, and the counts are the user's.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "assist/recommend_softer.h"

namespace LM::query {

class RecommendQuery {
 public:
  static constexpr const wchar_t* kFileName = L"dat/qr.dat";

  // Created on first call, from any thread; lives until process exit.
  static RecommendQuery* GetInstance();

  RecommendQuery(const RecommendQuery&) = delete;
  RecommendQuery& operator=(const RecommendQuery&) = delete;

  void SetFolder(const std::wstring& folder);
  std::wstring GetFolder() const;

  // Replaces the list with the programs of the file. True when there was no
  // file (an empty list, not an error) or it read; false when the file is
  // there but damaged, empty, not XML or without "Main": the list is empty.
  bool Load();
  // `add` once per program, ids ascending by code unit; the records stay
  // the list's and live until the next Load.
  void FillToolbar(const std::function<void(const RecommendSofter*)>& add) const;
  size_t Count() const;
  // The path of the file read by the last Load; empty when none was found.
  std::wstring GetFilePath() const;

 private:
  RecommendQuery() = default;

  mutable std::mutex mutex_;
  std::wstring folder_;
  std::wstring file_path_;
  std::map<std::wstring, std::unique_ptr<RecommendSofter>> programs_;
};

// The file the counts live in.
std::wstring GetAppStatePath();
// The "recommand" value of `key`; 0 when absent, unreadable or negative.
int GetRecommendCount(const std::wstring& key);
// Stores `value` under `key`; a failed write is logged and otherwise ignored.
void SetRecommendCount(const std::wstring& key, int value);

}  // namespace LM::query
