#pragma once
// The text of one ini file as lines, with the profile-file rules of Windows:
// "[section]" lines open a section, "key=value" lines inside it hold values,
// section and key names are trimmed and compare without case, a value is
// trimmed and loses one pair of enclosing quotes. Lines starting with ";" or
// "#" are comments. Every line an edit does not touch is kept as it was.
// Text is UTF-8; a byte-order mark and CRLF line ends are kept on write.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LM::win {

class CIniDocument {
 public:
  static CIniDocument Parse(std::string_view text);
  std::string Serialize() const;

  // The value of the first matching key, or nullopt.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Names as written, in file order, each once.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Replaces the first matching key's value in place, else appends the key
  // to the first matching section, else appends the section. False when a
  // name or the value could not be written back as one line of that meaning
  // (line breaks anywhere, "=" in a key, "]" in a section, empty names).
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every matching key of every matching section; false when none.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every matching section with all its lines; false when none.
  bool DeleteSection(std::string_view section);

 private:
  std::vector<std::string> lines_;
  bool bom_ = false;
  bool crlf_ = false;
};

}  // namespace LM::win
