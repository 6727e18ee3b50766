#pragma once
// A 7z archive decoded whole into memory: every file entry (folders left
// out) with its name and bytes, in the archive's order.
//
// Archives come from downloads, so decoding is bounded: at most kMaxEntries
// entries and kMaxDecodedBytes decoded in all. A damaged entry fails the
// whole archive rather than leaving a shorter list that looks complete.
// Links, devices and other special entries are never listed; they are
// counted so that an unpacker can refuse the archive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/seven_zip_entry.h"

namespace LM {

struct C7zLimits {
  std::size_t max_entries;          // every entry, folders too
  std::uint64_t max_decoded_bytes;  // all files together
};

class C7zArchive {
 public:
  static constexpr std::size_t kMaxEntries = 65536;
  static constexpr std::uint64_t kMaxDecodedBytes = 512ull * 1024 * 1024;
  static constexpr C7zLimits kLimits = {kMaxEntries, kMaxDecodedBytes};

  // Null (with the reason in `failure` when given) when the bytes are no 7z
  // archive or break a limit; the bytes are copied as needed.
  static std::unique_ptr<C7zArchive> OpenMemory(const void* bytes, std::size_t length,
                                                C7zFailure* failure = nullptr,
                                                const C7zLimits& limits = kLimits);
  // The same over a regular file (UTF-8 path, or wide); an empty file is
  // unreadable.
  static std::unique_ptr<C7zArchive> OpenFile(const std::string& path,
                                              C7zFailure* failure = nullptr);
  static std::unique_ptr<C7zArchive> OpenFile(const std::wstring& path,
                                              C7zFailure* failure = nullptr);

  const std::vector<C7zEntry>& entries() const { return entries_; }
  // The entry at archive index `index`, or null.
  const C7zEntry* FindIndex(std::uint32_t index) const;
  // Links, devices, pipes and sockets met while decoding.
  std::size_t special_entries() const { return special_entries_; }

 private:
  C7zArchive() = default;

  std::vector<C7zEntry> entries_;
  std::size_t special_entries_ = 0;
};

}  // namespace LM
