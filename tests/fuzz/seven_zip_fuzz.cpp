// 7z packages come from downloads: the reader must stay inside its limits
// and hand back exactly the bytes it decoded, whatever the archive claims.

#include <cstddef>
#include <cstdint>

#include "common/seven_zip_archive.h"
#include "common/seven_zip_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Small limits keep each run quick; the checks are the same at any size.
  constexpr LM::C7zLimits kLimits = {256, 4 * 1024 * 1024};
  LM::C7zFailure failure = LM::C7zFailure::kNone;
  const auto archive = LM::C7zArchive::OpenMemory(data, size, &failure, kLimits);
  if (!archive) {
    if (failure == LM::C7zFailure::kNone) __builtin_trap();
    return 0;
  }
  if (failure != LM::C7zFailure::kNone || archive->entries().size() > kLimits.max_entries) {
    __builtin_trap();
  }
  std::uint64_t total = 0;
  for (const LM::C7zEntry& entry : archive->entries()) {
    if (entry.size != entry.data.size()) __builtin_trap();
    total += entry.size;
    std::uint32_t index = 0;
    std::uint64_t found_size = 0;
    if (LM::C7zFindName(archive.get(), entry.name, &index, &found_size) != LM::kC7zOk) {
      __builtin_trap();
    }
  }
  if (total > kLimits.max_decoded_bytes) __builtin_trap();
  return 0;
}
