#pragma once
// One file of a 7z archive, decoded, and the reasons an archive is refused.

#include <cstdint>
#include <string>
#include <vector>

namespace LM {

struct C7zEntry {
  // As stored in the archive ("/" separators as a rule); wide text.
  std::wstring name;
  // The position in the archive's own table, where folders count too.
  std::uint32_t index = 0;
  std::vector<std::uint8_t> data;
  // As recorded; always the decoded data's size.
  std::uint64_t size = 0;
};

enum class C7zFailure {
  kNone,
  kUnreadable,      // the archive file cannot be opened or read, or is empty
  kNotArchive,      // no 7z archive
  kDamaged,         // an entry does not decode
  kTooManyEntries,  // more than C7zArchive::kMaxEntries
  kTooLarge,        // past C7zArchive::kMaxDecodedBytes decoded, or a file that large
  kNoArchive,       // nothing is open, or it holds no file
  kUnsafeEntry,     // a link, device, absolute name or ".." step
  kWriteFailed,     // a folder or file below the target could not be written
};

}  // namespace LM
