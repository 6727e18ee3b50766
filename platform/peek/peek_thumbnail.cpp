#include "platform/peek/peek_thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "platform/peek/bmp_reduced_read.h"
#include "platform/peek/exif_upright.h"
#include "platform/peek/gif_first_image.h"
#include "platform/peek/icon_read.h"
#include "platform/peek/peek_bounds.h"
#include "platform/peek/peek_fit.h"
#include "platform/peek/plain_pbm_read.h"
#include "platform/peek/png_reduced_read.h"
#include "platform/peek/tiff_reduced_read.h"
#include "platform/peek/tiff_two_sample_read.h"
#include "platform/peek/xbm_x10_read.h"
#include "platform/picture_header/byte_reader.h"
#include "platform/picture_header/exif_orientation_tag.h"
#include "platform/picture_header/file_budget.h"
#include "platform/picture_header/jpeg_scan_count.h"
#include "platform/picture_header/png_chunk_lengths.h"
#include "platform/picture_header/stored_raster_size.h"

namespace LM {

bool PeekReadsExtension(const QString& extension) {
  if (extension.isEmpty()) return false;
  // Qt's TGA reader takes only files with the 2.0 footer, which common
  // writers leave out: a claim would leave most TGA files without preview.
  if (extension.compare(u"tga", Qt::CaseInsensitive) == 0) return false;
  return QImageReader::supportedImageFormats().contains(extension.toLower().toLatin1());
}

namespace {

// An MNG states its frame size in MHDR, which Qt's reader tells only after
// decoding: width and height follow the signature and the chunk's head.
QSize MngFrameSize(QIODevice* device) {
  const QByteArray head = device->peek(24);
  if (head.size() < 24 || !head.startsWith("\x8aMNG\r\n\x1a\n") || head.mid(12, 4) != "MHDR") return {};
  base::ByteReader size(head.constData() + 16, 8);
  const std::uint32_t width = size.U32BE(), height = size.U32BE();
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff) return {};
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

// A header is judged before any reader sees it, by our own probe, which
// reads every spelling of the text headers (a comment touching the
// signature, numbers padded with zeros or past 32 bits) that a reader may
// take otherwise: a picture past the pixel budget is refused as such. A
// valid header followed by gigabytes of nothing would keep a reader busy
// for seconds and take the file into memory: held to its header's budget.
// The refusal, none when it is within.
std::optional<PeekResult> RefusedByHeader(int fd, std::uint64_t size, const QString& suffix) {
  DescriptorHeaderBytes in(fd, size);
  HeaderFormat format = SniffHeaderFormat(in);
  if (format == HeaderFormat::kUnknown && suffix.compare(u"tga", Qt::CaseInsensitive) == 0) {
    format = HeaderFormat::kTga;
  }
  // A chunk claiming more than the file holds: libpng would allocate it.
  if (format == HeaderFormat::kPng && !PngChunksLieInFile(in)) return PeekResult::kUnreadable;
  // More scans than any encoder writes: each is a pass over the picture.
  if (format == HeaderFormat::kJpeg && !JpegScansWithinBound(in)) return PeekResult::kUnreadable;
  // A raster its file does not hold (a Sun raster, DDS, SGI or netpbm
  // header of 10000 x 10000 and no pixels): read, it would be a black
  // picture of its whole size.
  if (!StoredRasterLiesInFile(in)) return PeekResult::kUnreadable;
  const std::optional<DeclaredExtent> declared = ProbeDeclaredPictures(format, in, false);
  if (declared && declared->largestFrame > static_cast<std::uint64_t>(kPeekPixelBudget)) {
    return PeekResult::kTooLarge;
  }
  if (size <= kFileSlackBytes) return std::nullopt;
  const std::optional<std::uint64_t> budget = HeaderFileBudget(format, in);
  if (!budget) return PeekResult::kUnreadable;
  if (size <= *budget) return std::nullopt;
  return PeekResult::kOverFileBudget;
}

// Qt says so when a picture's memory could not be had; the refusal then
// names that rather than a damaged file.
std::atomic<bool> g_qtOutOfMemory{false};

void KeepQtMessagesOffTheTerminal(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.contains(u"out of memory", Qt::CaseInsensitive)) g_qtOutOfMemory = true;
}

// libtiff's errors while Qt's reader reads a TIFF: a strip or tile it could
// not read, which Qt's reader shows black all the same. Counted, never
// written: standard error holds the refusal alone.
std::atomic<int> g_tiffErrors{0};

void CountTiffErrorQuietly(const char*, const char*, va_list) { ++g_tiffErrors; }

// Thread stacks of the pool: its one thread decodes, and the address space
// is bounded.
constexpr uint kPeekThreadStackBytes = 1u << 20;

// What a read may take of the time left: the preview must still be
// written after it.
constexpr long kWriteMilliseconds = 150;
std::optional<long> TimeForRows() {
  const std::optional<long> left = PeekMillisecondsLeft();
  if (!left) return std::nullopt;
  return *left > kWriteMilliseconds ? *left - kWriteMilliseconds : 0;
}

// A TIFF page Qt's reader would hold whole in more than this: its decode,
// a converted copy and the scaled one would not fit the address space.
constexpr std::uint64_t kQtWholeTiffBytes = std::uint64_t{64} << 20;

// PNG and BMP pictures larger than their preview, reduced as they are read
// (a 16- or 32-bit BMP at every size); a TIFF page of two samples a pixel at every
// size, and any other large TIFF page libtiff reads as RGBA.
// None when the file is none of those or the reader leaves it to Qt's readers.
std::optional<PeekResult> ReduceWhileReading(int fd, int size, QImage* picture) {
  const QSize png = PngDeclaredSize(fd);
  const QSize tiff = png.isValid() ? QSize() : TiffTwoSampleSize(fd);
  const QSize bigTiff = png.isValid() || tiff.isValid() ? QSize() : TiffReducedSize(fd, kQtWholeTiffBytes);
  const QSize declared = png.isValid()       ? png
                         : tiff.isValid()    ? tiff
                         : bigTiff.isValid() ? bigTiff
                                             : BmpDeclaredSize(fd);
  if (!declared.isValid()) return std::nullopt;
  if (static_cast<long long>(declared.width()) * declared.height() > kPeekPixelBudget)
    return PeekResult::kTooLarge;
  const QSize preview = FitWithin(declared, size);
  if (preview == declared && !tiff.isValid() && (png.isValid() || !BmpReadHereAtEverySize(fd))) return std::nullopt;
  ReducedReadOutcome outcome = ReducedReadOutcome::kNotThisFormat;
  if (png.isValid()) {
    outcome = ReadPngReduced(fd, preview, picture, TimeForRows());
  } else if (tiff.isValid()) {
    outcome = ReadTiffTwoSample(fd, preview, picture, TimeForRows());
  } else if (bigTiff.isValid()) {
    outcome = ReadTiffReduced(fd, preview, picture, TimeForRows());
  } else {
    outcome = ReadBmpReduced(fd, preview, picture);
  }
  switch (outcome) {
    case ReducedReadOutcome::kRead: return PeekResult::kWritten;
    case ReducedReadOutcome::kNotThisFormat: return std::nullopt;
    case ReducedReadOutcome::kDamaged: return PeekResult::kUnreadable;
    case ReducedReadOutcome::kNoMemory: return PeekResult::kNoMemory;
    case ReducedReadOutcome::kNoTime: return PeekResult::kNoTime;
  }
  return std::nullopt;
}

// Qt's PNG reader leaves libpng's own error handler in place, which writes
// its complaint about a damaged file ("libpng error: Read Error") straight
// to standard error. While a reader of Qt's runs, standard error goes
// nowhere: it holds the refusal alone. The work runs on the one thread of
// the pool while the main thread waits, so nothing else writes meanwhile.
class StandardErrorSilenced {
 public:
  StandardErrorSilenced() : saved_(::dup(STDERR_FILENO)) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) ::dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) ::close(nowhere);
  }
  ~StandardErrorSilenced() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_;
};

