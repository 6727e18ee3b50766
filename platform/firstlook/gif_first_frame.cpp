/*
 * Decodes the first image of a GIF into an opaque Picture, either from a regular file or from a
 * buffer in memory. Both entry points wrap their source in a GifInput, which giflib reads through
 * ReadThroughInput; the input keeps the first six bytes so that a failure can be classed as
 * unreadable, not a GIF, or damaged. Decode checks the logical screen's size against the limits
 * before allocating anything. It then walks the records up to the first image descriptor, taking
 * the transparent index from Graphics Control Extensions on the way. It refuses a frame that does
 * not cover the screen exactly, and maps each row of indices through the palette, placing
 * interlaced rows in their four-pass order.
 */
#include "platform/firstlook/gif_first_frame.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace LM::firstlook {

namespace {

// Where giflib's reads come from. The first six bytes are kept as they pass,
// because giflib itself compares only "GIF" and lets any version through.
class GifInput {
 public:
  virtual ~GifInput() = default;

  // Whatever Fill returns is passed on unchanged. Bytes are copied into signature_ only until six
  // have been seen, so later reads never change it. A request for zero or fewer bytes never
  // reaches Fill.
  int Read(GifByteType* into, int wanted) {
    if (wanted <= 0) return 0;
    const std::size_t got = Fill(into, static_cast<std::size_t>(wanted));
    for (std::size_t i = 0; i < got && consumed_ < signature_.size(); ++i)
      signature_[consumed_++] = into[i];
    return static_cast<int>(got);
  }

  // Stays false until six bytes have passed, so a three-byte input of "GIF" is not taken for a
  // GIF.
  bool SignatureIsGif() const {
    return consumed_ == signature_.size() && (std::memcmp(signature_.data(), "GIF87a", 6) == 0 ||
                                              std::memcmp(signature_.data(), "GIF89a", 6) == 0);
  }
  bool failed() const { return failed_; }

 protected:
  // Up to `size` bytes; fewer only at the end of the input or on a failure,
  // which sets failed_.
  virtual std::size_t Fill(GifByteType* into, std::size_t size) = 0;
  // Only a subclass sets this; MemoryInput never does, so decoding from memory never yields
  // kUnreadable.
  bool failed_ = false;

 private:
  std::array<GifByteType, 6> signature_{};
  std::size_t consumed_ = 0;
};

class MemoryInput final : public GifInput {
 public:
  // A null pointer counts as an empty input, so Fill never copies from it.
  MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), left_(data ? size : 0) {}

 private:
  std::size_t Fill(GifByteType* into, std::size_t size) override {
    const std::size_t count = std::min(size, left_);
    if (count > 0) std::memcpy(into, data_, count);
    data_ += count;
    left_ -= count;
    return count;
  }

  const std::uint8_t* data_;
  std::size_t left_;
};

// giflib asks for a byte or a sub-block at a time; a buffer keeps that from
// becoming a system call each.
class FileInput final : public GifInput {
 public:
  explicit FileInput(int fd) : fd_(fd) {}
  ~FileInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

 private:
  // A short read() does not end the request: the loop refills until `size` bytes are copied or
  // Refill reports the end or an error.
  std::size_t Fill(GifByteType* into, std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      if (next_ == end_ && !Refill()) break;
      const std::size_t count = std::min(size - done, end_ - next_);
      std::memcpy(into + done, buffer_.data() + next_, count);
      next_ += count;
      done += count;
    }
    return done;
  }

  // at_end_ and failed_ latch: once the end or an error is seen, no further read() is made. Only
  // EINTR is retried.
  bool Refill() {
    if (at_end_ || failed_) return false;
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got > 0) {
        next_ = 0;
        end_ = static_cast<std::size_t>(got);
        return true;
      }
      if (got == 0) {
        at_end_ = true;
        return false;
      }
      if (errno != EINTR) {
        failed_ = true;
        return false;
      }
    }
  }

  int fd_;
  // The unread part of the buffer is [next_, end_).
  std::array<GifByteType, 64 * 1024> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

// The input callback giflib calls; UserData is the GifInput handed to DGifOpen.
int ReadThroughInput(GifFileType* gif, GifByteType* into, int wanted) {
  return static_cast<GifInput*>(gif->UserData)->Read(into, wanted);
}

// Runs on every return from Decode; the close error is discarded.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Interlaced rows arrive in four passes.
constexpr int kPassStart[] = {0, 4, 2, 1};
// For a height of 10 this gives rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9, which
// is the order in which giflib hands out interlaced lines.
constexpr int kPassStep[] = {8, 8, 4, 2};

// The order matters: a read error comes first, then a bad signature; only otherwise did giflib
// reject the bytes themselves.
GifFrameFailure ReadFailure(const GifInput& input) {
  if (input.failed()) return GifFrameFailure::kUnreadable;
  if (!input.SignatureIsGif()) return GifFrameFailure::kNotGif;
  return GifFrameFailure::kDamaged;
}

// Skips the extension's remaining sub-blocks; a Graphics Control Extension
// also gives the transparent index.
bool ReadExtension(GifFileType* gif, int& transparent) {
  int code = 0;
  GifByteType* block = nullptr;
  // For each sub-block, block[0] is its length and the data follows it. A null block means the
  // extension has ended.
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  if (code == GRAPHICS_EXT_FUNC_CODE && block) {
    GraphicsControlBlock control{};
    if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_ERROR) return false;
    transparent = control.TransparentColor;
  }
  // Every remaining sub-block must be consumed, or the next record type would be read from inside
  // this extension.
  while (block) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

