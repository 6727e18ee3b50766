#pragma once
// The red-dot configuration: the process-wide store behind the "new" badges
// of the main window. It holds the items of the red-dot list (reddot_list.h)
// and, per item name, a seen state kept in AppState.ini: 0 no information,
// 1 show the badge (also a missing key), 2 seen. Seen states are read from
// the user copy $XDG_CONFIG_HOME/LumoImagebox/AppState.ini, else from the
// AppState.ini beside the program, and are written to the user copy only:
// the program folder is usually not writable, and the states are the user's.
//
// The list download runs the transfer and the parse on a thread of its own
// and hands the parsed list to the UI loop, where the store is changed, the
// badge handler told and the loaded callback called. Everything but
// StartDownload's transfer happens on the UI thread; the store's fields are
// also guarded, so any thread may read them.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dui/reddot_list.h"

class CReddotBarHandler;

class CReddotConfig {
 public:
  using LoadedCallback = std::function<void()>;
  static constexpr const wchar_t* kDefaultSection = L"default";
  static constexpr const wchar_t* kIniName = L"AppState.ini";
  // Below the update server's address.
  static constexpr const wchar_t* kListPath = L"/seepix/seepixredbar.dat";

  // Created by the first caller from any thread; deleted at process exit.
  static CReddotConfig* Instance();

  // A store of its own (tests); Instance is the one the suite uses.
  CReddotConfig();
  ~CReddotConfig();
  CReddotConfig(const CReddotConfig&) = delete;
  CReddotConfig& operator=(const CReddotConfig&) = delete;

  // Values waiting for Save: the state as decimal text.
  void SetValue(const std::wstring& name, int value);
  void SetValueText(const std::wstring& name, const std::wstring& text);
  // Writes every value to the user copy in the list's section, as one
  // change of the file. Nothing without values or a section; a refused
  // write (a name that cannot be an ini line, an unwritable folder) is
  // logged. True when the file holds the values afterwards.
  bool Save();
  // The stored state of `name` in the current section, 1 when there is none.
  int ReadState(const std::wstring& name) const;

  // The AppState.ini read after the user copy; by default the one in the
  // program folder (ProfileService).
  void SetIniPath(const std::wstring& path);
  // The handler told when a list arrives; null for none. The handler must
  // outlive its registration (CReddotBarHandler clears it when it goes).
  void SetHandler(CReddotBarHandler* handler);
  CReddotBarHandler* GetHandler() const;

  // The state of the list item with exactly this name; 0 when none.
  int GetState(const std::wstring& name) const;
  // Appends the related names of the item with exactly this name; false
  // when the name is empty, unknown or has none.
  bool GetRelated(const std::wstring& name, std::vector<std::wstring>& related) const;
  // Reads every item's state (ReadState), keeps it as the item's state and
  // as a value. False without a section.
  bool ApplyIniStates();
  // With items and a handler: the handler's LoadStates; then the callback.
  void NotifyLoaded();

  std::wstring GetSection() const;
  std::size_t ItemCount() const;

  // The list download. Fetches the list from the configured update server
  // on a thread of its own; the list then replaces the store's items on
  // the UI thread (the calling thread, which must run a base UI loop),
  // the states are read, the handler's LoadStates and then `loaded` run
  // there. False when no server is set, there is no UI loop, or a download
  // is still running. A failed transfer or a refused list changes nothing
  // and calls nothing.
  bool StartDownload(LoadedCallback loaded);
  // The same from a full address (the update server's list by default).
  bool StartDownloadFrom(const std::string& url, LoadedCallback loaded);
  // Waits until the download thread has ended (its result may still be
  // waiting in the UI loop).
  void WaitForDownload();

  // Reads a list and, on success, replaces the items with it on the calling
  // thread (as a finished download does, without the handler and callback).
  LM::ReddotListFailure Parse(const void* bytes, std::size_t count);

 private:
  struct Shared;

  // The list takes the place of the items; their states are read.
  void TakeList(LM::ReddotList list);
  // UI thread: a downloaded list arrives.
  void ApplyList(LM::ReddotList list);
  std::wstring ProgramIniPath() const;

  mutable std::mutex mutex_;
  std::map<std::wstring, std::wstring> values_;
  std::wstring iniPath_;
  std::wstring section_ = kDefaultSection;
  std::vector<LM::ReddotListItem> items_;
  LoadedCallback loaded_;
  CReddotBarHandler* handler_ = nullptr;
  // Lets a result posted to the UI loop find out that the store is gone.
  std::shared_ptr<Shared> shared_;
};