// Any other picture, through Qt's readers. The descriptor is theirs.
// `contentKnown`: the bytes begin as a picture type's signature says. A
// JPEG's EXIF orientation is left to the caller, which reads it by the rule
// every road reads it by; Qt's reader stands other pictures upright.
PeekResult ReadThroughQt(int fd, const QString& input, bool contentKnown, int size, bool jpeg, QImage* picture) {
  QFile file_in;
  if (!file_in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return PeekResult::kUnreadable;
  }
  // The name's suffix chooses the reader first, as for a named file.
  // Read before Qt's reader takes the descriptor's offset over.
  std::optional<GifFirstImagePlace> gifPlace;
  {
    DescriptorHeaderBytes bytes(fd, static_cast<std::uint64_t>(std::max<qint64>(file_in.size(), 0)));
    gifPlace = ReadGifFirstImagePlace(bytes);
  }
  const StandardErrorSilenced quiet;
  const QString suffix = QFileInfo(input).suffix();
  QByteArray format = suffix.toLower().toLatin1();
  if ((format == "ico" || format == "cur") && contentKnown) {
    // Real favicons are PNG files named .ico, and Qt's icon reader takes
    // any file so named: when it cannot read the bytes, the content
    // chooses. Other readers are kept to the name, as they read variants
    // the content's guess would hand elsewhere.
    QImageReader byName(&file_in, format);
    if (!byName.canRead()) format.clear();
  }
  QImageReader reader(&file_in, format);
  reader.setAutoTransform(!jpeg);
  // Qt's own allocation limit would also refuse, but only after reading
  // the header twice; the budget is ours to state.
  QImageReader::setAllocationLimit(0);
  QSize declared = reader.size();
  // Qt's BMP reader states the height of a picture stored top row first as
  // stored, negative; it reads the picture upright all the same.
  if (declared.width() > 0 && declared.height() < 0) declared.setHeight(-declared.height());
  if (!declared.isValid()) declared = MngFrameSize(&file_in);
  if (!declared.isValid()) {
    // No reader here takes the file: a picture whose type is known by its
    // signature (a PFM, a PSD), or a file named as a type not previewed,
    // is not damaged for that; one named as a previewed type but holding
    // nothing any reader knows is.
    const bool noReader = reader.error() == QImageReader::UnsupportedFormatError;
    if (noReader && (contentKnown || !PeekReadsExtension(suffix))) return PeekResult::kNotPreviewed;
    return PeekResult::kUnreadable;
  }
  if (static_cast<long long>(declared.width()) * declared.height() > kPeekPixelBudget)
    return PeekResult::kTooLarge;
  const QSize preview = FitWithin(declared, size);
  if (preview != declared && reader.supportsOption(QImageIOHandler::ScaledSize))
    reader.setScaledSize(preview);
  g_qtOutOfMemory = false;
  const int tiffErrors = g_tiffErrors;
  *picture = reader.read();
  if (g_tiffErrors != tiffErrors) return PeekResult::kUnreadable;
  if (gifPlace && !picture->isNull()) {
    *picture = ClearPastFirstGifImage(std::move(*picture), *gifPlace);
    if (picture->isNull()) return PeekResult::kNoMemory;
  }
  if (picture->width() > size || picture->height() > size) {
    // Qt scales a picture of palette entries by picking entries, one bit a
    // pixel by dithering to its two colours, and averages a wide picture's
    // colours without weighing them by their opacity: reduced from 8-bit
    // premultiplied pixels, each preview pixel is the mean of what it
    // stands for.
    *picture = picture->convertToFormat(picture->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                   : QImage::Format_RGB32);
    *picture = picture->scaled(FitWithin(picture->size(), size), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
  }
  if (picture->isNull()) return g_qtOutOfMemory ? PeekResult::kNoMemory : PeekResult::kUnreadable;
  return PeekResult::kWritten;
}

}  // namespace

