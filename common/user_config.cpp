/*
 * Keeps the program's user settings in one process-wide CUserConfig. The settings are a block of
 * kUserSettingCount bytes, one per setting id, plus a record holding the language, first-use flag,
 * install and update times, version and window rectangle. Init maps the block from named shared
 * memory so other programs see the same bytes, seeding it only when this process created it, and
 * otherwise falls back to a private block seeded the same way. Load then fills the block and the
 * record from the user ini and maps each id to its byte. Save and SaveBlock copy the bytes under
 * mutex_, write them through a CIniWriteBatch and, on success, remember them in in_ini_.
 */
#include "common/user_config.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cwctype>
#include <vector>

#include "common/ini_snapshot.h"
#include "common/ini_write_batch.h"
#include "common/path_text.h"
#include "common/saved_window_rect.h"
#include "common/string_conversion.h"
#include "common/string_utils.h"
#include "common/system_settings.h"
#include "common/user_config_keys.h"
#include "common/user_config_paths.h"
#include "platform/win/os/ini_file.h"
#include "platform/win/os/runtime_folder.h"
#include "platform/win/os/win_errors.h"

namespace LM {
namespace {

// The block is plain memory shared with other processes and threads; each
// byte is read and written whole, the last writer winning.
std::uint8_t LoadByte(std::uint8_t* p) {
  // Relaxed order is enough because each byte is a setting of its own, and no byte announces that
  // another byte has been written.
  return std::atomic_ref<std::uint8_t>(*p).load(std::memory_order_relaxed);
}
void StoreByte(std::uint8_t* p, std::uint8_t v) {
  std::atomic_ref<std::uint8_t>(*p).store(v, std::memory_order_relaxed);
}

// Drops leading whitespace as judged by iswspace, so "  12" parses like "12".
std::wstring_view SkipBlanks(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  return text;
}

// The leading decimal number after blanks, clamped to int; 0 when none.
int LeadingInt(std::wstring_view text) {
  int value = 0;
  // Any text ParseProfileInt rejects yields 0.
  return win::ParseProfileInt(SkipBlanks(text), &value) ? value : 0;
}

// The same for 64-bit values.
std::int64_t LeadingInt64(std::wstring_view text) {
  // One optional sign is accepted, then digits up to the first non-digit: "12px" gives 12, while a
  // lone sign or no digits gives 0.
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  std::uint64_t magnitude = 0;
  // The negative limit is one larger because INT64_MIN has no positive counterpart.
  const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    magnitude = magnitude * 10 + std::uint64_t(c - L'0');
    // Twenty nines pass INT64_MAX at the nineteenth digit, so the value is pinned there and the
    // remaining digits are ignored.
    if (magnitude > limit) {
      magnitude = limit;
      break;
    }
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // Negating 2^63 as an int64 would overflow, so that magnitude maps straight to INT64_MIN.
  return magnitude > std::uint64_t(INT64_MAX) ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

std::wstring ClientPosText(const RECT& r) {
  // Left, top, right and bottom are joined by commas: {10,20,810,620} gives "10,20,810,620". The
  // same text is both the written value and the default when the key is read.
  return FormatAlloc(L"%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
}

// Any status other than the three named ones counts as a generic write failure.
SettingsSaveFailure FailureOfStatus(DWORD status) {
  switch (status) {
    case win::ERROR_SUCCESS: return SettingsSaveFailure::kNone;
    case win::ERROR_DISK_FULL: return SettingsSaveFailure::kDiskFull;
    case win::ERROR_ACCESS_DENIED: return SettingsSaveFailure::kAccessDenied;
    default: return SettingsSaveFailure::kWriteFailed;
  }
}

}  // namespace

// The closing return covers values outside the enum, which the switch does not match.
const char* SettingsSaveFailureLogText(SettingsSaveFailure failure) {
  switch (failure) {
    case SettingsSaveFailure::kNone: return "saved";
    case SettingsSaveFailure::kNoFolder: return "there is no user settings folder";
    case SettingsSaveFailure::kDiskFull: return "the disk is full";
    case SettingsSaveFailure::kAccessDenied: return "it may not be written";
    case SettingsSaveFailure::kWriteFailed: return "the write failed";
  }
  return "the write failed";
}

// Gives the resource key of the message to show, or null for kNone. A missing folder shares the
// generic message with other write failures.
const wchar_t* SettingsSaveFailureKey(SettingsSaveFailure failure) {
  switch (failure) {
    case SettingsSaveFailure::kNone: return nullptr;
    case SettingsSaveFailure::kDiskFull: return L"IDS_SETTINGS_SAVE_FAIL_DISKFULL";
    case SettingsSaveFailure::kAccessDenied: return L"IDS_SETTINGS_SAVE_FAIL_DENIED";
    case SettingsSaveFailure::kNoFolder:
    case SettingsSaveFailure::kWriteFailed: return L"IDS_SETTINGS_SAVE_FAIL";
  }
  return L"IDS_SETTINGS_SAVE_FAIL";
}

CUserConfig* CUserConfig::GetInstance() {
  // Constructed on the first call, exactly once even when several threads make that call together,
  // and closed by the destructor at program exit.
  static CUserConfig instance;
  return &instance;
}

CUserConfig::~CUserConfig() { Close(); }

// The id map and block pointer are dropped under the lock before the shared memory is closed.
// After that, a locked lookup finds no id, and GetValue returns 0.
void CUserConfig::Close() {
  {
    std::lock_guard lock(mutex_);
    values_.clear();
    block_ = nullptr;
  }
  shared_memory_.Close();
}

// LoadVersionIni uses this folder and falls back to the executable's folder while it is empty; it
// must be set before Init or Load to count.
void CUserConfig::SetProgramFolder(const std::wstring& folder) { program_folder_ = folder; }

bool CUserConfig::Init() {
  // Init may run more than once: it first drops any block and resets the record to its defaults.
  Close();
  {
    std::lock_guard lock(mutex_);
    info_ = UserConfigInfo();
  }
  std::wstring name;
  FormatString(name, L"%ls_%ls", kBlockNameStem, kBlockVersion);
  // An empty name is the only failing path. When the block cannot be shared, Init still returns
  // true, with a private block.
  if (name.empty()) return false;
  std::uint8_t* block = nullptr;
  if (shared_memory_.Open(name, kUserSettingCount)) {
    block = static_cast<std::uint8_t*>(shared_memory_.MapView());
  }
  // Only the program that created the block may give it its initial values;
  // a live block holds what the running programs set.
  if (block && !shared_memory_.Existed()) WriteInitialValues(block);
  const bool shared = block != nullptr;
  if (!shared) {
    // The user's settings still count: a block of this program's own is
    // loaded from the ini as the shared one would be.
    shared_memory_.Close();
    // own_block_ is seeded with the same initial values a creating program would write.
    WriteInitialValues(own_block_);
    block = own_block_;
  }
  {
    std::lock_guard lock(mutex_);
    // The block is published only after it is seeded, so a locked reader sees either no block or a
    // complete one.
    block_ = block;
    shared_ = shared;
  }
  // Load needs block_ to be set, because LoadBlock fills it and the id map points into it.
  Load();
  return true;
}

// Fields are copied under the lock and the text is built outside it; without a block the only
// answer is "not read yet".
std::string CUserConfig::Describe() const {
  std::wstring ini;
  std::wstring language;
  bool have_block = false;
  bool shared = false;
  {
    std::lock_guard lock(mutex_);
    ini = user_ini_path_;
    language = info_.SelectLangType;
    have_block = block_ != nullptr;
    shared = shared_;
  }
  const std::string file = ini.empty() ? std::string("no user ini (no home)") : UnicodeToUTF8(ini);
  if (!have_block) return "not read yet";
  if (shared) return "the shared block, loaded from " + file + "; language " + UnicodeToUTF8(language);
  std::string trouble;
  // win::RuntimeFolder is asked only for its trouble text; when it reports none, the generic
  // reason is used.
  win::RuntimeFolder(&trouble);
  if (trouble.empty()) trouble = "shared memory refused";
  return "no shared block (" + trouble + "): this program keeps its own, read from and saved to " +
         file + "; language " + UnicodeToUTF8(language) +
         "; other programs see its changes once they are saved";
}

bool CUserConfig::HasSharedBlock() const {
  std::lock_guard lock(mutex_);
  return block_ != nullptr && shared_;
}

bool CUserConfig::ShouldWrite(int id, const std::uint8_t* bytes) const {
  std::lock_guard lock(mutex_);
  // With a shared block every key is written. With a private one, only a byte that differs from
  // the value the ini last held is written: if in_ini_ holds 1 and the byte is 1, the key is
  // skipped.
  return shared_ || bytes[id] != in_ini_[id];
}

void CUserConfig::Written(const std::uint8_t* bytes) {
  std::lock_guard lock(mutex_);
  // Called only after a successful commit, so in_ini_ keeps matching the file.
  std::copy(bytes, bytes + kUserSettingCount, in_ini_);
}

SettingsSaveFailure CUserConfig::Commit(CIniWriteBatch& batch, const std::wstring& ini_path) {
  // Nothing is written without a folder; a failed write leaves the file
  // as it was.
  if (ini_path.empty()) return SettingsSaveFailure::kNoFolder;
  // The batch's status is mapped to a failure kind, for example a disk-full error to kDiskFull.
  return FailureOfStatus(batch.Commit());
}

void CUserConfig::Load() {
  const std::wstring folder = UserSettingsFolderPath();
  EnsureFolder(folder);
  // An empty folder leaves the ini path empty, and later saves then report kNoFolder.
  const std::wstring ini_path = folder.empty() ? std::wstring() : folder + kUserIniName;
  {
    std::lock_guard lock(mutex_);
    // Set before the loaders run, because LoadVersionIni checks GetUserFolder.
    user_folder_ = folder;
    user_ini_path_ = ini_path;
  }
  const CIniSnapshot ini(ini_path);
  LoadBlock(ini);
  LoadRecord(ini);
  LoadVersionIni();

  // A missing key falls back to the default rectangle's text, and a value ParseClientPos rejects
  // leaves info_.clientpos as it was.
  const std::optional<RECT> clientpos = ParseClientPos(
      ini.Get(kAppConfigSection, L"clientpos", ClientPosText(UserConfigInfo().clientpos)));
  std::lock_guard lock(mutex_);
  if (clientpos) info_.clientpos = *clientpos;
  // Without a block there is nothing to map the ids to.
  if (!block_) return;
  // Assignment replaces any address registered earlier for the same id.
  for (int id = 0; id < kUserSettingCount; ++id) values_[id] = block_ + id;
}

void CUserConfig::LoadBlock(const CIniSnapshot& ini) {
  std::lock_guard lock(mutex_);
  if (!block_) return;
  // Keys are read in UserSettingKeyOrder, with the byte's current value as the default text, so a
  // key absent from the ini keeps the seeded value.
  for (int id : UserSettingKeyOrder()) {
    const UserSettingKey& key = UserSettingKeyOf(id);
    const std::wstring text =
        ini.Get(kAppConfigSection, key.key, ReadDefaultText(key, LoadByte(block_ + id)));
    // The number is cut to one byte: "300" is stored as 44 and "-1" as 255.
    StoreByte(block_ + id, static_cast<std::uint8_t>(LeadingInt(text)));
    // Recorded so that a private block later writes only keys whose bytes changed.
    in_ini_[id] = LoadByte(block_ + id);
  }
}

void CUserConfig::LoadRecord(const CIniSnapshot& ini) {
  // Every value is read before the lock is taken, and all are stored together under it.
  const UserConfigInfo defaults;
  std::wstring language = ini.Get(kAppConfigSection, L"SelectLangType", defaults.SelectLangType);
  // An empty language value counts as missing.
  if (language.empty()) language = defaults.SelectLangType;
  const bool default_open =
      LeadingInt(ini.Get(kAppConfigSection, L"IsDefaultOpenSoft",
                         defaults.IsDefaultOpenSoft ? L"1" : L"0")) != 0;
  const std::wstring first_use =
      ini.Get(kAppConfigSection, L"IsFirstUse", defaults.IsFirstUse ? L"1" : L"0");
  const std::int64_t install = LeadingInt64(
      ini.Get(kAppConfigSection, L"InstallTimer", Int64ToString(defaults.InstallTimer)));

  std::lock_guard lock(mutex_);
  info_.SelectLangType = language;
  info_.IsDefaultOpenSoft = default_open;
  // An empty IsFirstUse is read as first use; "0", or any text whose leading number is 0, clears
  // it.
  info_.IsFirstUse = first_use.empty() || LeadingInt(first_use) != 0;
  info_.InstallTimer = install;
}

void CUserConfig::LoadVersionIni() {
  // Reset first, so an early return leaves no version ini in use.
  version_ini_ = CVersionIni();
  // Without the user folder the program-folder ini is neither read nor kept.
  if (!FolderExists(GetUserFolder())) return;
  const std::wstring folder = program_folder_.empty() ? GetExeFolder() : program_folder_;
  if (folder.empty()) return;
  const std::wstring separator = IsPathSeparator(folder.back()) ? L"" : L"/";
  version_ini_ = CVersionIni(folder + separator + kUserIniName, ProgramIniUserCopyPath());
  const std::wstring version = version_ini_.Get(L"version", L"");
  {
    std::lock_guard lock(mutex_);
    info_.version = version;
  }
  // Written straight back: a missing key becomes "0" on every start.
  SetLastUpdateTime(LeadingInt64(version_ini_.Get(L"lastupdatetimer", L"")));
}

// Bytes and record are copied under the lock and then written without holding it.
SettingsSaveFailure CUserConfig::Save() {
  std::wstring ini_path;
  UserConfigInfo info;
  bool have_block = false;
  std::uint8_t bytes[kUserSettingCount] = {};
  {
    std::lock_guard lock(mutex_);
    ini_path = user_ini_path_;
    have_block = block_ != nullptr;
    for (int id = 0; have_block && id < kUserSettingCount; ++id) bytes[id] = LoadByte(block_ + id);
    // A save means the first use is over.
    info_.IsFirstUse = false;
    info = info_;
  }
  CIniWriteBatch batch(ini_path);
  // Without a block there are no settings to write, only the record.
  if (have_block) {
    for (int id : UserSettingKeyOrder()) {
      if (!ShouldWrite(id, bytes)) continue;
      const UserSettingKey& key = UserSettingKeyOf(id);
      batch.Set(kAppConfigSection, key.key, WrittenText(key, bytes[id]));
    }
  }
  batch.Set(kAppConfigSection, L"IsFirstUse", L"0");
  batch.Set(kAppConfigSection, L"SelectLangType", info.SelectLangType);
  batch.Set(kAppConfigSection, L"IsDefaultOpenSoft", info.IsDefaultOpenSoft ? L"1" : L"0");
  // lastupdatetimer goes to the version ini, not to the batch, so a failed commit does not undo
  // it.
  version_ini_.Set(L"lastupdatetimer", Int64ToString(info.lastupdatetimer));
  batch.Set(kAppConfigSection, L"clientpos", ClientPosText(info.clientpos));
  const SettingsSaveFailure failure = Commit(batch, ini_path);
  // in_ini_ changes only when the ini took the values, so after a failure the next save writes
  // every changed byte again.
  if (failure == SettingsSaveFailure::kNone && have_block) Written(bytes);
  return failure;
}

SettingsSaveFailure CUserConfig::SaveBlock() {
  std::wstring ini_path;
  bool have_block = false;
  std::uint8_t bytes[kUserSettingCount] = {};
  {
    std::lock_guard lock(mutex_);
    ini_path = user_ini_path_;
    have_block = block_ != nullptr;
    for (int id = 0; have_block && id < kUserSettingCount; ++id) bytes[id] = LoadByte(block_ + id);
    // The first-use flag is cleared here as well, matching the IsFirstUse key written below.
    info_.IsFirstUse = false;
  }
  // Only what the block holds: the language, the window rectangle and the
  // other keys of the record belong to the program that owns them, which
  // may have saved newer values meanwhile.
  CIniWriteBatch batch(ini_path);
  if (have_block) {
    for (int id : UserSettingKeyOrder()) {
      if (!ShouldWrite(id, bytes)) continue;
      const UserSettingKey& key = UserSettingKeyOf(id);
      batch.Set(kAppConfigSection, key.key, WrittenText(key, bytes[id]));
    }
  }
  batch.Set(kAppConfigSection, L"IsFirstUse", L"0");
  const SettingsSaveFailure failure = Commit(batch, ini_path);
  if (failure == SettingsSaveFailure::kNone && have_block) Written(bytes);
  return failure;
}

std::uint8_t CUserConfig::GetValue(int id) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  // An id with no mapped byte reads as 0, as does every id before Load or after Close.
  return it == values_.end() ? 0 : LoadByte(it->second);
}

void CUserConfig::SetValue(int id, int value) {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  // The value is cut to a byte, so 256 stores 0; an unmapped id is ignored.
  if (it != values_.end()) StoreByte(it->second, static_cast<std::uint8_t>(value));
}

std::uint8_t* CUserConfig::ValuePtr(int id) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(id);
  // Returns the raw address for direct reads and writes, or null for an unmapped id.
  return it == values_.end() ? nullptr : it->second;
}

void CUserConfig::RegisterValue(int id, std::uint8_t* address) {
  std::lock_guard lock(mutex_);
  // emplace keeps an existing mapping, so registering an id twice leaves the first address, and
  // Load later reassigns every setting id.
  values_.emplace(id, address);
}

// Both ends are included, and each byte goes back to its key's initial value.
void CUserConfig::ResetRange(int first, int last) {
  std::lock_guard lock(mutex_);
  if (!block_) return;
  for (int id = first; id <= last; ++id) StoreByte(block_ + id, UserSettingKeyOf(id).initial);
}

// Each group covers every id numerically from its first named key to its last.
void CUserConfig::ResetNormalDefaults() { ResetRange(kIsAutoRun, kIsCloseAppSoftStatus); }

void CUserConfig::ResetHabitDefaults() { ResetRange(kTopMostAllWnd, kDelFileToTipsDlg); }

void CUserConfig::ResetAssociationDefaults() {
  ResetRange(kFirstAssociation, kIsEnableViewPlugins);
}

void CUserConfig::ResetSliderDefaults() { ResetRange(kOrderType, kIntervalTime); }

// A range holding a single id.
void CUserConfig::ResetUpdaterDefaults() { ResetRange(kUpdateType, kUpdateType); }

void CUserConfig::ResetAllDefaults() { ResetRange(0, kUserSettingCount - 1); }

std::wstring CUserConfig::GetSelectLangType() const {
  std::lock_guard lock(mutex_);
  // Returns empty before Init, even though the record holds a default language.
  if (!block_) return std::wstring();
  return info_.SelectLangType;
}

void CUserConfig::SetSelectLangType(const std::wstring& language) {
  std::lock_guard lock(mutex_);
  // Ignored until Init has set a block.
  if (!block_) return;
  info_.SelectLangType = language;
}

bool CUserConfig::GetIsDefaultOpenSoft() const {
  std::lock_guard lock(mutex_);
  return info_.IsDefaultOpenSoft;
}

void CUserConfig::SetIsDefaultOpenSoft(int value) {
  std::lock_guard lock(mutex_);
  info_.IsDefaultOpenSoft = value != 0;
}

bool CUserConfig::GetIsFirstUse() const {
  std::lock_guard lock(mutex_);
  return info_.IsFirstUse;
}

// Clears the flag in the record and writes that one key at once, outside any batch; without an ini
// path only the record changes.
void CUserConfig::ClearFirstUse() {
  std::wstring ini_path;
  {
    std::lock_guard lock(mutex_);
    info_.IsFirstUse = false;
    ini_path = user_ini_path_;
  }
  if (!ini_path.empty()) {
    win::CIniFile(ini_path).WriteString(kAppConfigSection, L"IsFirstUse", L"0");
  }
}

std::wstring CUserConfig::GetVersion() const {
  std::lock_guard lock(mutex_);
  return info_.version;
}

void CUserConfig::SetVersion(const std::wstring& version) {
  std::lock_guard lock(mutex_);
  info_.version = version;
}

std::int64_t CUserConfig::GetInstallTimer() const {
  std::lock_guard lock(mutex_);
  return info_.InstallTimer;
}

void CUserConfig::SetInstallTimer(std::int64_t value) {
  std::lock_guard lock(mutex_);
  info_.InstallTimer = value;
}

std::int64_t CUserConfig::GetLastUpdateTime() const {
  std::lock_guard lock(mutex_);
  return info_.lastupdatetimer;
}

// Kept in both the record and the version ini, so Save and the version ini agree.
void CUserConfig::SetLastUpdateTime(std::int64_t value) {
  {
    std::lock_guard lock(mutex_);
    info_.lastupdatetimer = value;
  }
  version_ini_.Set(L"lastupdatetimer", Int64ToString(value));
}

RECT CUserConfig::GetClientPos() const {
  std::lock_guard lock(mutex_);
  return info_.clientpos;
}

// The rectangle is written to the ini at once, as well as kept for the next Save.
void CUserConfig::SetClientPos(int left, int top, int right, int bottom) {
  const RECT pos{left, top, right, bottom};
  std::wstring ini_path;
  {
    std::lock_guard lock(mutex_);
    info_.clientpos = pos;
    ini_path = user_ini_path_;
  }
  if (!ini_path.empty()) {
    win::CIniFile(ini_path).WriteString(kAppConfigSection, L"clientpos", ClientPosText(pos));
  }
}

std::wstring CUserConfig::GetUserFolder() const {
  std::lock_guard lock(mutex_);
  return user_folder_;
}

std::wstring CUserConfig::GetUserIniPath() const {
  std::lock_guard lock(mutex_);
  return user_ini_path_;
}

}  // namespace LM
