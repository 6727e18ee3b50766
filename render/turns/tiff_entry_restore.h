#pragma once
// libtiff writes some tags otherwise than the file stored them: a text tag
// of several strings as its first, IPTC data as UNDEFINED where it was
// BYTE, a rational as its float rounds it, one BitsPerSample as one a
// sample, a stand-in for a tag it would not read in the type the file
// stored. Once the turned TIFF is written, each tag it copied from the
// original is given back its type, count and bytes as the original had
// them (bytes that no longer fit where libtiff put its own go to the
// file's end): in every page, its sub-pictures and its EXIF, GPS and
// interoperability directories.

#include <cstdint>
#include <set>

namespace LM {

// Walks the original (`originalFd`) and the written file (`writtenFd`, open
// for reading and writing) side by side; `changedTags` are the tags of a page
// the turn changes, left as written; `rewrittenTags` are tags whose value
// the turn may write shorter or longer on purpose, left as written when
// their length differs. False on a failed read or write of the written
// file.
bool RestoreStoredEntries(int originalFd, int writtenFd, const std::set<std::uint16_t>& changedTags,
                          const std::set<std::uint16_t>& rewrittenTags);

}  // namespace LM
