#pragma once
// Reading the version configuration's XML: root "Main", its "Cfgver" text,
// and one entry per element from the first "Ver" on (each with the text of
// its "version" child). The text comes from the network as well as from the
// disk, so it is bounded before the parser sees it.

#include <cstddef>
#include <string>
#include <vector>

#include "common/xml_nesting.h"

namespace LM::assist {

inline constexpr std::size_t kMaxConfigVersionBytes = kMaxServerListBytes;
inline constexpr int kMaxConfigVersionDepth = kMaxServerListNesting;
inline constexpr std::size_t kMaxConfigVersionEntries = kMaxServerListItems;

enum class ConfigVersionXml {
  kOk,
  kTooLarge,
  kTooDeep,
  kNotXml,
  kNoMain,
  kTooManyEntries,
};

struct ConfigVersionData {
  bool has_cfgver = false;
  std::wstring cfgver;
  std::vector<std::wstring> versions;
};

// Fills `data` only on kOk. A leading byte-order mark is skipped.
ConfigVersionXml ParseConfigVersionXml(const std::wstring& text, ConfigVersionData* data);

const char* ConfigVersionXmlName(ConfigVersionXml result);

}  // namespace LM::assist