const char* PeekResultText(PeekResult result) {
  switch (result) {
    case PeekResult::kWritten: return "preview written";
    case PeekResult::kBadArguments: return "usage: Lumopeek -s SIZE INPUT OUTPUT";
    case PeekResult::kUnreadable: return "not a picture that can be read, or damaged";
    case PeekResult::kNotPreviewed: return "a type of picture that is not previewed";
    case PeekResult::kNotAFile: return "not a regular file";
    case PeekResult::kTooLarge: return "the picture is larger than the pixel budget";
    case PeekResult::kOverFileBudget:
      return "the file is far larger than the pictures its header declares could be";
    case PeekResult::kNoMemory:
      return "the picture needs more memory to decode than a preview may take";
    case PeekResult::kNoTime:
      return "the picture is too large to decode within the time a preview may take";
    case PeekResult::kWriteFailed: return "the preview could not be written";
  }
  return "";
}

namespace {

// A grey preview is written with 8 bits, as thumbnail readers take it: a
// 16-bit grey one read as 8-bit grey clips to near white. Deeper colour
// previews stay as Qt's reader left them; their PNG carries its depth in a
// colour type every reader widens or narrows alike.
QImage EightBitGrey(QImage picture) {
  return picture.format() == QImage::Format_Grayscale16 ? picture.convertToFormat(QImage::Format_Grayscale8) : picture;
}

// The input's descriptor, closed on every way out until Qt's reader takes
// it over.
struct PeekDescriptor {
  int fd;
  explicit PeekDescriptor(int opened) : fd(opened) {}
  PeekDescriptor(const PeekDescriptor&) = delete;
  PeekDescriptor& operator=(const PeekDescriptor&) = delete;
  ~PeekDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    const int taken = fd;
    fd = -1;
    return taken;
  }
};

