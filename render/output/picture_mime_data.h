#pragma once
// The copied picture as the clipboard offers it. Other programs paste its
// PNG; encoding many megapixels takes seconds, so the picture is converted
// and encoded on a job thread from the moment it is copied, and a paste
// finds it ready rather than the window's thread encoding it when asked.

#include <QMimeData>
#include <QStringList>
#include <QVariant>

#include <future>
#include <memory>

#include "platform/win/selection/clipboard_selection_owner.h"
#include "render/output/picture_hand_over.h"

class fipImage;

namespace LM {

class PictureMimeData : public QMimeData {
 public:
  // Takes the picture as shown, shared read-only with the view; its
  // conversion and PNG start at once. Null when no job thread can be had.
  static PictureMimeData* Start(PictureHandOver shown);

  // The PNG for other programs once it is encoded, and the picture itself
  // in this process (QClipboard::image). Every other image type is left
  // out: Qt would encode it on the window's thread at the paste.
  QStringList formats() const override;
  bool hasFormat(const QString& mime) const override;

  // Whether the PNG is encoded (for tests and the benchmarks).
  bool Ready() const;

  // The PNG as it will be, for a clipboard served off the window's thread:
  // ready once encoded, and without bytes when encoding failed. It holds the
  // PNG itself, so it outlives this object.
  std::shared_future<win::SelectionBytes> Png() const;

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override;

 private:
  struct Made;
  PictureMimeData();
  std::shared_ptr<Made> made_;
};

}  // namespace LM
