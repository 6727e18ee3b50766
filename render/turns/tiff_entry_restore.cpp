#include "render/turns/tiff_entry_restore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/tiff_structure.h"
#include "render/turns/tiff_tag_copy.h"

namespace LM {
namespace {

// Directories walked, as many as the turn writes at most.
constexpr std::size_t kMostDirectories = 1 << 16;

enum class DirectoryKind { kPage, kBelow };

// The values of an entry of offsets (SubIFDs), as stored.
std::vector<std::uint64_t> Offsets(const StoredDirectory& dir, const TiffEntry& e) {
  std::vector<std::uint64_t> out;
  const std::optional<std::string> bytes = dir.Bytes(e);
  const std::uint64_t width = TiffTypeBytes(e.type);
  if (!bytes || (width != 4 && width != 8)) return out;
  base::ByteReader r(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  for (std::uint64_t i = 0; i < e.count && r.ok(); ++i) {
    out.push_back(width == 8 ? dir.layout().U64(r) : dir.layout().U32(r));
  }
  if (!r.ok()) out.pop_back();
  return out;
}

class Restore {
 public:
  Restore(int originalFd, int writtenFd, const std::set<std::uint16_t>& changedTags,
          const std::set<std::uint16_t>& rewrittenTags)
      : originalFd_(originalFd), writtenFd_(writtenFd), changedTags_(changedTags), rewrittenTags_(rewrittenTags) {}

  bool Run() {
    struct stat a {}, b {};
    if (::fstat(originalFd_, &a) != 0 || ::fstat(writtenFd_, &b) != 0) return false;
    DescriptorHeaderBytes original(originalFd_, static_cast<std::uint64_t>(a.st_size));
    DescriptorHeaderBytes written(writtenFd_, static_cast<std::uint64_t>(b.st_size));
    const std::optional<TiffStart> from = ReadTiffStart(original), to = ReadTiffStart(written);
    if (!from || !to) return false;
    std::uint64_t at = from->first, into = to->first;
    while (at != 0 && into != 0 && walked_ < kMostDirectories) {
      const auto pair = Directories(at, into);
      if (!pair) break;
      if (!Pair(pair->first, pair->second, DirectoryKind::kPage)) return false;
      TiffEntryBudget budgetA(kMostDirectories), budgetB(kMostDirectories);
      const std::optional<TiffIfd> nextA = ReadTiffIfd(original, from->layout, at, budgetA);
      const std::optional<TiffIfd> nextB = ReadTiffIfd(written, to->layout, into, budgetB);
      if (!nextA || !nextB) break;
      at = nextA->next;
      into = nextB->next;
    }
    return true;
  }

 private:
  std::optional<std::pair<StoredDirectory, StoredDirectory>> Directories(std::uint64_t at, std::uint64_t into) {
    if (++walked_ > kMostDirectories) return std::nullopt;
    std::optional<StoredDirectory> a = StoredDirectory::Read(originalFd_, at);
    std::optional<StoredDirectory> b = StoredDirectory::Read(writtenFd_, into);
    if (!a || !b) return std::nullopt;
    return std::make_pair(std::move(*a), std::move(*b));
  }

  bool Below(std::uint64_t at, std::uint64_t into, DirectoryKind kind) {
    const auto pair = Directories(at, into);
    return !pair || Pair(pair->first, pair->second, kind);
  }

  bool Pair(const StoredDirectory& a, const StoredDirectory& b, DirectoryKind kind) {
    for (const TiffEntry& e : a.entries()) {
      const TiffEntry* w = b.Find(e.tag);
      if (!w) continue;
      const bool pointer = e.tag == kTiffExifIfd || e.tag == kTiffGpsIfd || e.tag == kTiffInteroperabilityIfd ||
                           (kind == DirectoryKind::kPage && e.tag == kTiffSubIfds);
      if (pointer) {
        // A link keeps the type it had (LONG or IFD) where it takes the room.
        if (e.type != w->type && e.count == w->count && TiffTypeBytes(e.type) == TiffTypeBytes(w->type) &&
            !Put(w->at + 2, b.layout().Bytes(e.type, 2))) {
          return false;
        }
        const std::vector<std::uint64_t> from = Offsets(a, e), to = Offsets(b, *w);
        for (std::size_t i = 0; i < from.size() && i < to.size(); ++i) {
          if (!Below(from[i], to[i], e.tag == kTiffSubIfds ? DirectoryKind::kPage : DirectoryKind::kBelow)) {
            return false;
          }
        }
        continue;
      }
      if (kind == DirectoryKind::kPage && changedTags_.count(e.tag)) continue;
      if (!Entry(a, e, b, *w)) return false;
    }
    return true;
  }

  // The written entry given the original's type, count and bytes, where
  // they take the room libtiff gave it.
  bool Entry(const StoredDirectory& a, const TiffEntry& e, const StoredDirectory& b, const TiffEntry& w) {
    const std::optional<std::string> was = a.Bytes(e), is = b.Bytes(w);
    const TiffLayout& layout = b.layout();
    if (!was || !is) return true;
    // A value the turn writes anew on purpose (a Photoshop tag without its
    // stale thumbnail) stays as written.
    if (was->size() != is->size() && rewrittenTags_.count(e.tag)) return true;
    if (e.type == w.type && e.count == w.count && *was == *is) return true;
    const std::size_t countBytes = layout.bigTiff ? 8 : 4;
    if (!Put(w.at + 2, layout.Bytes(e.type, 2)) || !Put(w.at + 4, layout.Bytes(e.count, countBytes))) {
      return false;
    }
    // Bytes that fit in the entry itself go there whatever libtiff wrote (one
    // BitsPerSample for every sample, which libtiff writes once a sample);
    // more go where libtiff put its own when they take the same room, else
    // at the file's end (a value may lie anywhere), the entry pointed there:
    // libtiff's stand-in for a tag it would not read may be of any length.
    if (was->size() <= layout.OffsetBytes()) {
      std::string inline_ = *was;
      inline_.resize(layout.OffsetBytes(), '\0');
      return Put(w.at + 4 + countBytes, inline_);
    }
    if (was->size() == is->size() && is->size() > layout.OffsetBytes()) {
      base::ByteReader v = w.Value(layout);
      return Put(layout.Offset(v), *was);
    }
    const std::optional<std::uint64_t> at = Append(*was, layout);
    return at && Put(w.at + 4 + countBytes, layout.Bytes(*at, layout.OffsetBytes()));
  }

  // `bytes` written past the written file's end, on a word boundary as
  // values are; where they start. None when the file cannot take them (a
  // classic TIFF's offsets end at 4 GB) or the write fails.
  std::optional<std::uint64_t> Append(const std::string& bytes, const TiffLayout& layout) {
    struct stat st {};
    if (::fstat(writtenFd_, &st) != 0) return std::nullopt;
    const auto end = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t at = end + end % 2;
    const std::uint64_t reach = layout.bigTiff ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFu;
    if (at > reach || bytes.size() > reach - at) return std::nullopt;
    std::string padded(static_cast<std::size_t>(at - end), '\0');
    padded += bytes;
    if (!Put(end, padded)) return std::nullopt;
    return at;
  }

  bool Put(std::uint64_t at, const std::string& bytes) {
    return ::pwrite(writtenFd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
           static_cast<ssize_t>(bytes.size());
  }

  int originalFd_, writtenFd_;
  const std::set<std::uint16_t>& changedTags_;
  const std::set<std::uint16_t>& rewrittenTags_;
  std::size_t walked_ = 0;
};

}  // namespace

bool RestoreStoredEntries(int originalFd, int writtenFd, const std::set<std::uint16_t>& changedTags,
                          const std::set<std::uint16_t>& rewrittenTags) {
  Restore restore(originalFd, writtenFd, changedTags, rewrittenTags);
  return restore.Run();
}

}  // namespace LM
