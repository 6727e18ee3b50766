/*
 * Renders every catalogued picture and icon and writes them below a root folder, along with a text
 * list of cursor hot spots. WriteArt drives the run: each picture is drawn and encoded once at
 * scale 1 and once at scale 2, and those same bytes go to every folder it lists. Each icon is
 * drawn at every size in kIconSizes and packed into one .ico. Every file passes through
 * WriteWholeFile, which creates missing folders and replaces the file only when QSaveFile commits.
 * The first failure ends the run and leaves its message in error.
 */
#include "res/art/art_writer.h"

#include <QBuffer>
#include <QSaveFile>
#include <QString>

#include "res/art/cursor_pictures.h"
#include "res/art/ico_file.h"
#include "res/art/picture_catalog.h"

namespace LM::art {
namespace {

// Converting to ARGB32 first gives the PNG writer one known format. A failed save returns an empty
// array, which WriteWholeFile then refuses as nothing to write.
QByteArray EncodePng(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG")) return {};
  return png;
}

bool Fail(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

bool WriteWholeFile(const std::filesystem::path& path, const QByteArray& bytes,
                    std::string* error) {
  if (bytes.isEmpty()) return Fail(error, "nothing to write for " + path.string());
  std::error_code ec;
  // A path with no parent folder yields an empty parent_path.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Fail(error, "cannot create " + path.parent_path().string() + ": " + ec.message());
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    return Fail(error, "cannot write " + path.string());
  return true;
}

bool WriteArt(const std::filesystem::path& root, std::string* error) {
  for (const Picture& picture : AllPictures()) {
    const QByteArray x1 = EncodePng(RenderPicture(picture, 1));
    const QByteArray x2 = EncodePng(RenderPicture(picture, 2));
    for (const std::string& folder : picture.folders) {
      if (!WriteWholeFile(root / folder / (picture.name + ".png"), x1, error) ||
          !WriteWholeFile(root / folder / (picture.name + "@2x.png"), x2, error))
        return false;
    }
  }
  for (const IconFile& icon : AllIcons()) {
    std::vector<QImage> images;
    for (int size : kIconSizes) images.push_back(RenderIcon(icon, size));
    const QByteArray bytes = EncodeIco(images);
    for (const std::string& folder : icon.folders)
      if (!WriteWholeFile(root / folder / (icon.name + ".ico"), bytes, error)) return false;
  }
  // The first line is a comment. Each cursor then adds one line, so id 3 with hot spot (7, 9)
  // gives "3 7 9".
  QByteArray hotspots = "# cursor id, hot spot x and y at 1x (double them at 2x)\n";
  for (const CursorSpec& cursor : kCursorSpecs)
    hotspots += QByteArray::number(cursor.id) + ' ' + QByteArray::number(cursor.hotspot.x()) + ' ' +
                QByteArray::number(cursor.hotspot.y()) + '\n';
  return WriteWholeFile(root / "cursors.txt", hotspots, error);
}

}  // namespace LM::art
