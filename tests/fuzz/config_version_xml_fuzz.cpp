// The version configuration's XML as the daily refresh downloads it: size,
// nesting and entry bounds first, then rapidxml.

#include <cstddef>
#include <cstdint>
#include <string>

#include "assist/config_version_xml.h"
#include "common/string_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  LM::assist::ConfigVersionData parsed;
  if (LM::assist::ParseConfigVersionXml(LM::UTF8ToUnicode(bytes), &parsed) ==
          LM::assist::ConfigVersionXml::kOk &&
      parsed.versions.size() > LM::assist::kMaxConfigVersionEntries) {
    __builtin_trap();
  }
  return 0;
}