GifFrameResult Decode(GifInput& input) {
  GifFrameResult result;
  int error = 0;
  const GifHandle gif(DGifOpen(&input, ReadThroughInput, &error));
  // Checked before the handle, because giflib opens "GIF" with any version; a header of "GIF88a"
  // opens but is reported here as kNotGif.
  if (!input.SignatureIsGif() && !input.failed()) {
    result.failure = GifFrameFailure::kNotGif;
    return result;
  }
  if (!gif) {
    result.failure = ReadFailure(input);
    return result;
  }

  const int width = gif->SWidth;
  const int height = gif->SHeight;
  if (width <= 0 || height <= 0) {
    result.failure = GifFrameFailure::kDamaged;
    return result;
  }
  // The product is taken in 64 bits so it cannot overflow. For example, 16384 by 1024 is exactly
  // 4096 * 4096 and passes, while 16384 by 1025 is too large.
  if (width > kGifFrameMaxSide || height > kGifFrameMaxSide ||
      std::int64_t{width} * height > kGifFrameMaxPixels) {
    result.failure = GifFrameFailure::kTooLarge;
    return result;
  }

  // A Graphics Control Extension that comes later overwrites the index from an earlier one, so the
  // last one before the image wins.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) {
      result.failure = ReadFailure(input);
      return result;
    }
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record != EXTENSION_RECORD_TYPE || !ReadExtension(gif.get(), transparent)) {
      // The trailer before any image is as damaged as an unknown record.
      result.failure = ReadFailure(input);
      return result;
    }
  }
  if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
    result.failure = ReadFailure(input);
    return result;
  }

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0) {
    result.failure = GifFrameFailure::kDamaged;
    return result;
  }
  // Any offset, or any size different from the logical screen, is refused instead of being
  // composited.
  if (frame.Left != 0 || frame.Top != 0 || frame.Width != width || frame.Height != height) {
    result.failure = GifFrameFailure::kPartial;
    return result;
  }
  // A local colour map takes precedence over the global one.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map || !map->Colors || map->ColorCount <= 0) {
    result.failure = GifFrameFailure::kDamaged;
    return result;
  }
  // Palette entries past `colours` stay zero, but read_row refuses any index that would reach
  // them.
  const int colours = std::min(map->ColorCount, 256);
  std::array<std::uint32_t, 256> palette{};
  for (int i = 0; i < colours; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[static_cast<std::size_t>(i)] =
        (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | std::uint32_t{c.Blue};
  }

  Picture picture;
  picture.width = width;
  picture.height = height;
  // This is bounded by kGifFrameMaxPixels through the header check above.
  picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));

  // Returns kNone or the reason to stop, at the first bad index. When no transparent index was
  // given, NO_TRANSPARENT_COLOR matches no index from 0 to 255.
  const auto read_row = [&](int y) {
    if (DGifGetLine(gif.get(), line.data(), width) == GIF_ERROR) return ReadFailure(input);
    std::uint32_t* out =
        picture.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const int index = line[static_cast<std::size_t>(x)];
      if (index >= colours) return GifFrameFailure::kDamaged;
      if (index == transparent) return GifFrameFailure::kTransparent;
      out[x] = palette[static_cast<std::size_t>(index)];
    }
    return GifFrameFailure::kNone;
  };
  if (frame.Interlace) {
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = kPassStart[pass]; y < height; y += kPassStep[pass]) {
        // The assignment stores the reason in result, so returning result carries it to the
        // caller.
        if ((result.failure = read_row(y)) != GifFrameFailure::kNone) return result;
      }
    }
  } else {
    for (int y = 0; y < height; ++y) {
      if ((result.failure = read_row(y)) != GifFrameFailure::kNone) return result;
    }
  }
  // The picture is filled in only on success; on any failure it is left empty.
  result.picture = std::move(picture);
  return result;
}

}  // namespace

GifFrameResult ReadFirstGifFrame(const std::string& path) {
  // Without O_NONBLOCK a named pipe would hold the launcher in open() until
  // a writer came; only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A missing file, or one that cannot be opened, gives kUnreadable.
  if (fd < 0) return {GifFrameFailure::kUnreadable, {}};
  // From here the input owns fd and closes it on every return.
  FileInput input(fd);
  struct stat status {};
  // Directories, pipes and devices are also reported as unreadable.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    return {GifFrameFailure::kUnreadable, {}};
  return Decode(input);
}

GifFrameResult DecodeFirstGifFrame(const std::uint8_t* data, std::size_t size) {
  // The bytes are read in place, so they must stay valid for the whole call.
  MemoryInput input(data, size);
  return Decode(input);
}

const char* GifFrameFailureText(GifFrameFailure failure) {
  switch (failure) {
    case GifFrameFailure::kNone:
      return "decoded";
    case GifFrameFailure::kUnreadable:
      return "the file cannot be read";
    case GifFrameFailure::kNotGif:
      return "not a GIF";
    case GifFrameFailure::kDamaged:
      return "the GIF is damaged";
    case GifFrameFailure::kTooLarge:
      return "the GIF is too large";
    case GifFrameFailure::kTransparent:
      return "the first frame has transparent pixels";
    case GifFrameFailure::kPartial:
      return "the first frame does not cover the picture";
  }
  // Reached only for a value outside the enumerators.
  return "unknown";
}

}  // namespace LM::firstlook
