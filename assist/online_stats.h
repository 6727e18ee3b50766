#pragma once
// The daily usage record posted to <ApiServer>/Tj/ol_detail: 17 numbered
// fields (keys 0-10 and 12-17) of which only three are filled: the version,
// the distribution channel and the system name. The install time and the
// device id can be read but nothing sends them. Nothing is posted without an
// ApiServer, with [ProConfig] UsageStatistics=0, or without a payload key.

#include <atomic>
#include <map>
#include <string>

#include "assist/payload_post.h"
#include "common/os_info.h"

namespace LM::assist {

class OnlineStats {
 public:
  static constexpr const char* kPostPath = "/Tj/ol_detail";
  static constexpr const wchar_t* kVersion = L"1.0.1.2003";
  static constexpr const wchar_t* kDefaultChannel = L"gf";

  // The record with its 17 empty fields.
  OnlineStats();

  // Fills fields 0-2 and posts them on the calling thread.
  PostResult Post(const std::atomic<bool>* cancel = nullptr);

  // Assign only to a field the record has.
  void SetVersion(const std::wstring& value) { SetField(0, value); }
  void SetChannelId(const std::wstring& value) { SetField(1, value); }
  void SetOsName(const std::wstring& value) { SetField(2, value); }
  void SetField(int key, const std::wstring& value);

  std::wstring JoinFields() const;
  const std::map<int, std::wstring>& fields() const { return fields_; }

  // The user ini's "Globals"/"Spreader", deciphered with the channel cipher
  // and cut to 12 characters; "gf" when it is missing, empty or does not
  // decipher.
  static std::wstring GetChannelId();
  // The word of the system kind, then "64" or "32" for the architecture.
  static std::wstring GetOsName();
  // 64 for an x86-64 or Itanium machine, else 32.
  static int GetBitness();
  static std::wstring OsNameFor(OSKind kind, DWORD architecture);
  // The user ini's "Globals"/"InstallTime"; "0" without one.
  static std::wstring GetInstallTime();
  static std::wstring GetMachineId();

  // The user ini shared with the daily job's day.
  static std::wstring UserIniPath();

 private:
  std::map<int, std::wstring> fields_;
};

}  // namespace LM::assist
