#pragma once
// libtiff writes some tags otherwise than the file stored them: a text tag
// of several strings as its first, IPTC data as UNDEFINED where it was
// BYTE, a rational as its float rounds it, one BitsPerSample as one a
// sample. Once the turned TIFF is written, each tag it copied from the
// original whose stored bytes fit in the entry, or take the room libtiff
// gave its own, is given back its type, count and bytes as the original
// had them:
// in every page, its sub-pictures and its EXIF, GPS and interoperability
// directories.

#include <cstdint>
#include <set>

namespace LM {

// Walks the original (`originalFd`) and the written file (`writtenFd`, open
// for reading and writing) side by side; `changedTags` are the tags of a page
// the turn changes, left as written. False on a failed read or write
// of the written file.
bool RestoreStoredEntries(int originalFd, int writtenFd, const std::set<std::uint16_t>& changedTags);

}  // namespace LM