PeekResult MakeThumbnailUnguarded(const QByteArray& native, const QString& output, int size) {
  if (size <= 0 || native.isEmpty() || output.isEmpty()) return PeekResult::kBadArguments;
  // Only its suffix is read as text: the name is opened by its own bytes.
  const QString input = QFile::decodeName(native);
  // Only a regular file: a FIFO or a device named like a picture would
  // block or never end. Opened without waiting, then looked at.
  PeekDescriptor source(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = source.fd;
  if (fd < 0) return PeekResult::kUnreadable;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return PeekResult::kNotAFile;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (const auto refused = RefusedByHeader(fd, static_cast<std::uint64_t>(info.st_size),
                                           QFileInfo(input).suffix())) {
    return *refused;
  }
  // Read before a reader takes the descriptor: neither ours nor Qt's
  // applies a PNG's or WebP's EXIF orientation, and a JPEG's is read by the
  // viewer's rule, not Qt's.
  DescriptorHeaderBytes header(fd, static_cast<std::uint64_t>(info.st_size));
  const int orientation = PictureExifOrientation(header);
  const bool jpeg = header.At(0, 2).Peeks("\xFF\xD8", 2);
  const bool contentKnown = SniffHeaderFormat(header) != HeaderFormat::kUnknown;
  QImage picture;
  PeekResult read = PeekResult::kUnreadable;
  if (const std::optional<PeekResult> icon =
          ReadIconPreview(fd, static_cast<std::uint64_t>(info.st_size), size, &picture)) {
    read = *icon;
  } else if (const std::optional<PeekResult> reduced = ReduceWhileReading(fd, size, &picture)) {
    read = *reduced;
  } else if (const std::optional<PeekResult> x10 = ReadX10Bitmap(fd, size, &picture)) {
    read = *x10;
  } else if (const std::optional<PeekResult> plain = ReadPlainPbm(fd, size, &picture)) {
    read = *plain;
  } else {
    read = ReadThroughQt(source.Release(), input, contentKnown, size, jpeg, &picture);
  }
  if (read != PeekResult::kWritten) return read;
  if (picture.isNull()) return PeekResult::kUnreadable;
  picture = EightBitGrey(UprightByExifTag(picture, orientation));
  if (picture.isNull()) return PeekResult::kNoMemory;
  // The preview is made: its write is not cut short half way.
  DisarmPeekTimer();

  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) return PeekResult::kWriteFailed;
  if (!picture.save(&file, "PNG") || !file.commit()) return PeekResult::kWriteFailed;
  return PeekResult::kWritten;
}

}  // namespace

PeekResult MakeThumbnail(const QString& input, const QString& output, int size) {
  return MakeThumbnailOfFile(QFile::encodeName(input), output, size);
}

PeekResult MakeThumbnailOfFile(const QByteArray& nativeInput, const QString& output, int size) {
  // Any step may run out of the bounded address space, a header walk or
  // the write as much as a decoder; on the pool's thread an exception let
  // through would end the program by a terminate, not by a refusal.
  try {
    return MakeThumbnailUnguarded(nativeInput, output, size);
  } catch (const std::bad_alloc&) {
    return PeekResult::kNoMemory;
  } catch (...) {
    return PeekResult::kUnreadable;
  }
}

namespace {

// The local file a "file://" URI names (its escapes taken back to the
// bytes they stand for, a "localhost" authority passed over), else the
// argument's own bytes.
QByteArray InputPathBytes(const char* argument) {
  QByteArray given(argument);
  if (!given.startsWith("file://")) return given;
  QByteArray rest = given.mid(7);
  if (rest.startsWith("localhost/")) rest = rest.mid(9);
  if (!rest.startsWith('/')) return given;
  return QByteArray::fromPercentEncoding(rest);
}

}  // namespace

PeekResult RunPeek(int argc, char** argv) {
  if (argc != 5 || QString::fromLocal8Bit(argv[1]) != u"-s") return PeekResult::kBadArguments;
  bool ok = false;
  const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
  if (!ok) return PeekResult::kBadArguments;
  // The file manager may pass the input as a URI (%u) or a path (%i). A
  // name is bytes, not always UTF-8 text: it is kept as given (or as its
  // URI's escapes spell it) and opened by those bytes.
  const QByteArray input = InputPathBytes(argv[3]);
  const QString output = QFile::decodeName(argv[4]);
  qInstallMessageHandler(KeepQtMessagesOffTheTerminal);
  // Qt's TIFF reader leaves libtiff's own handlers in place, which write
  // its complaints about a damaged file to standard error.
  TIFFSetErrorHandler(CountTiffErrorQuietly);
  TIFFSetWarningHandler(nullptr);
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setStackSize(kPeekThreadStackBytes);
  pool->setMaxThreadCount(1);
  PeekResult result = PeekResult::kUnreadable;
  pool->start([&] { result = MakeThumbnailOfFile(input, output, size); });
  pool->waitForDone();
  return result;
}

}  // namespace LM
