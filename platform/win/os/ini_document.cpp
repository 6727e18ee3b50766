/*
 * Keeps an ini file as its list of lines and answers every lookup and edit by walking those lines
 * again, with no index. Parse splits the text into lines and notes a leading byte-order mark and
 * how the first line ends; Serialize joins the lines back with that one line end. Queries and
 * edits carry a flag that turns on at each section line of the wanted name and off at any other,
 * so a section written several times is treated as one spread over the file. Key lines before the
 * first section line are never reached.
 */
#include "platform/win/os/ini_document.h"

#include "platform/win/os/wide_text.h"

namespace LM::win {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  // Both sides are trimmed before folding, so a lookup of " Color " matches a key written as
  // "Color".
  return FoldCaseUtf8(Trim(a)) == FoldCaseUtf8(Trim(b));
}

bool IsComment(std::string_view trimmed) {
  return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#');
}

// "[name]" (or "[name" up to the line end) gives the section's name.
std::optional<std::string_view> SectionOf(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  // An empty "[]" still opens a section, named ""; only the first ']' ends the name, so "[a]b]"
  // gives "a".
  std::string_view name = t.substr(1);
  const size_t close = name.find(']');
  if (close != std::string_view::npos) name = name.substr(0, close);
  return Trim(name);
}

struct KeyLine {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyLine> KeyOf(std::string_view line) {
  const std::string_view t = Trim(line);
  // A line opening with '[' is never a key, even without a closing ']', because SectionOf takes it
  // as a section.
  if (t.empty() || IsComment(t) || t[0] == '[') return std::nullopt;
  // Only the first '=' splits, so "path = a=b" gives key "path" and value "a=b"; a line with no
  // '=' or with an empty key ("=x") is skipped.
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = Trim(t.substr(0, eq));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(t.substr(eq + 1))};
}

std::string Unquote(std::string_view value) {
  // A pair is removed only when both ends hold the same quote: 'x' gives x, while 'x" or a single
  // quote is kept as written.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

CIniDocument CIniDocument::Parse(std::string_view text) {
  CIniDocument doc;
  if (text.substr(0, kBom.size()) == kBom) {
    doc.bom_ = true;
    text.remove_prefix(kBom.size());
  }
  const size_t first_break = text.find('\n');
  // The first line alone decides: text "a", CR, LF, "b", LF counts as CRLF, and Serialize then
  // ends every line with CR LF.
  doc.crlf_ = first_break != std::string_view::npos && first_break > 0 &&
              text[first_break - 1] == '\r';
  size_t start = 0;
  // A final line end yields no empty last line, since the loop stops once start reaches the end;
  // empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    doc.lines_.emplace_back(line);
    start = end + 1;
  }
  return doc;
}

std::string CIniDocument::Serialize() const {
  // Every line, the last one too, gets a line end, so a file without a final line end gains one
  // when written back.
  std::string out = bom_ ? std::string(kBom) : std::string();
  const char* eol = crlf_ ? "\r\n" : "\n";
  for (const std::string& line : lines_) {
    out += line;
    out += eol;
  }
  return out;
}

std::optional<std::string> CIniDocument::Get(std::string_view section,
                                             std::string_view key) const {
  bool inside = false;
  for (const std::string& line : lines_) {
    if (auto name = SectionOf(line)) {
      // Set again at every section line, so a later section of the same name is searched too, and
      // the first match in file order wins.
      inside = SameName(*name, section);
    } else if (inside) {
      if (auto kv = KeyOf(line); kv && SameName(kv->key, key)) return Unquote(kv->value);
    }
  }
  return std::nullopt;
}

std::vector<std::string> CIniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const std::string& line : lines_) {
    auto name = SectionOf(line);
    if (!name) continue;
    bool seen = false;
    // Duplicates keep the spelling of their first appearance.
    for (const std::string& n : names) seen = seen || SameName(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> CIniDocument::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  bool inside = false;
  for (const std::string& line : lines_) {
    if (auto name = SectionOf(line)) {
      inside = SameName(*name, section);
      continue;
    }
    auto kv = inside ? KeyOf(line) : std::nullopt;
    if (!kv) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameName(n, kv->key);
    if (!seen) names.emplace_back(kv->key);
  }
  return names;
}

bool CIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  const std::string_view sec = Trim(section);
  const std::string_view k = Trim(key);
  // Written back, a line break would start a line of its own: a new key or
  // section the caller never asked for.
  if (sec.empty() || k.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || sec.find(']') != std::string_view::npos ||
      k.find('=') != std::string_view::npos || k[0] == '[' || IsComment(k)) {
    // A key starting with '[' would read back as a section and one starting with ';' or '#' as a
    // comment, so neither could be found again.
    return false;
  }
  bool inside = false;
  for (std::string& line : lines_) {
    if (auto name = SectionOf(line)) {
      inside = SameName(*name, sec);
    } else if (inside) {
      if (auto kv = KeyOf(line); kv && SameName(kv->key, k)) {
        // The key keeps its spelling as found, while the blanks and quotes around the old value
        // go: "Name = 'old'" becomes "Name=new".
        line = std::string(kv->key) + "=" + std::string(value);
        return true;
      }
    }
  }
  // The key is in no matching section, so it joins the first one, even when that section is
  // written again later.
  const std::string entry = std::string(k) + "=" + std::string(value);
  const auto opens_section = [sec](const std::string& line) {
    const auto name = SectionOf(line);
    return name && SameName(*name, sec);
  };
  size_t first = 0;
  while (first < lines_.size() && !opens_section(lines_[first])) ++first;
  // A new section goes at the very end, with no blank line before it.
  if (first == lines_.size()) {
    lines_.push_back("[" + std::string(sec) + "]");
    lines_.push_back(entry);
    return true;
  }
  // After the section's last non-blank line, so blank lines that separate it
  // from the next section stay between them.
  size_t insert_at = first + 1;
  // Comment lines count as non-blank. For "[a]", "x=1", "", "[b]", insert_at ends at 2, giving
  // "[a]", "x=1", "y=2", "", "[b]".
  for (size_t i = first + 1; i < lines_.size() && !SectionOf(lines_[i]); ++i) {
    if (!Trim(lines_[i]).empty()) insert_at = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at), entry);
  return true;
}

bool CIniDocument::DeleteKey(std::string_view section, std::string_view key) {
  bool inside = false;
  bool removed = false;
  for (size_t i = 0; i < lines_.size();) {
    if (auto name = SectionOf(lines_[i])) {
      inside = SameName(*name, section);
    } else if (inside) {
      if (auto kv = KeyOf(lines_[i]); kv && SameName(kv->key, key)) {
        // The index is not advanced after an erase, so the line that moved into place i is
        // examined next.
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
        continue;
      }
    }
    ++i;
  }
  return removed;
}

bool CIniDocument::DeleteSection(std::string_view section) {
  bool inside = false;
  bool removed = false;
  for (size_t i = 0; i < lines_.size();) {
    // The flag is updated before the erase check, so the section line itself goes, and erasing
    // runs until a section line of another name; lines before any section are never removed.
    if (auto name = SectionOf(lines_[i])) inside = SameName(*name, section);
    if (inside) {
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
      continue;
    }
    ++i;
  }
  return removed;
}

}  // namespace LM::win
