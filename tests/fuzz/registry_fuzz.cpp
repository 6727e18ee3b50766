// A registry hive file as found on disk. Whatever loads must save in a form
// that loads back to the same hive, or every later write would change values
// nobody touched.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/os/registry_hive.h"

using LM::win::CRegistryHive;

namespace {

// Walks every key from the root down, as an enumerating reader would.
void Walk(const CRegistryHive& hive, const std::string& path, int depth) {
  if (!hive.FindKey(path)) __builtin_trap();
  if (depth > 64) return;
  for (const std::string& name : hive.SubKeyNames(path)) {
    Walk(hive, LM::win::JoinKeyPath(path, name), depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const CRegistryHive hive = CRegistryHive::Parse(text);
  Walk(hive, "", 0);
  const std::string saved = hive.Serialize();
  if (CRegistryHive::Parse(saved).Serialize() != saved) __builtin_trap();
  return 0;
}
