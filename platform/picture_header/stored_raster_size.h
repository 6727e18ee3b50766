#pragma once
// The least bytes a file must hold for the raster its header declares, in
// the formats whose stored size follows from the header: a Sun raster, a
// DDS (uncompressed, or in blocks of 4 x 4 pixels), an SGI picture and a
// binary netpbm raster or PFM. Their readers allocate the whole picture and
// read what the file holds into it: a header of 10000 x 10000 with no
// pixels after it came out as half a gigabyte of black. Such a file is
// refused as damaged before anything is allocated for it.

#include <cstdint>
#include <optional>

namespace LM {

class HeaderBytes;

// The least length of a file of one of these formats (known by its
// signature) for its first picture: exact where the raster is stored as it
// is, a lower bound where it is run-length coded (a Sun raster's runs of at
// most 256 bytes in 3, an SGI picture's tables of where its rows lie). None
// for other formats and layouts whose size the header does not tell.
std::optional<std::uint64_t> LeastStoredFileBytes(HeaderBytes& in);

// False when the file is shorter than LeastStoredFileBytes.
bool StoredRasterLiesInFile(HeaderBytes& in);

}  // namespace LM
