/*
 * Saves the capture through a set of replaceable hooks. SaveCapture asks choose for a name,
 * settles the final path and format with FinalSaveTarget, and asks confirm_overwrite only when a
 * file that is not a folder already exists there. It then encodes the picture in memory and writes
 * it with ReplaceUserFile or CreateUserFile, reporting through report_error and report_notice.
 * DesktopSaveHooks fills those hooks with Qt dialogs and a QImageWriter encoder. A missing hook is
 * skipped, except that without choose or encode no file is written.
 */
#include "capture/capture_save.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_texts.h"
#include "common/replace_file.h"
#include "common/system_folders.h"
#include "platform/base/logging.h"
#include "platform/win/os/file_replace.h"
#include "platform/win/ui/save_file_dialog.h"

namespace LM::capture {
namespace {

// Pairs a file extension with the Qt image writer format it selects; kTypes entries carry the
// leading dot and kNamedTypes entries do not.
struct FileType {
  const char* extension;
  const char* format;
};
// The filters' types, in the dialog's order.
constexpr FileType kTypes[3] = {{".bmp", "BMP"}, {".jpg", "JPEG"}, {".png", "PNG"}};
// Every extension that names one of them.
constexpr FileType kNamedTypes[] = {{"bmp", "BMP"},  {"dib", "BMP"},  {"jpg", "JPEG"},
                                    {"jpeg", "JPEG"}, {"jpe", "JPEG"}, {"jfif", "JPEG"},
                                    {"png", "PNG"}};

// The type the typed file name's own extension names, or null.
const char* FormatOfTypedName(const QString& typed) {
  // Only the last path component counts, so a dot in a folder name is never taken for an
  // extension.
  const QString name = QFileInfo(typed).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // No dot, or only a leading one: ".png" has no extension here, so under the BMP filter it
  // becomes ".png.bmp".
  if (dot <= 0) return nullptr;
  const QString extension = name.mid(dot + 1);
  for (const FileType& type : kNamedTypes) {
    // Case does not matter: "Shot.JPEG" keeps its name and is saved as JPEG.
    if (extension.compare(QLatin1String(type.extension), Qt::CaseInsensitive) == 0) {
      return type.format;
    }
  }
  return nullptr;
}

QStringList Filters() {
  // Must stay in kTypes' order, because the 1-based filter index picks kTypes[index - 1]; only the
  // BMP label is translated.
  return {CaptureText(L"IDS_CAPTURE_BMPFILE") + QStringLiteral(" (*.bmp)"),
          QStringLiteral("JPEG (*.jpg)"), QStringLiteral("PNG (*.png)")};
}

// Files an interrupted save had hidden under a temporary name, which this
// save's tidying put back beside their names.
void TellBroughtBack(QWidget* owner, const SaveHooks& hooks,
                      const std::vector<std::string>& moved) {
  if (moved.empty()) return;
  QString names;
  for (const std::string& path : moved) {
    // One file name per line after the notice text, without folders.
    names += QLatin1Char('\n') + QFileInfo(QString::fromStdString(path)).fileName();
  }
  if (hooks.report_notice) hooks.report_notice(owner, CaptureText(L"IDS_MAINAPP_SWEPT_BACK") + names);
}

bool IsFolder(const std::wstring& folder) {
  return !folder.empty() && QFileInfo(QString::fromStdWString(folder)).isDir();
}

}  // namespace

QString DefaultCaptureName(const QDateTime& when) {
  // Fourteen digits, year down to second on a 24-hour clock, so names taken a second or more apart
  // differ.
  return CaptureText(L"IDS_CAPTURE_NAMESTEM") + when.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString CaptureSaveFolder() {
  const std::wstring pictures = GetKnownFolder(KnownFolder::kPictures);
  // The pictures folder is used only when it is set and is a directory; home is not checked and
  // may come back empty.
  if (IsFolder(pictures)) return QString::fromStdWString(pictures);
  return QString::fromStdWString(GetKnownFolder(KnownFolder::kHome));
}

SaveTarget FinalSaveTarget(const QString& typed, int filter_index) {
  // A recognised extension the user typed wins over the chosen filter, so "a.png" under the BMP
  // filter is saved as PNG.
  if (const char* format = FormatOfTypedName(typed)) return {typed, format};
  // Any index outside 1 to 3 falls back to the first filter, BMP.
  if (filter_index < 1 || filter_index > 3) filter_index = 1;
  const FileType& type = kTypes[filter_index - 1];
  // "x." takes the extension after its dot rather than a second one.
  const QString extension = QString::fromLatin1(type.extension);
  // With the PNG filter, "shot" becomes "shot.png", "shot." becomes "shot.png" rather than
  // "shot..png", and "a.txt" becomes "a.txt.png".
  return {typed.endsWith(QLatin1Char('.')) ? typed + extension.mid(1) : typed + extension,
          type.format};
}

SaveHooks DesktopSaveHooks() {
  SaveHooks hooks;
  hooks.choose = [](QWidget* owner, const QString& default_name) -> std::optional<SaveChoice> {
    // Where users keep pictures, never the folder the program was started in.
    const QString folder = CaptureSaveFolder();
    // An empty folder leaves the bare default name, so the dialog opens wherever it chooses.
    win::SaveFileDialog dialog(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"),
                               folder.isEmpty() ? default_name : QDir(folder).filePath(default_name),
                               Filters().join(";;"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question is asked about the name with its extension, afterwards.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // Every save starts on the BMP filter, whatever was picked last time.
    dialog.selectNameFilter(Filters().first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    SaveChoice choice;
    choice.path = dialog.selectedFiles().first();
    // A filter not in the list gives indexOf -1, hence 0, which the next line turns into the BMP
    // filter.
    choice.filter_index = static_cast<int>(Filters().indexOf(dialog.selectedNameFilter())) + 1;
    if (choice.filter_index < 1) choice.filter_index = 1;
    return choice;
  };
  hooks.confirm_overwrite = [](QWidget* owner, const QString& final_path) {
    // Only Yes agrees; closing the box counts as a refusal.
    return QMessageBox::question(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"),
                                 QFileInfo(final_path).fileName() + QLatin1Char('\n') +
                                     CaptureText(L"IDS_CAPTURE_REPLACE")) == QMessageBox::Yes;
  };
  hooks.report_error = [](QWidget* owner, const QString& message) {
    QMessageBox::warning(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"), message);
  };
  hooks.report_notice = [](QWidget* owner, const QString& message) {
    QMessageBox::information(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"), message);
  };
  hooks.encode = [](const QImage& picture, const char* format, QByteArray* bytes,
                    QString* error) {
    // The buffer writes into `bytes` in memory, so a failed encoding leaves no file behind.
    QBuffer buffer(bytes);
    QImageWriter writer(&buffer, format);
    if (buffer.open(QIODevice::WriteOnly) && writer.write(picture)) return true;
    // `error` may be null; the caller's text then comes from its own fallback.
    if (error) *error = writer.errorString();
    return false;
  };
  return hooks;
}

SaveOutcome SaveCapture(const QImage& picture, QWidget* owner, const SaveHooks& hooks,
                        const QDateTime& now) {
  if (!hooks.choose) return SaveOutcome::kCancelled;
  const std::optional<SaveChoice> choice = hooks.choose(owner, DefaultCaptureName(now));
  if (!choice || choice->path.isEmpty()) return SaveOutcome::kCancelled;
  const SaveTarget final_target = FinalSaveTarget(choice->path, choice->filter_index);
  const QString& target = final_target.path;
  // The only look at the name: what the user agreed to here is what the
  // save does, however long the encoding takes.
  // A folder at the name is nothing to replace: the save says it is one.
  const bool replaceAgreed = QFileInfo::exists(target) && !QFileInfo(target).isDir();
  // Without a confirm hook, replacing an existing file counts as agreed.
  if (replaceAgreed && hooks.confirm_overwrite && !hooks.confirm_overwrite(owner, target))
    return SaveOutcome::kCancelled;
  QString reason;
  QByteArray bytes;
  // Encoded before the file is touched: a picture the encoder refuses
  // writes nothing.
  const bool encoded = hooks.encode && hooks.encode(picture, final_target.format, &bytes, &reason);
  // Read only when encoding succeeded; it then holds the write helper's result.
  ReplaceFailure failure = ReplaceFailure::kWriteFailed;
  if (encoded) {
    // Hands the write helper the whole encoded buffer to write to the descriptor it opens.
    const auto write = [&](int fd) {
      return win::WriteAllToFile(
          fd, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    };
    ReplaceOutcome outcome;
    const std::string native = target.toStdString();
    // The name was free at the check, so CreateUserFile is used; per the warning below, it may
    // write beside a file that appeared meanwhile and report the name in outcome.writtenTo.
    failure = replaceAgreed ? LM::ReplaceUserFile(native, write, {}, &outcome)
                            : LM::CreateUserFile(native, write, &outcome);
    // Told whether or not the save then succeeds.
    TellBroughtBack(owner, hooks, outcome.broughtBack);
    if (failure == ReplaceFailure::kNone) {
      // An empty writtenTo means the file was written at the chosen name.
      if (!outcome.writtenTo.empty() && outcome.writtenTo != native) {
        LOG(WARNING) << "Capture: " << native
                     << " was created by another program meanwhile and is kept; written to "
                     << outcome.writtenTo;
        if (hooks.report_notice) {
          hooks.report_notice(owner, QFileInfo(target).fileName() + QLatin1Char('\n') +
                                         CaptureText(L"IDS_MAINAPP_SAVED_BESIDE") +
                                         QLatin1Char('\n') +
                                         QFileInfo(QString::fromStdString(outcome.writtenTo))
                                             .fileName());
        }
      }
      return SaveOutcome::kSaved;
    }
  }
  // The log gets the technical reason, while the user gets the translated text built below.
  LOG(WARNING) << "Capture not saved as " << target.toStdString() << ": "
               << (encoded ? ReplaceFailureLogText(failure)
                           : "the picture could not be encoded: " + reason.toStdString());
  if (hooks.report_error) {
    const QString message = CaptureText(L"IDS_CAPTURE_SAVEFAILED") + QLatin1Char('\n') + target;
    if (encoded) {
      const wchar_t* placeReason = ReplaceFailureTextKey(failure);
      // A full disk has its own text; otherwise the failure's own key is used, or a general
      // placement text when it has none.
      reason = CaptureText(failure == ReplaceFailure::kDiskFull ? L"IDS_CAPTURE_DISKFULL"
                           : placeReason                        ? placeReason
                                                                : L"IDS_CAPTURE_PLACEFAILED");
    } else if (reason.isEmpty()) {
      // The encoder's own error string is shown when it gave one; only an empty one falls back to
      // the general text.
      reason = CaptureText(L"IDS_CAPTURE_ENCODEFAILED");
    }
    hooks.report_error(owner, message + QLatin1Char('\n') + reason);
  }
  return SaveOutcome::kFailed;
}

}  // namespace LM::capture
