// An ini file as found on disk, then one write into it. Lines nobody edits
// must survive a save, and a value just written must read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/os/ini_document.h"

using LM::win::CIniDocument;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CIniDocument document = CIniDocument::Parse(text);
  for (const std::string& section : document.SectionNames()) {
    for (const std::string& key : document.KeyNames(section)) {
      if (!document.Get(section, key)) __builtin_trap();
    }
  }

  // A save may change line ends (a mixed file is written with one kind),
  // never what the file says.
  const CIniDocument reread = CIniDocument::Parse(document.Serialize());
  if (reread.SectionNames() != document.SectionNames()) __builtin_trap();
  for (const std::string& section : document.SectionNames()) {
    if (reread.KeyNames(section) != document.KeyNames(section)) __builtin_trap();
    for (const std::string& key : document.KeyNames(section)) {
      if (reread.Get(section, key) != document.Get(section, key)) __builtin_trap();
    }
  }

  // Into a section the file may or may not have, and into its first one.
  std::string section = "Settings";
  const auto sections = document.SectionNames();
  if (!sections.empty()) section = sections.front();
  if (document.Set(section, "LastPath", "/home/user/pictures")) {
    const auto value = CIniDocument::Parse(document.Serialize()).Get(section, "LastPath");
    if (!value || *value != "/home/user/pictures") __builtin_trap();
  }
  return 0;
}
