#pragma once
// Saving the selection as BMP, JPEG or PNG. The dialog, the overwrite
// question, the error box and the encoder are injectable, so the whole path
// can be driven without a person.

#include <QDateTime>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace LM::capture {

struct SaveChoice {
  QString path;         // as the user typed or picked it
  int filter_index = 1; // 1 BMP, 2 JPEG, 3 PNG
};

struct SaveHooks {
  // The save dialog: nothing when cancelled.
  std::function<std::optional<SaveChoice>(QWidget* owner, const QString& default_name)> choose;
  // Asked before an existing file is replaced; true to replace it.
  std::function<bool(QWidget* owner, const QString& final_path)> confirm_overwrite;
  // Tells the user why a save failed.
  std::function<void(QWidget* owner, const QString& message)> report_error;
  // Tells the user that the picture went beside a file another program put
  // at the chosen name meanwhile, or that a file an interrupted save had
  // hidden is back.
  std::function<void(QWidget* owner, const QString& message)> report_notice;
  // Encodes the picture as `format` ("BMP", "JPEG", "PNG") into `bytes`,
  // which the save writes to the file checking every write.
  std::function<bool(const QImage& picture, const char* format, QByteArray* bytes,
                     QString* error)> encode;
};

// The dialogs of the desktop and Qt's encoders with their defaults.
SaveHooks DesktopSaveHooks();

enum class SaveOutcome { kSaved, kCancelled, kFailed };

// The stem of the current language ("截图", "Screenshot") and the local time
// as yyyyMMddhhmmss.
QString DefaultCaptureName(const QDateTime& when);
// Where the save dialog opens: the user's Pictures folder while it exists,
// else the home folder.
QString CaptureSaveFolder();
struct SaveTarget {
  QString path;
  const char* format;  // "BMP", "JPEG" or "PNG"
};
// A name typed with an extension of a type Lumosnap writes (any case) is
// written in that type whatever the filter; any other name gets the filter's
// extension and type: "a" + JPEG is a.jpg, "cap3.png" + BMP stays a PNG,
// "x.gif" + PNG is x.gif.png, "x." + BMP is x.bmp.
SaveTarget FinalSaveTarget(const QString& typed, int filter_index);

// Asks for the name and writes through a temporary file and a rename, so a
// failed save leaves an existing file as it was. A name that was free when
// the user chose it is only ever created: a file another program puts there
// while the picture is encoded or written is kept, and the picture takes the
// first free "<name> (2).<extension>" beside it. Only a file the user agreed
// to replace is replaced. A failure is reported with
// its reason through the hooks.
SaveOutcome SaveCapture(const QImage& picture, QWidget* owner, const SaveHooks& hooks,
                        const QDateTime& now = QDateTime::currentDateTime());

}  // namespace LM::capture
