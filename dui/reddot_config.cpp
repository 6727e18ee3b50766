/*
 * Keeps the red-dot list and the state of each item. items_ comes from a parsed list, either
 * downloaded or given. Each item's state is read from the user's state file, then from the program
 * folder's ini, and is 1 when neither has it. values_ collects state texts, and Save writes them
 * to the user file under the list's section. mutex_ guards the fields. A download runs on a
 * registered thread and parses there, then posts the list to the UI thread, reaching the store
 * through Shared so that a destroyed store is skipped.
 */
#include "dui/reddot_config.h"

#include <atomic>
#include <utility>

#include "assist/recommend_query.h"
#include "common/ini_snapshot.h"
#include "common/ini_write_batch.h"
#include "common/path_text.h"
#include "common/profile_service.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "dui/reddot_bar_handler.h"
#include "network/http_client.h"
#include "network/http_request.h"
#include "network/http_response.h"
#include "platform/base/logging.h"
#include "platform/base/message_loop.h"
#include "platform/base/thread_registry.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/win_errors.h"

namespace {

// Ini values are single lines, so no stored value can look like this.
constexpr const wchar_t* kAbsent = L"\n";
// A name with no stored value shows its badge.
constexpr int kMissingKeyState = 1;

// For example, "2" gives 2, "-3" is clamped to 0 (hidden), and "abc" is treated as missing, giving
// 1.
int StateFromText(const std::wstring& text) {
  int value = 0;
  if (!LM::win::ParseProfileInt(text, &value)) return kMissingKeyState;
  return value < 0 ? 0 : value;
}

// The user copy wins; then the program folder's file; then a missing key.
int StoredState(const LM::CIniSnapshot& user, const LM::CIniSnapshot& program,
                const std::wstring& section, const std::wstring& name) {
  std::wstring text = user.Get(section, name, kAbsent);
  if (text == kAbsent) text = program.Get(section, name, kAbsent);
  return text == kAbsent ? kMissingKeyState : StateFromText(text);
}

}  // namespace

// What outlives the store: the result a download posts reaches the store
// only through here (`store` is set and read on the UI thread).
struct CReddotConfig::Shared {
  // Set to null by the destructor; the posted result checks it before use.
  std::atomic<CReddotConfig*> store{nullptr};
  // Allows one transfer at a time. It is set by StartDownloadFrom and cleared by the thread when
  // its request ends.
  std::atomic<bool> downloading{false};
  // The id of the last started thread, or 0 once it has been joined or was never started.
  std::atomic<base::ThreadRegistry::Id> thread{0};
};

CReddotConfig* CReddotConfig::Instance() {
  // Function-local: made once whichever thread comes first, the others wait
  // for it; destroyed at process exit.
  static CReddotConfig instance;
  return &instance;
}

CReddotConfig::CReddotConfig() : shared_(std::make_shared<Shared>()) {
  shared_->store = this;
}

CReddotConfig::~CReddotConfig() {
  // Cleared before the join, so a result posted later finds no store.
  shared_->store = nullptr;
  WaitForDownload();
}

void CReddotConfig::SetValue(const std::wstring& name, int value) {
  SetValueText(name, std::to_wstring(value));
}

// Kept in memory only until Save.
void CReddotConfig::SetValueText(const std::wstring& name, const std::wstring& text) {
  std::lock_guard lock(mutex_);
  values_[name] = text;
}

// Copies under the lock and writes the file outside it.
bool CReddotConfig::Save() {
  std::map<std::wstring, std::wstring> values;
  std::wstring section;
  {
    std::lock_guard lock(mutex_);
    values = values_;
    section = section_;
  }
  const std::wstring path = LM::query::GetAppStatePath();
  // Nothing is written without values, a section, or a path.
  if (values.empty() || section.empty() || path.empty()) return false;
  LM::CreatePrivateFolders(path.substr(0, path.find_last_of(L'/')));
  LM::CIniWriteBatch batch(path);
  for (const auto& [name, value] : values) batch.Set(section, name, value);
  if (batch.Commit() != LM::win::ERROR_SUCCESS) {
    LOG(WARNING) << "Red-dot states not stored in " << path;
    return false;
  }
  return true;
}

