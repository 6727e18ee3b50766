/*
 * Finds which pixels of an XPM picture use the colour "None", returning a width × height mask with
 * 1 at those pixels, top row first. QuotedStrings yields the C text's quoted strings in order,
 * skipping block comments. XpmNonePixels parses the values string, then collects the keys of
 * colour lines whose colour-display value ColourLineIsNone finds to be None. It then looks up each
 * pixel key of every row. An empty vector means there is no None colour or the text could not be
 * read.
 */
#include "render/decode_helper/xpm_none_pixels.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>

namespace LM {

namespace {

// The quoted strings of the C text, in order, comments skipped: the values
// line, the colour lines, then one string a row.
class QuotedStrings {
 public:
  explicit QuotedStrings(std::string_view text) : text_(text) {}

  bool Next(std::string_view* out) {
    while (at_ < text_.size()) {
      if (text_.compare(at_, 2, "/*") == 0) {
        const std::size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) return false;
        at_ = end + 2;
      } else if (text_[at_] == '"') {
        const std::size_t end = text_.find('"', at_ + 1);
        if (end == std::string_view::npos) return false;
        *out = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        return true;
      } else {
        ++at_;
      }
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsContextKey(const std::string& word) {
  // The XPM context keys: c (colour), m (mono), g (grey), g4 (four-level grey) and s (symbolic
  // name).
  return word == "c" || word == "m" || word == "g" || word == "g4" || word == "s";
}

bool IsNone(const std::string& value) {
  if (value.size() != 4) return false;
  static constexpr char kNone[] = "none";
  for (std::size_t i = 0; i < 4; ++i) {
    // OR-ing 0x20 lowercases ASCII letters, so "NONE" and "None" both match.
    if ((value[i] | 0x20) != kNone[i]) return false;
  }
  return true;
}

// Whether the colour the line gives for a colour display is "None": the
// "c" entry, else the first of the others (a symbolic name aside).
bool ColourLineIsNone(std::string_view spec) {
  std::istringstream words{std::string(spec)};
  std::string word, context, value, colour, other;
  // close files the value gathered for the current context before a new key starts, and once more
  // at the end.
  auto close = [&] {
    if (context == "c") colour = value;
    else if (context != "s" && !context.empty() && other.empty()) other = value;
  };
  while (words >> word) {
    if (IsContextKey(word)) {
      close();
      context = word;
      value.clear();
    } else {
      // Values of several words are rejoined with single spaces, as in "c light grey".
      value += value.empty() ? word : " " + word;
    }
  }
  close();
  // For example, "m white c None" is None through its c entry, and "m None s bg" is None through
  // m, the first other entry.
  return IsNone(colour.empty() ? other : colour);
}

}  // namespace

std::vector<std::uint8_t> XpmNonePixels(const std::vector<std::uint8_t>& text) {
  QuotedStrings strings(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
  std::string_view values;
  if (!strings.Next(&values)) return {};
  long width = 0, height = 0, colours = 0, perPixel = 0;
  // A key may be at most 8 characters.
  if (std::sscanf(std::string(values).c_str(), "%ld %ld %ld %ld", &width, &height, &colours, &perPixel) != 4 ||
      width <= 0 || height <= 0 || colours <= 0 || perPixel <= 0 || perPixel > 8) {
    return {};
  }
  std::unordered_set<std::string_view> none;
  for (long i = 0; i < colours; ++i) {
    std::string_view line;
    if (!strings.Next(&line) || line.size() < static_cast<std::size_t>(perPixel)) return {};
    // The key is the first perPixel characters; the rest of the line is the colour spec.
    if (ColourLineIsNone(line.substr(static_cast<std::size_t>(perPixel)))) {
      none.insert(line.substr(0, static_cast<std::size_t>(perPixel)));
    }
  }
  // With no None colour there is no pixel to mark.
  if (none.empty()) return {};
  // Dividing back by perPixel detects an overflowing rowChars, and height rows of rowChars must
  // fit in the text.
  const std::size_t rowChars = static_cast<std::size_t>(width) * static_cast<std::size_t>(perPixel);
  // Each row's characters are in the text: the mask is never larger than it.
  if (rowChars / static_cast<std::size_t>(perPixel) != static_cast<std::size_t>(width) ||
      static_cast<std::size_t>(height) > text.size() / rowChars) {
    return {};
  }
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (long y = 0; y < height; ++y) {
    std::string_view row;
    if (!strings.Next(&row) || row.size() < rowChars) return {};
    for (long x = 0; x < width; ++x) {
      // For example, with 2 characters a pixel, pixel 3's key is characters 6 and 7.
      const std::string_view key = row.substr(static_cast<std::size_t>(x * perPixel), static_cast<std::size_t>(perPixel));
      // A key with no None colour line, even one that matches no colour line at all, is left at 0.
      if (none.count(key)) mask[static_cast<std::size_t>(y * width + x)] = 1;
    }
  }
  return mask;
}

}  // namespace LM
