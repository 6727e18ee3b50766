#include "capture/capture_save.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <string>

#include "common/replace_file.h"

namespace LM::capture {
namespace {

struct FileType {
  const char* extension;
  const char* format;
};
constexpr FileType kTypes[3] = {{".bmp", "BMP"}, {".jpg", "JPEG"}, {".png", "PNG"}};

const QStringList& Filters() {
  static const QStringList filters = {QStringLiteral("BMP file (*.bmp)"),
                                      QStringLiteral("JPEG (*.jpg)"), QStringLiteral("PNG (*.png)")};
  return filters;
}

}  // namespace

QString DefaultCaptureName(const QDateTime& when) {
  return QString::fromUtf16(u"截图") + when.toString(QStringLiteral("yyyyMMddhhmmss"));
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
    QFileDialog dialog(owner, QStringLiteral("Save"), default_name, Filters().join(";;"));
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
    return QMessageBox::question(owner, QStringLiteral("Save"),
                                 QStringLiteral("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(final_path).fileName())) == QMessageBox::Yes;
  };
  hooks.report_error = [](QWidget* owner, const QString& message) {
    QMessageBox::warning(owner, QStringLiteral("Save"), message);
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
    QString message = QStringLiteral("The capture could not be saved as %1.").arg(target);
    if (encoded || reason.isEmpty())
      reason = encoded ? QStringLiteral("The file could not be put in place.")
                       : QStringLiteral("The picture could not be encoded.");
    hooks.report_error(owner, message + QLatin1Char('\n') + reason);
  }
  return SaveOutcome::kFailed;
}

}  // namespace LM::capture