// Reads both files afresh on every call.
int CReddotConfig::ReadState(const std::wstring& name) const {
  return StoredState(LM::CIniSnapshot(LM::query::GetAppStatePath()),
                     LM::CIniSnapshot(ProgramIniPath()), GetSection(), name);
}

void CReddotConfig::SetIniPath(const std::wstring& path) {
  std::lock_guard lock(mutex_);
  iniPath_ = path;
}

// A path set by SetIniPath takes the place of the program folder's file; an empty folder gives an
// empty path.
std::wstring CReddotConfig::ProgramIniPath() const {
  {
    std::lock_guard lock(mutex_);
    if (!iniPath_.empty()) return iniPath_;
  }
  const std::wstring folder = ProfileService::GetInstance()->GetProgramFolder();
  return folder.empty() ? std::wstring() : LM::CombinePath(folder, kIniName);
}

void CReddotConfig::SetHandler(CReddotBarHandler* handler) {
  std::lock_guard lock(mutex_);
  handler_ = handler;
}

CReddotBarHandler* CReddotConfig::GetHandler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

// Returns the first item with the name, or 0 (hidden) when no item has it.
int CReddotConfig::GetState(const std::wstring& name) const {
  std::lock_guard lock(mutex_);
  for (const LM::ReddotListItem& item : items_) {
    if (item.name == name) return item.state;
  }
  return 0;
}

// Appends to `related` without clearing it. Returns false for an empty name, an unknown name, or
// an item with no related names.
bool CReddotConfig::GetRelated(const std::wstring& name,
                               std::vector<std::wstring>& related) const {
  if (name.empty()) return false;
  std::lock_guard lock(mutex_);
  for (const LM::ReddotListItem& item : items_) {
    if (item.name != name) continue;
    if (item.related.empty()) return false;
    related.insert(related.end(), item.related.begin(), item.related.end());
    return true;
  }
  return false;
}

bool CReddotConfig::ApplyIniStates() {
  const std::wstring section = GetSection();
  if (section.empty()) return false;
  // One read of each file for the whole list.
  const LM::CIniSnapshot user(LM::query::GetAppStatePath());
  const LM::CIniSnapshot program(ProgramIniPath());
  std::lock_guard lock(mutex_);
  for (LM::ReddotListItem& item : items_) {
    item.state = StoredState(user, program, section, item.name);
    // Copying every state into values_ makes a later Save write all list items, not only the
    // clicked ones.
    values_[item.name] = std::to_wstring(item.state);
  }
  return true;
}

void CReddotConfig::NotifyLoaded() {
  CReddotBarHandler* handler = nullptr;
  LoadedCallback loaded;
  {
    std::lock_guard lock(mutex_);
    // The handler is told only when the list holds items; the callback runs either way.
    if (!items_.empty()) handler = handler_;
    loaded = loaded_;
  }
  // Neither runs under the lock: both ask the store again.
  if (handler) handler->LoadStates();
  if (loaded) loaded();
}

std::wstring CReddotConfig::GetSection() const {
  std::lock_guard lock(mutex_);
  return section_;
}

std::size_t CReddotConfig::ItemCount() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

// On failure the previous list and section stay.
LM::ReddotListFailure CReddotConfig::Parse(const void* bytes, std::size_t count) {
  LM::ReddotList list;
  const LM::ReddotListFailure failure = LM::ParseReddotList(bytes, count, &list);
  if (failure == LM::ReddotListFailure::kNone) TakeList(std::move(list));
  return failure;
}

void CReddotConfig::TakeList(LM::ReddotList list) {
  {
    std::lock_guard lock(mutex_);
    // A new list takes the place of the old one, never adds to it.
    items_ = std::move(list.items);
    // A list without a section keeps the previous section.
    if (list.section) section_ = *list.section;
  }
  // ApplyIniStates takes the lock itself, so it runs after the block.
  ApplyIniStates();
}

