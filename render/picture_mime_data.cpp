#include "render/picture_mime_data.h"

#include <FreeImagePlus.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <condition_variable>
#include <mutex>
#include <utility>

#include "render/job_threads.h"
#include "render/shown_picture.h"

namespace LM {

namespace {

const QString kPng = QStringLiteral("image/png");
const QString kQtImage = QStringLiteral("application/x-qt-image");

// Deflate's fastest level: a large picture's PNG in a fraction of the time
// of the default one, somewhat larger, with the same pixels.
constexpr int kPngQuality = 90;

QByteArray EncodePng(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "PNG");
  writer.setQuality(kPngQuality);
  if (!writer.write(image)) bytes.clear();
  return bytes;
}

}  // namespace

// Shared with the job, which may outlive the clipboard's hold on it.
struct PictureMimeData::Made {
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool converted = false;
  bool encoded = false;
  QImage image;
  QByteArray png;
};

PictureMimeData::PictureMimeData() : made_(std::make_shared<Made>()) {}

PictureMimeData* PictureMimeData::Start(std::unique_ptr<fipImage> shown) {
  if (!shown || !shown->isValid()) return nullptr;
  auto* data = new PictureMimeData;
  std::shared_ptr<Made> made = data->made_;
  std::shared_ptr<fipImage> picture(std::move(shown));
  const bool started = StartJobThread([made, picture]() mutable {
    QImage image;
    try {
      image = ImageForTransfer(static_cast<FIBITMAP*>(*picture));
    } catch (...) {
      image = QImage();
    }
    picture.reset();
    {
      std::lock_guard hold(made->lock);
      made->image = image;
      made->converted = true;
    }
    made->changed.notify_all();
    QByteArray png;
    try {
      png = EncodePng(image);
    } catch (...) {
      png.clear();
    }
    {
      std::lock_guard hold(made->lock);
      made->png = std::move(png);
      made->encoded = true;
    }
    made->changed.notify_all();
  });
  if (!started) {
    delete data;
    return nullptr;
  }
  return data;
}

QStringList PictureMimeData::formats() const {
  QStringList all = QMimeData::formats();
  all << kPng;
  return all;
}

bool PictureMimeData::hasFormat(const QString& mime) const {
  return mime == kPng || QMimeData::hasFormat(mime);
}

bool PictureMimeData::Ready() const {
  std::lock_guard hold(made_->lock);
  return made_->encoded;
}

QVariant PictureMimeData::retrieveData(const QString& mime, QMetaType type) const {
  // A paste asked for before the job is done waits for it: it is the
  // picture the user copied, never an older or an empty one.
  if (mime == kPng) {
    std::unique_lock hold(made_->lock);
    made_->changed.wait(hold, [this] { return made_->encoded; });
    if (made_->png.isEmpty()) return {};
    return made_->png;
  }
  if (mime == kQtImage) {
    std::unique_lock hold(made_->lock);
    made_->changed.wait(hold, [this] { return made_->converted; });
    if (made_->image.isNull()) return {};
    return made_->image;
  }
  return QMimeData::retrieveData(mime, type);
}

}  // namespace LM
