#pragma once
// One thumbnail: the picture at `input`, scaled to fit `size` pixels a side
// (never enlarged, at least one pixel each way), written to `output` as PNG
// through a temporary file beside it and a rename. PNG and uncompressed BMP
// pictures larger than the preview, TIFF pages of two samples a pixel at
// any size and TIFF pages too large for Qt's reader to hold whole, are
// reduced as they are read (the whole picture is never held); of an icon file, the image nearest the size. Before a reader sees the bytes, the file is held to
// the budget its header sets (platform/picture_header): a file far larger
// than its declared pictures could be is refused. The declared size is
// checked before any pixel is decoded: more than 2^27 pixels is refused.
// Only a regular file is read.

#include <QByteArray>
#include <QString>

namespace LM {

enum class PeekResult {
  kWritten,
  kBadArguments,
  kUnreadable,  // not a picture Qt reads, or damaged
  kNotPreviewed,  // a picture (or a name) of a type no reader here takes
  kNotAFile,    // a FIFO, a device, a folder: refused before any read
  kTooLarge,    // the declared size is past the pixel budget
  kOverFileBudget,  // the file is far larger than its declared pictures could be
  kNoMemory,    // decoding it needs more memory than the thumbnailer may take
  kNoTime,      // its pace shows the decode would outlast the thumbnailer's time
  kWriteFailed,
};

// Why no preview was written, for the refusal's line on standard error.
const char* PeekResultText(PeekResult result);

inline constexpr long long kPeekPixelBudget = 1LL << 27;

// Whether a picture named with this extension (without the dot, any case)
// is one the thumbnailer reads: the image plug-ins installed here know it.
// The settings program claims only these types for the thumbnailer.
bool PeekReadsExtension(const QString& extension);

PeekResult MakeThumbnail(const QString& input, const QString& output, int size);
// The same for a file named by its own bytes, which need not be UTF-8.
PeekResult MakeThumbnailOfFile(const QByteArray& nativeInput, const QString& output, int size);
// argv as the file manager passes it: -s SIZE INPUT OUTPUT. The work runs on
// the one thread of Qt's shared pool, where Qt's image conversions and
// scaling run in line instead of starting threads of their own (each would
// reserve its stack in the bounded address space). Qt's messages are kept
// off standard error, which holds the refusal alone.
PeekResult RunPeek(int argc, char** argv);

}  // namespace LM
