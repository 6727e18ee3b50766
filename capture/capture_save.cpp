#include "capture/capture_save.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <string>

#include "capture/capture_texts.h"
#include "common/replace_file.h"
#include "common/system_folders.h"

namespace LM::capture {
namespace {

struct FileType {
  const char* extension;
  const char* format;
};
constexpr FileType kTypes[3] = {{".bmp", "BMP"}, {".jpg", "JPEG"}, {".png", "PNG"}};

QStringList Filters() {
  return {CaptureText(L"IDS_CAPTURE_BMPFILE") + QStringLiteral(" (*.bmp)"),
          QStringLiteral("JPEG (*.jpg)"), QStringLiteral("PNG (*.png)")};
}

bool IsFolder(const std::wstring& folder) {
  return !folder.empty() && QFileInfo(QString::fromStdWString(folder)).isDir();
}

}  // namespace

QString DefaultCaptureName(const QDateTime& when) {
  return CaptureText(L"IDS_CAPTURE_NAMESTEM") + when.toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString CaptureSaveFolder() {
  const std::wstring pictures = GetKnownFolder(KnownFolder::kPictures);
  if (IsFolder(pictures)) return QString::fromStdWString(pictures);
  return QString::fromStdWString(GetKnownFolder(KnownFolder::kHome));
}

QString FinalSaveName(const QString& typed, int filter_index) {
  if (filter_index < 1 || filter_index > 3) filter_index = 1;
  const QString extension = QString::fromLatin1(kTypes[filter_index - 1].extension);
  if (typed.endsWith(extension, Qt::CaseInsensitive)) return typed;
  return typed + extension;
}

SaveHooks DesktopSaveHooks() {
  SaveHooks hooks;
  hooks.choose = [](QWidget* owner, const QString& default_name) -> std::optional<SaveChoice> {
    // Where users keep pictures, never the folder the program was started in.
    const QString folder = CaptureSaveFolder();
    QFileDialog dialog(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"),
                       folder.isEmpty() ? default_name : QDir(folder).filePath(default_name),
                       Filters().join(";;"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The question is asked about the name with its extension, afterwards.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectNameFilter(Filters().first());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    SaveChoice choice;
    choice.path = dialog.selectedFiles().first();
    choice.filter_index = static_cast<int>(Filters().indexOf(dialog.selectedNameFilter())) + 1;
    if (choice.filter_index < 1) choice.filter_index = 1;
    return choice;
  };
  hooks.confirm_overwrite = [](QWidget* owner, const QString& final_path) {
    return QMessageBox::question(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"),
                                 QFileInfo(final_path).fileName() + QLatin1Char('\n') +
                                     CaptureText(L"IDS_CAPTURE_REPLACE")) == QMessageBox::Yes;
  };
  hooks.report_error = [](QWidget* owner, const QString& message) {
    QMessageBox::warning(owner, CaptureText(L"IDS_CAPTURE_SAVETITLE"), message);
  };
  hooks.write = [](const QImage& picture, const QString& path, const char* format, QString* error) {
    QImageWriter writer(path, format);
    if (writer.write(picture)) return true;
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
  const int index = (choice->filter_index >= 1 && choice->filter_index <= 3) ? choice->filter_index : 1;
  const QString target = FinalSaveName(choice->path, index);
  if (QFileInfo::exists(target) && hooks.confirm_overwrite &&
      !hooks.confirm_overwrite(owner, target))
    return SaveOutcome::kCancelled;
  QString reason;
  bool encoded = false;
  const bool replaced = LM::ReplaceFileWith(target.toStdString(), [&](const std::string& temp) {
    encoded = hooks.write && hooks.write(picture, QString::fromStdString(temp),
                                         kTypes[index - 1].format, &reason);
    return encoded;
  });
  if (replaced) return SaveOutcome::kSaved;
  if (hooks.report_error) {
    const QString message = CaptureText(L"IDS_CAPTURE_SAVEFAILED") + QLatin1Char('\n') + target;
    if (encoded || reason.isEmpty())
      reason = CaptureText(encoded ? L"IDS_CAPTURE_PLACEFAILED" : L"IDS_CAPTURE_ENCODEFAILED");
    hooks.report_error(owner, message + QLatin1Char('\n') + reason);
  }
  return SaveOutcome::kFailed;
}

}  // namespace LM::capture
