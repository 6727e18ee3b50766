#pragma once
// A TIFF saved by Photoshop keeps its document's resources (resolution,
// captions, guides, print settings, a thumbnail) in one tag of each page.
// FreeImage's TIFF writer drops that tag, and its reader is never given the
// thumbnail (see metadata_guard.h): a turn written back carries the tag over
// itself, less the thumbnail, which the turn has made stale anyway.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace LM {

class HeaderBytes;

// One tag's resources with the thumbnail blocks taken out; none when they
// are not whole blocks: a four-byte signature, an id, a name padded to an
// even length, a size and data padded alike, each inside the tag.
std::optional<std::string> PhotoshopResourcesWithoutThumbnails(const std::string& resources);

// Each page's Photoshop resources (up to `pages` pages), less the thumbnail
// blocks; empty for a page without any, or whose resources are not whole
// blocks inside their tag (those are left behind: nothing trusts them).
std::vector<std::string> PhotoshopResourcesOfPages(HeaderBytes& in, std::size_t pages);

// Writes `bytes` at `offset` of the file, past its end or over it.
using FileWrite = std::function<bool(std::uint64_t offset, const std::string& bytes)>;

// Gives each page i of a classic TIFF (as FreeImage writes it, read through
// `in`) a Photoshop tag holding resources[i], where that is not empty: the
// resources and a copy of the page's directory with the tag are appended,
// and the page's link is pointed at the copy, so no byte already written
// moves. True when every such page has its tag; false on a failed write or
// a file not laid out as expected (links already changed stay valid).
bool AddPhotoshopTags(HeaderBytes& in, const std::vector<std::string>& resources, const FileWrite& write);

}  // namespace LM
