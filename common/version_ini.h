#pragma once
// The ini beside the program (section "Version": the installed version and
// the time of the last update check), seen through its user copy: a key in
// the user copy wins on read, and a write that the program folder refuses
// goes to the user copy.

#include <string>
#include <string_view>

namespace LM {

class CVersionIni {
 public:
  CVersionIni() = default;
  CVersionIni(std::wstring program_ini, std::wstring user_copy);

  bool empty() const { return program_ini_.empty(); }
  const std::wstring& path() const { return program_ini_; }

  // The user copy's value, else the program folder's, else the default.
  std::wstring Get(std::wstring_view key, std::wstring_view default_value) const;
  // Writes the program folder's ini, else the user copy. A write that
  // reached the program folder removes the key from the user copy, so a
  // stale copy never hides it. False when neither could be written.
  bool Set(std::wstring_view key, std::wstring_view value) const;

 private:
  std::wstring program_ini_;
  std::wstring user_copy_;
};

}  // namespace LM
