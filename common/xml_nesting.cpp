/*
 * Estimates how deeply elements nest by scanning for '<' and counting opening and closing tags,
 * without building a tree. Comments, CDATA, processing instructions and declarations are skipped
 * to their terminators. Inside a tag, quoted attribute values are stepped over, so a '>' in quotes
 * does not end the tag. The scan stops with true at a tag or skipped block that runs past the end
 * of the text.
 */
#include "common/xml_nesting.h"

#include <cstddef>

namespace LM {
namespace {

bool StartsWithAt(std::string_view text, std::size_t at, std::string_view prefix) {
  // `at` is at most the text's size here, so substr does not throw; a prefix running past the end
  // simply compares unequal.
  return text.substr(at, prefix.size()) == prefix;
}

// Position just past the end of `terminator`, or npos.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view terminator) {
  const std::size_t found = text.find(terminator, from);
  return found == std::string_view::npos ? found : found + terminator.size();
}

}  // namespace

bool XmlNestingWithin(std::string_view text, int max_depth) {
  int depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('<', i);
    if (open == std::string_view::npos) break;
    i = open + 1;
    if (StartsWithAt(text, i, "!--")) {
      i = SkipPast(text, i + 3, "-->");
    } else if (StartsWithAt(text, i, "![CDATA[")) {
      i = SkipPast(text, i + 8, "]]>");
    } else if (StartsWithAt(text, i, "?") || StartsWithAt(text, i, "!")) {
      i = SkipPast(text, i, ">");
    } else {
      const bool closing = StartsWithAt(text, i, "/");
      char quote = 0;
      std::size_t end = i;
      for (; end < text.size(); ++end) {
        const char c = text[end];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (end >= text.size()) break;
      // "<br/>" counts as self-closing; a closing tag never does.
      const bool self_closing = !closing && end > i && text[end - 1] == '/';
      if (closing) {
        // A stray closing tag never drives the depth below zero: in "</a></b><c>", c sits at depth
        // 1.
        if (depth > 0) --depth;
      } else if (!self_closing && ++depth > max_depth) {
        return false;
      }
      i = end + 1;
    }
    // An unterminated comment or CDATA section makes SkipPast return npos; the rest of the text is
    // taken as its content, and the answer is true.
    if (i == std::string_view::npos) break;
  }
  return true;
}

}  // namespace LM
