#include "render/frames/file_frame_source.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace LM {

namespace {

class OpenedFileSource final : public FrameSource {
 public:
  explicit OpenedFileSource(std::shared_ptr<const base::RegularFile> file) : file_(std::move(file)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(file_->size()); }
  QByteArray Read(std::int64_t at, std::int64_t length) const override {
    if (at < 0 || length < 0 || length > Size() - at) return {};
    // A chunk walk asks for a few bytes at a time, millions of times in a
    // file of empty chunks: small reads come from a window read ahead.
    if (length <= kSmallReadBytes) {
      std::lock_guard<std::mutex> lock(windowLock_);
      if (at < windowAt_ || at + length > windowAt_ + window_.size()) FillWindow(at);
      if (at >= windowAt_ && at + length <= windowAt_ + window_.size())
        return window_.mid(static_cast<qsizetype>(at - windowAt_), static_cast<qsizetype>(length));
    }
    return ReadExactly(at, length);
  }

 private:
  static constexpr std::int64_t kSmallReadBytes = 4096;
  static constexpr std::int64_t kWindowBytes = 256 * 1024;

  QByteArray ReadExactly(std::int64_t at, std::int64_t length) const {
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (bytes.size() != length) return {};
    if (!file_->ReadAt(static_cast<std::uint64_t>(at), bytes.data(), static_cast<std::size_t>(length))) return {};
    return bytes;
  }

  // The window from `at` on; empty when the file no longer holds it whole
  // (another program cut it short), which leaves the read to ReadExactly.
  void FillWindow(std::int64_t at) const {
    window_ = ReadExactly(at, std::min(kWindowBytes, Size() - at));
    windowAt_ = at;
  }

  std::shared_ptr<const base::RegularFile> file_;
  mutable std::mutex windowLock_;
  mutable QByteArray window_;
  mutable std::int64_t windowAt_ = 0;
};

}  // namespace

std::shared_ptr<const FrameSource> FileSource(std::shared_ptr<const base::RegularFile> file) {
  if (!file || !file->IsValid()) return nullptr;
  return std::make_shared<OpenedFileSource>(std::move(file));
}

}  // namespace LM
