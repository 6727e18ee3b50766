#pragma once
// Writing a turned picture back to its file without loss and without losing
// a page. Whether a file can take the turn is decided when the user turns it
// (so the view can say why it cannot); the writing itself comes when the
// view commits the turn, and is made only onto the file that was turned.
//
// JPEG files are turned block by block (see jpeg_lossless_rotate.h); PNG
// and uncompressed BMP files, and every entry of an icon or a cursor, turn
// their stored pixels (file_byte_turn.h). A TIFF's directories (pages and
// reduced levels) are turned with libtiff, each keeping every tag and its
// samples as stored (tiff_turn_write.h); every page of the other TIFFs is
// turned. Other formats
// FreeImage writes are decoded again, turned and saved in the file's own
// form: its bit depth, colour model, compression and colour profile (a
// lossy WebP is coded again with loss, as lossless coding would change its
// kind and size); a TIFF keeps its Photoshop resources, less the thumbnail
// the turn made stale. GIF files, animated PNG and WebP files, pictures whose
// form the encoder cannot keep (a grey TIFF with alpha or CMYK pages among
// RGB ones, where libtiff cannot write the file) and formats that only save
// with loss are turned in the view only.

#include <FreeImage.h>

#include <string>

#include "render/shared/image_failure.h"
#include "render/turns/pending_turn.h"

namespace LM {

enum class RotationWriter {
  kNone,            // the turn stays in the view
  kJpegBlocks,      // lossless JPEG transform of the file's bytes
  kFreeImagePages,  // every page decoded, turned and saved losslessly
  kTiffDirectories, // every directory's stored samples turned, every tag kept
  kStoredBytes,     // a BMP's, PNG's, icon's, netpbm or Targa picture's stored pixels turned in their own form
  kOtherDecoder,    // FreeImage does not know the content: the fallback decoder writes
};

struct RotationTarget {
  ImageFailure failure = ImageFailure::kNone;  // why the file cannot take the turn
  RotationWriter writer = RotationWriter::kNone;
  FREE_IMAGE_FORMAT format = FIF_UNKNOWN;  // from the content, never the name
  int pages = 1;                           // every page or frame, over any display cap
};

// How a turn of the picture in `path` can reach the file.
RotationTarget CheckRotationTarget(const std::wstring& path);

// Writes a committed turn: the file must still be the one the ledger knows
// (else kFileChanged, nothing written); it is turned as CheckRotationTarget
// says at this moment, or through the turn's own writer. A whole number of
// full turns writes nothing. The file is replaced in one rename, or left as
// it was on any failure; the ledger then knows the written file. Logs what
// it wrote (path, format, turn) or why not. Never throws. When another
// program's file took the picture's place and could not be put back, the
// turned picture stays and `otherFileKeptAs` names where the other file is.
// `broughtBack` receives the files that may be the user's, which the write's
// tidying of the folder brought back from an interrupted save.
ImageFailure CommitTurn(const PendingTurn& turn, std::string* otherFileKeptAs = nullptr,
                        std::vector<std::string>* broughtBack = nullptr);

// Writes one log line saying why a turn of path stays in the view.
void LogRotationNotWritten(const std::wstring& path, ImageFailure failure);

}  // namespace LM
