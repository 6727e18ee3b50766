// FreeImage's TIFF reader (classic and BigTIFF) decodes, besides a page, a
// "thumbnail" of it: the second page when the page has EXIF, else its first
// sub-directory, at whatever size they declare; it reads the page's
// Photoshop resources; and it copies a colour profile from memory its read
// of the EXIF directory has freed. Every page is walked (a turn written back reads them
// all). A tag leading to more than a thumbnail's budget, or to resources
// FreeImage is not to read, is renamed (an unknown tag, which libtiff keeps
// as plain data).

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/tiff_structure.h"
#include "platform/picture_file/metadata_guard_parts.h"
#include "platform/picture_file/photoshop_resources.h"

namespace LM {
namespace {

constexpr std::uint16_t kTiffIccProfile = 34675;

// The guard walks a TIFF's pages and the directories it judges within the
// bounds of every TIFF walk (kTiffDirectoriesWalked pages,
// kTiffEntriesReadInAll entries); past them the chain is cut where the
// walk stopped (FreeImage reads every page when a turn is written back),
// and a tag not yet judged is hidden. A page's Photoshop resources past
// their bounds (photoshop_resources.h) are hidden unread.

class TiffGuard {
 public:
  TiffGuard(HeaderBytes& in, const TiffLayout& layout) : in_(in), layout_(layout) {}

  std::vector<BytePatch> Walk(std::uint64_t first) {
    std::set<std::uint64_t> pages;
    std::uint64_t second = 0;
    std::optional<std::uint64_t> lastNextAt;
    for (std::uint64_t at = first; at != 0 && pages.insert(at).second;) {
      if (pages.size() > kTiffDirectoriesWalked) {
        CutChain(lastNextAt);
        break;
      }
      const std::optional<TiffIfd> page = ReadTiffIfd(in_, layout_, at, entries_);
      if (!page) {
        // Past what the walk may read the rest is cut; a broken page ends
        // libtiff's chain by itself.
        if (entries_.spent) CutChain(lastNextAt);
        break;
      }
      judgements_ = 0;
      if (at == first) second = page->next;
      JudgePage(*page, second);
      lastNextAt = page->nextAt;
      at = page->next;
    }
    return std::move(patches_);
  }

 private:
  void Hide(const TiffEntry& e) {
    patches_.push_back(BytePatch{e.at, 0xFF});
    patches_.push_back(BytePatch{e.at + 1, 0xFF});
  }

  void CutChain(std::optional<std::uint64_t> nextAt) {
    if (!nextAt) return;
    for (std::size_t b = 0; b < layout_.OffsetBytes(); ++b) patches_.push_back(BytePatch{*nextAt + b, 0});
  }

  std::optional<std::uint64_t> DirectoryPixels(std::uint64_t at) {
    const std::optional<TiffIfd> dir = ReadTiffIfd(in_, layout_, at, entries_);
    if (!dir) return std::nullopt;
    std::uint64_t width = 0, height = 0;
    for (const TiffEntry& e : dir->entries) {
      if (e.tag != kTiffImageWidth && e.tag != kTiffImageLength) continue;
      const std::uint64_t v = TiffFirstValue(in_, layout_, e).value_or(0);
      (e.tag == kTiffImageWidth ? width : height) = v;
    }
    if (width == 0 || height == 0) return std::nullopt;
    return width > UINT64_MAX / height ? UINT64_MAX : width * height;
  }

  // Each offset judged once; past the judgements a file may cost, true.
  bool TooLarge(std::uint64_t at) {
    if (const auto known = judged_.find(at); known != judged_.end()) return known->second;
    if (++judgements_ > kMaxMetadataJudgements) return true;
    const auto pixels = DirectoryPixels(at);
    if (entries_.spent) return true;
    return judged_[at] = pixels && *pixels > kMaxThumbnailPixels;
  }

  void JudgePage(const TiffIfd& page, std::uint64_t second) {
    const bool holdsProfile = std::any_of(page.entries.begin(), page.entries.end(),
                                          [](const TiffEntry& e) { return e.tag == kTiffIccProfile; });
    for (const TiffEntry& e : page.entries) {
      // FreeImage reads a page's colour profile, then its EXIF directory,
      // which frees the profile libtiff held, then copies the profile from
      // the freed memory: a page with both keeps its EXIF directory from
      // FreeImage, and its profile whole.
      if (e.tag == kTiffExifIfd && holdsProfile) {
        Hide(e);
        continue;
      }
      if (e.tag == kTiffExifIfd && page.next != 0 && second != 0 && TooLarge(second)) Hide(e);
      if (e.tag == kTiffSubIfds && e.count > 0) {
        const std::optional<std::uint64_t> sub = TiffFirstValue(in_, layout_, e);
        if (sub && TooLarge(*sub)) Hide(e);
      }
      if (e.tag == kTiffPhotoshop && !PhotoshopTagSafe(e)) Hide(e);
    }
  }

  // Safe when no resource in it is to be hidden: a tag holding any is
  // hidden whole, so that FreeImage reads none of its resources.
  bool PhotoshopTagSafe(const TiffEntry& e) {
    if (++judgements_ > kMaxMetadataJudgements || e.count > kPhotoshopTagBytes ||
        e.count > photoshopBytesLeft_) {
      return false;
    }
    photoshopBytesLeft_ -= e.count;
    std::vector<std::uint8_t> data;
    if (e.count <= layout_.OffsetBytes()) {
      data.assign(e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(e.count));
    } else {
      base::ByteReader v = e.Value(layout_);
      CopyWindow(in_, layout_.Offset(v), static_cast<std::size_t>(e.count), data);
    }
    if (data.size() != e.count) return false;
    MemoryHeaderBytes resources(data.data(), data.size());
    return PhotoshopResourcesToHide(resources, 0, data.size(), judgements_).empty();
  }

  HeaderBytes& in_;
  const TiffLayout& layout_;
  std::vector<BytePatch> patches_;
  std::map<std::uint64_t, bool> judged_;
  int judgements_ = 0;
  TiffEntryBudget entries_{kTiffEntriesReadInAll};
  std::uint64_t photoshopBytesLeft_ = kPhotoshopTagBytesInAll;
};

}  // namespace

std::vector<BytePatch> TiffPatches(HeaderBytes& in) {
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return {};
  TiffGuard guard(in, start->layout);
  return guard.Walk(start->first);
}

}  // namespace LM
