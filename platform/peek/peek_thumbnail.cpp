#include "platform/peek/peek_thumbnail.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

namespace LM {

bool PeekReadsExtension(const QString& extension) {
  if (extension.isEmpty()) return false;
  return QImageReader::supportedImageFormats().contains(extension.toLower().toLatin1());
}

PeekResult MakeThumbnail(const QString& input, const QString& output, int size) {
  if (size <= 0 || input.isEmpty() || output.isEmpty()) return PeekResult::kBadArguments;
  QImageReader reader(input);
  reader.setAutoTransform(true);
  // Qt's own allocation limit would also refuse, but only after reading
  // the header twice; the budget is ours to state.
  QImageReader::setAllocationLimit(0);
  const QSize declared = reader.size();
  if (!declared.isValid()) return PeekResult::kUnreadable;
  if (static_cast<long long>(declared.width()) * declared.height() > kPeekPixelBudget)
    return PeekResult::kTooLarge;
  if (declared.width() > size || declared.height() > size) {
    if (reader.supportsOption(QImageIOHandler::ScaledSize))
      reader.setScaledSize(declared.scaled(size, size, Qt::KeepAspectRatio));
  }
  QImage picture = reader.read();
  if (picture.isNull()) return PeekResult::kUnreadable;
  if (picture.width() > size || picture.height() > size)
    picture = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);

  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly)) return PeekResult::kWriteFailed;
  if (!picture.save(&file, "PNG") || !file.commit()) return PeekResult::kWriteFailed;
  return PeekResult::kWritten;
}

PeekResult RunPeek(int argc, char** argv) {
  if (argc != 5 || QString::fromLocal8Bit(argv[1]) != u"-s") return PeekResult::kBadArguments;
  bool ok = false;
  const int size = QString::fromLocal8Bit(argv[2]).toInt(&ok);
  if (!ok) return PeekResult::kBadArguments;
  // The file manager may pass the input as a URI (%u) or a path (%i).
  QString input = QString::fromLocal8Bit(argv[3]);
  if (input.startsWith(u"file://")) input = QUrl(input).toLocalFile();
  return MakeThumbnail(input, QString::fromLocal8Bit(argv[4]), size);
}

}  // namespace LM
