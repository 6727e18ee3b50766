#pragma once
// Typed values kept in section "ProConfig" of an ini file.
//
// The ini normally lies in the program folder. When that folder cannot be
// written (an installed program), the first write goes to a user copy (see
// SetConfigPath) and from then on the user copy overlays the program folder's
// file key by key: a key found in the user copy wins, any other key is read
// from the program folder's file, and every write goes to the user copy.

#include <mutex>
#include <string>

#include "common/value_dictionary.h"

// Kept outside namespace LM under the name the viewer's code uses.
class ProfileBase {
 public:
  ProfileBase() = default;
  virtual ~ProfileBase() = default;
  ProfileBase(const ProfileBase&) = delete;
  ProfileBase& operator=(const ProfileBase&) = delete;

  // False, 0 or empty when the key is missing or holds another kind.
  bool GetBoolean(const std::string& key) const;
  int GetInteger(const std::string& key) const;
  double GetDouble(const std::string& key) const;
  std::wstring GetString(const std::string& key) const;

  // Memory only until Save.
  void SetBoolean(const std::string& key, bool value);
  void SetInteger(const std::string& key, int value);
  void SetValue(const std::string& key, const LM::TypedValue& value);

  // Raw access to section "ProConfig": a string read with an empty default
  // (at most 259 characters, as a 260-character buffer holds), an integer
  // read with default -1 (the leading decimal number of the value), and a
  // string write (false when it failed).
  std::wstring ReadString(const std::string& key) const;
  int ReadInt(const std::string& key) const;
  bool WriteString(const std::string& key, const std::wstring& text);

  // Writes every value in key order: booleans "1"/"0", integers and doubles
  // (truncated toward zero) as signed decimal, strings as they are. True when
  // every write succeeded; callers at exit ignore the result.
  bool Save();

  std::wstring GetConfigPath() const;
  // Where writes go when the program folder cannot take them.
  std::wstring GetUserConfigPath() const;

 protected:
  // `path` is the ini in the program folder; `user_copy_path` the file that
  // overlays it (empty: no overlay, writes to a read-only folder fail).
  void SetConfigPath(const std::wstring& path, const std::wstring& user_copy_path);
  // Reads every value from the ini, in key order: booleans, integers and
  // doubles take the stored integer unless it is -1 (missing and -1 look the
  // same and leave the value); strings take a non-empty stored text.
  void LoadValues();

 private:
  // The file a key is read from: the user copy when it has the key.
  std::wstring ReadPathFor(const std::string& key) const;

  mutable std::mutex mutex_;  // the online services save from their own thread
  LM::CValueDictionary values_;
  std::wstring config_path_;
  std::wstring user_config_path_;
};
