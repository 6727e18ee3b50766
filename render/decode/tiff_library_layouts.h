#pragma once
// Which TIFF pages FreeImage's reader may be given in this process. On some
// layouts it writes or reads past its own buffers and aborts on an assertion
// (a few bits a sample with several samples a pixel or with the samples in
// planes, a palette page of several samples, separated inks of float
// samples): the whole viewer would end on a 500-byte file. Such pages are
// decoded where a fault ends only the helper process, and a file holding
// one is never turned through the library's writer.

#include "platform/picture_header/header_probes.h"

namespace LM {

// Whether FreeImage reads a page stored so without a fault.
bool LibraryReadsTiffPage(const TiffPageStorage& page);

}  // namespace LM
