#include "render/frames/file_frame_source.h"

#include <utility>

namespace LM {

namespace {

class OpenedFileSource final : public FrameSource {
 public:
  explicit OpenedFileSource(std::shared_ptr<const base::RegularFile> file) : file_(std::move(file)) {}
  std::int64_t Size() const override { return static_cast<std::int64_t>(file_->size()); }
  QByteArray Read(std::int64_t at, std::int64_t length) const override {
    if (at < 0 || length < 0 || length > Size() - at) return {};
    QByteArray bytes(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (bytes.size() != length) return {};
    if (!file_->ReadAt(static_cast<std::uint64_t>(at), bytes.data(), static_cast<std::size_t>(length))) return {};
    return bytes;
  }

 private:
  std::shared_ptr<const base::RegularFile> file_;
};

}  // namespace

std::shared_ptr<const FrameSource> FileSource(std::shared_ptr<const base::RegularFile> file) {
  if (!file || !file->IsValid()) return nullptr;
  return std::make_shared<OpenedFileSource>(std::move(file));
}

}  // namespace LM
