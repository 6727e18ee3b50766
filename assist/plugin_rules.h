#pragma once
// The plug-in and skin rule file ("/seepix/pl.dat"): a packed data file
// holding XML with one optional skin resource and any number of plug-in
// files. The answer comes from a server, so it is bounded before it is
// parsed: size, nesting depth and item count.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "assist/plugin_item.h"
#include "assist/skin_item.h"
#include "common/xml_nesting.h"

namespace LM::assist {

enum class RulesParse {
  kOk,
  kTooLarge,      // more than kMaxBytes
  kNotPacked,     // no valid packed data file
  kTooDeep,       // elements nest deeper than kMaxNesting
  kNotXml,        // the payload does not parse
  kTooManyItems,  // more than kMaxItems plug-in items
};

class PluginRules {
 public:
  static constexpr std::uint64_t kMaxBytes = kMaxServerListBytes;
  static constexpr int kMaxNesting = kMaxServerListNesting;
  static constexpr std::size_t kMaxItems = kMaxServerListItems;

  // Fills `rules` from the bytes, or leaves it empty on any refusal.
  static RulesParse Parse(const void* bytes, std::size_t count, PluginRules& rules);

  bool empty() const { return !has_skin && plugins.empty(); }

  bool has_skin = false;
  SkinItem skin;
  // By FileName; of two items with the same name the first stays.
  std::map<std::wstring, PluginItem> plugins;
};

}  // namespace LM::assist
