/*
 * Carries each page's Photoshop resources from a TIFF into a rewritten one.
 * PhotoshopResourcesOfPages reads every page's Photoshop tag and keeps its blocks minus the
 * thumbnails, through PhotoshopResourcesWithoutThumbnails; AddPhotoshopTags then gives the page at
 * the same index a tag holding them, by appending the data and a copy of the page's directory and
 * relinking. The result vector is indexed by page, so the write must get the read's strings in
 * page order.
 */
#include "platform/picture_file/photoshop_tag_carry.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/picture_header/header_bytes.h"
#include "platform/picture_header/tiff_structure.h"
#include "platform/picture_file/photoshop_resources.h"

namespace LM {
namespace {

// The TIFF field type UNDEFINED, plain bytes with no set meaning, is the type given to the added
// tag.
constexpr std::uint16_t kTiffUndefined = 7;
// Classic TIFF stores offsets in 32 bits, so the appended directory must end at or below this.
constexpr std::uint64_t kMaxClassicOffset = 0xFFFFFFFFu;

}  // namespace

// Copies each block whole, from its signature to its padded end, unless it is an 8BIM thumbnail;
// blocks with another signature are kept. An empty input gives an empty string, not none.
std::optional<std::string> PhotoshopResourcesWithoutThumbnails(const std::string& resources) {
  std::string kept;
  base::ByteReader r(resources.data(), resources.size());
  while (!r.AtEnd()) {
    const std::size_t start = r.position();
    const bool photoshop = r.Peeks("8BIM", 4);
    r.Skip(4);
    const std::uint16_t id = r.U16BE();
    const std::uint8_t name = r.U8();
    // A name length of 0 skips one padding byte, and a length of 3 skips three: with the length
    // byte each makes an even count.
    r.Skip(PhotoshopNameBytes(name));
    const std::uint32_t size = r.U32BE();
    // A short read anywhere in the block's head, or a size running past the tag's end, means the
    // bytes are not whole blocks, and the whole tag is refused.
    if (!r.ok() || size > r.remaining()) return std::nullopt;
    // The last block's padding may be missing.
    r.Skip(std::min<std::uint64_t>(PhotoshopPadded(size), r.remaining()));
    if (photoshop && (id == kPhotoshopThumbnail || id == kPhotoshopThumbnailOld)) continue;
    kept.append(resources, start, r.position() - start);
  }
  return kept;
}

std::vector<std::string> PhotoshopResourcesOfPages(HeaderBytes& in, std::size_t pages) {
  std::vector<std::string> found;
  const std::optional<TiffStart> start = ReadTiffStart(in);
  if (!start) return found;
  const TiffLayout& layout = start->layout;
  TiffEntryBudget budget(kTiffEntriesReadInAll);
  std::set<std::uint64_t> seen;
  std::uint64_t bytesLeft = kPhotoshopTagBytesInAll;
  // The seen set stops a chain that loops back. One string is pushed per page read, so the result
  // is shorter than `pages` when the chain ends or a page breaks.
  for (std::uint64_t at = start->first; at != 0 && found.size() < pages && seen.insert(at).second;) {
    const std::optional<TiffIfd> page = ReadTiffIfd(in, layout, at, budget);
    if (!page) break;
    std::string carried;
    for (const TiffEntry& e : page->entries) {
      // Only a tag of one-byte values is taken. The allowance is spent before the read, so a tag
      // whose bytes run past the file still uses up its share.
      if (e.tag != kTiffPhotoshop || TiffTypeBytes(e.type) != 1 || e.count == 0 ||
          e.count > kPhotoshopTagBytes || e.count > bytesLeft) {
        continue;
      }
      bytesLeft -= e.count;
      std::string resources;
      if (e.count <= layout.OffsetBytes()) {
        resources.assign(e.value.begin(), e.value.begin() + static_cast<std::ptrdiff_t>(e.count));
      } else {
        base::ByteReader v = e.Value(layout);
        base::ByteReader data = in.At(layout.Offset(v), static_cast<std::size_t>(e.count));
        if (data.size() != e.count) continue;
        resources.assign(reinterpret_cast<const char*>(data.current()), data.size());
      }
      // With more than one Photoshop tag on a page, the last one read wins; resources that are not
      // whole blocks give an empty string, so nothing is carried for that page.
      carried = PhotoshopResourcesWithoutThumbnails(resources).value_or(std::string());
    }
    found.push_back(std::move(carried));
    at = page->next;
  }
  return found;
}

bool AddPhotoshopTags(HeaderBytes& in, const std::vector<std::string>& resources, const FileWrite& write) {
  const std::optional<TiffStart> start = ReadTiffStart(in);
  // Only classic files are handled: the entries written below are 12 bytes, with 4-byte counts and
  // offsets.
  if (!start || start->layout.bigTiff) return false;
  const TiffLayout& layout = start->layout;
  TiffEntryBudget budget(kTiffEntriesReadInAll);
  std::uint64_t end = in.Size();
  // Where the link to the page in hand is stored: the header's, then the
  // previous page's (its copy's, once it has one).
  std::uint64_t linkAt = 4;
  std::uint64_t at = start->first;
  for (const std::string& carried : resources) {
    // The pages ran out before the resources did. Empty leftovers are fine, but one holding
    // resources has no page to go to.
    if (at == 0) {
      if (carried.empty()) continue;
      return false;
    }
    const std::optional<TiffIfd> page = ReadTiffIfd(in, layout, at, budget);
    if (!page) return false;
    const bool tagged = std::any_of(page->entries.begin(), page->entries.end(),
                                    [](const TiffEntry& e) { return e.tag == kTiffPhotoshop; });
    // An existing tag is left as it is; the link to follow moves to this page's own next-page
    // field.
    if (carried.empty() || tagged) {
      linkAt = page->nextAt;
      at = page->next;
      continue;
    }
    // Both offsets are rounded up to even, since TIFF wants word-aligned values: an end of 1001
    // gives dataAt 1002, and 37 bytes of resources then give copyAt 1040.
    const std::uint64_t dataAt = PhotoshopPadded(end);
    const std::uint64_t copyAt = PhotoshopPadded(dataAt + carried.size());
    const std::uint64_t entries = page->entries.size() + 1;
    // The copy holds a 2-byte count, 12 bytes per entry and a 4-byte next link; with 10 entries
    // that is 126 bytes, which must still end within 32-bit offsets.
    if (entries > kMaxTiffDirectoryEntries ||
        copyAt + 2 + 12 * entries + 4 > kMaxClassicOffset) {
      return false;
    }
    // The page's entries as stored, with the new one in tag order.
    std::vector<std::pair<std::uint16_t, std::string>> stored;
    for (const TiffEntry& e : page->entries) {
      // Entries are copied raw, so inline values and offsets to the old data stay as they were and
      // still point at bytes that do not move.
      base::ByteReader raw = in.At(e.at, 12);
      if (raw.size() != 12) return false;
      stored.emplace_back(e.tag, std::string(reinterpret_cast<const char*>(raw.current()), 12));
    }
    stored.emplace_back(kTiffPhotoshop, layout.Bytes(kTiffPhotoshop, 2) + layout.Bytes(kTiffUndefined, 2) +
                                            layout.Bytes(carried.size(), 4) + layout.Bytes(dataAt, 4));
    // The sort is stable, so entries sharing a tag keep their stored order; the new entry lands
    // among them by tag number.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string copy = layout.Bytes(entries, 2);
    for (const auto& entry : stored) copy += entry.second;
    // The copy keeps the old page's next link, so the chain beyond it goes on through the old
    // pages until each is relinked in turn.
    copy += layout.Bytes(page->next, 4);
    // Zero bytes pad from the old end up to dataAt, and from the resources' end up to copyAt.
    std::string appended(static_cast<std::size_t>(dataAt - end), '\0');
    appended += carried;
    appended.append(static_cast<std::size_t>(copyAt - dataAt - carried.size()), '\0');
    appended += copy;
    // The page is reached through its copy only once all of it is written.
    if (!write(end, appended) || !write(linkAt, layout.Bytes(copyAt, 4))) return false;
    end += appended.size();
    // The next page's link now lives in the copy's next field: 1040 + 2 + 12 × 10 = 1162 in the
    // example above.
    linkAt = copyAt + 2 + 12 * entries;
    at = page->next;
  }
  return true;
}

}  // namespace LM