void CReddotConfig::ApplyList(LM::ReddotList list) {
  TakeList(std::move(list));
  NotifyLoaded();
}

bool CReddotConfig::StartDownload(LoadedCallback loaded) {
  const LM::ServerBase server = LM::UpdateServer();
  if (server.setting != LM::ServerSetting::kSet) {
    LOG(INFO) << "Red-dot list not fetched: "
              << (server.setting == LM::ServerSetting::kMalformed ? "UpdateServer is malformed"
                                                                  : "no UpdateServer is set");
    return false;
  }
  // The address is the server base plus kListPath, converted to UTF-8.
  return StartDownloadFrom(LM::UnicodeToUTF8(server.base + kListPath), std::move(loaded));
}

bool CReddotConfig::StartDownloadFrom(const std::string& url, LoadedCallback loaded) {
  // Must run on the UI thread, whose task runner receives the result.
  base::MessageLoopForUI* loop = base::MessageLoopForUI::current();
  if (!loop) {
    LOG(WARNING) << "Red-dot list not fetched: not called on the UI thread";
    return false;
  }
  // If a download is already running, this call returns false and leaves that download alone.
  if (shared_->downloading.exchange(true)) return false;
  // The previous thread has ended; collect it before the next one.
  base::ThreadRegistry::Join(shared_->thread.exchange(0));
  {
    std::lock_guard lock(mutex_);
    // Each download replaces the callback of the last one.
    loaded_ = std::move(loaded);
  }
  std::shared_ptr<base::TaskRunner> ui = loop->task_runner();
  std::shared_ptr<Shared> shared = shared_;
  auto request = std::make_shared<network::HttpRequest>();
  request->setType(network::HttpRequest::kGet);
  request->setUrl(url);
  request->setTag("reddot list");
  // The transfer's thread only reads the answer; the store changes on the
  // UI thread, and only while it still exists.
  request->setCallback([ui, shared](const std::shared_ptr<network::HttpRequest>& sent,
                                    const std::shared_ptr<network::HttpResponse>& response) {
    // On failure nothing is posted, so neither the handler nor `loaded` is called.
    if (!response->isSucceeded() || response->responseCode() != 200) {
      LOG(WARNING) << "Red-dot list " << sent->getUrl() << " not fetched: status "
                   << response->responseCode() << " " << response->errorText();
      return;
    }
    const std::vector<char>& body = response->body();
    LM::ReddotList list;
    // Parsing runs on the transfer thread; only the finished list crosses to the UI thread.
    const LM::ReddotListFailure failure = LM::ParseReddotList(body.data(), body.size(), &list);
    if (failure != LM::ReddotListFailure::kNone) {
      LOG(WARNING) << "Red-dot list " << sent->getUrl() << " refused: "
                   << LM::ReddotListFailureText(failure);
      return;
    }
    LOG(INFO) << "Red-dot list read: " << list.items.size() << " items";
    // `mutable` lets the captured list be moved again into ApplyList.
    ui->PostTask(FROM_HERE, [shared, list = std::move(list)]() mutable {
      if (CReddotConfig* store = shared->store) store->ApplyList(std::move(list));
    });
  });
  const base::ThreadRegistry::Id id = base::ThreadRegistry::Start("ReddotList", [shared, request] {
    network::HttpClient::getInstance()->processRequest(
        request, std::make_shared<network::HttpResponse>());
    // Cleared once processRequest returns, after success and after failure.
    shared->downloading = false;
  });
  // Id 0 means no thread started; the flag is reset so a later call can try again.
  if (id == 0) {
    LOG(WARNING) << "Red-dot list not fetched: no thread";
    shared_->downloading = false;
    return false;
  }
  // Kept for the next start or for WaitForDownload to join.
  shared_->thread = id;
  return true;
}

// Blocks until the last transfer thread ends, then forgets its id.
void CReddotConfig::WaitForDownload() {
  base::ThreadRegistry::Join(shared_->thread.exchange(0));
}
