/*
 * Prepares and runs the save-as flow. Request builders fill the dialog's folder, type filters,
 * proposed name and title from a source path. RunQtSaveDialog shows them in a Qt dialog, settles
 * the final name and asks the replace question. WriteFrameFile converts a frame to a FreeImage
 * bitmap and writes it through WriteEncodedPicture, and the helpers after it turn result codes
 * into language keys and message texts. CPreviewConverter acquires its source's factory only when
 * a converter is first asked for, and releases it with the converter.
 */
#include "viewer/view/preview_save_as.h"

#include <FreeImage.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "formats/file_types.h"
#include "common/directory_ops.h"
#include "common/encoded_picture_write.h"
#include "common/file_system_ops.h"
#include "common/free_image_handles.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "platform/win/ui/save_file_dialog.h"
#include "platform/win/ui/window_api.h"
#include "render/output/free_image_convert.h"
#include "render/lumoblit.h"
#include "viewer/pipeline/render_factory_source.h"
#include "viewer/view/yes_no_question.h"

namespace LM {
namespace {

constexpr const wchar_t* kAppTitleKey = L"IDS_MAINAPP_APPTITLE";

// For base "photo", extension "png" and autoRename, the name is "photo - " followed by the
// application title text and ".png".
std::wstring ProposedName(const std::wstring& base, const std::wstring& extension, bool autoRename) {
  if (autoRename) return base + L" - " + GetLangText(kAppTitleKey) + L"." + extension;
  return base + L"." + extension;
}

// "png" of "*.png"; the first of several patterns.
std::wstring ExtensionOfPatterns(const std::wstring& patterns) {
  // For "*.jpg;*.jpeg" the first pattern is "*.jpg" and the result is "jpg". A pattern with no
  // dot, such as "*", comes back whole, and an empty text gives an empty one.
  std::wstring first = patterns.substr(0, patterns.find(L';'));
  const std::size_t dot = first.rfind(L'.');
  return dot == std::wstring::npos ? first : first.substr(dot + 1);
}

// The pixels at a depth the format can write: 32 bits with alpha where it
// keeps alpha, else 24, else a palette of 256.
FIBITMAP* BitmapFor(const QImage& frame, FREE_IMAGE_FORMAT format) {
  const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
  // Format_ARGB32 lies in memory as B, G, R, A: FreeImage's own order here.
  FreeImageBitmap full(FreeImage_ConvertFromRawBits(
      const_cast<BYTE*>(argb.constBits()), argb.width(), argb.height(),
      static_cast<int>(argb.bytesPerLine()), 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
      FI_RGBA_BLUE_MASK, TRUE));
  // FreeImage copies the pixels into a bitmap of its own and takes the first row as the top
  // because the last argument is TRUE; null means the copy failed.
  if (!full) return nullptr;
  // A JPEG's 32 bits are CMYK, not colour with alpha.
  if (frame.hasAlphaChannel() && format != FIF_JPEG && FreeImage_FIFSupportsExportBPP(format, 32)) {
    return full.release();
  }
  return TrueColourOrPaletteCopy(full.get(), format);
}

}  // namespace

// For "C:\p\x.tar.gz" the folder is "C:\p\" with its separator, the name is "x.tar" and the
// extension is "gz". With no separator it returns false and leaves every output untouched; any
// output pointer may be null.
bool SplitPicturePath(const std::wstring& path, std::wstring* folder, std::wstring* name,
                      std::wstring* extension) {
  const std::size_t separator = path.find_last_of(L"/\\");
  if (separator == std::wstring::npos) return false;
  const std::wstring file = path.substr(separator + 1);
  const std::size_t dot = file.rfind(L'.');
  if (folder) *folder = path.substr(0, separator + 1);
  if (name) *name = dot == std::wstring::npos ? file : file.substr(0, dot);
  if (extension) *extension = dot == std::wstring::npos ? std::wstring() : file.substr(dot + 1);
  return true;
}

int IdentifyPictureFormat(const std::wstring& path) {
  const std::string native = ToNativePath(path);
  // The file's content decides first. The name's extension is used only when the content is not
  // recognised, and FIF_UNKNOWN comes back as its int value when neither works.
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(native.c_str(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(native.c_str());
  return static_cast<int>(format);
}

bool InSameFolder(const std::wstring& a, const std::wstring& b) {
  std::wstring folderA, folderB;
  // If either folder cannot be found, the answer is false, even for two equal paths.
  if (!GetFullPathFolder(a, folderA) || !GetFullPathFolder(b, folderB)) return false;
  return folderA == folderB;
}

SaveDialogRequest BuildSaveAsRequest(const std::wstring& source, int sourceFormat,
                                     bool autoRename) {
  SaveDialogRequest request;
  std::wstring name, extension;
  SplitPicturePath(source, &request.folder, &name, &extension);
  const std::wstring fileWord = GetLangText(L"IDS_MAINAPP_CODE_FILE");
  // A negative format, or one FreeImage cannot write, leaves out the source's own type and makes
  // the first everyday type the default.
  const bool writable =
      sourceFormat >= 0 && FreeImage_FIFSupportsWriting(static_cast<FREE_IMAGE_FORMAT>(sourceFormat));
  auto add = [&](const FileTypeRecord& row) {
    request.filters.emplace_back(row.description + fileWord + L"(" + row.patterns + L")",
                                 row.patterns);
  };
  // The source's type goes first, so the dialog opens on it; every grouped row of that format is
  // added.
  if (writable) {
    const std::unique_ptr<FileTypeList> grouped = FileTypes::FillGroupedOpenList();
    for (const FileTypeRecord& row : *grouped)
      if (row.format == sourceFormat) add(row);
  }
  const FileTypeList& everyday = FileTypes::FillSaveListA();
  // The source's format is skipped here so it is not offered twice.
  for (const FileTypeRecord& row : everyday)
    if (row.format != sourceFormat) add(row);
  // A writable source keeps its extension exactly as it was, case included, so "a.JPG" proposes
  // "a.JPG". The other branch reads the save list's first row, so that list must not be empty.
  request.defaultExtension =
      writable ? extension : ExtensionOfPatterns(everyday.front().patterns);
  request.fileName = ProposedName(name, request.defaultExtension, autoRename);
  request.title = GetLangText(L"IDS_MAINAPP_SAVEDILOG_TITLE");
  return request;
}

SaveDialogRequest BuildFrameSaveRequest(const std::wstring& source, int frame, bool autoRename) {
  SaveDialogRequest request;
  std::wstring name;
  SplitPicturePath(source, &request.folder, &name, nullptr);
  request.filters = {{L"PNG File(*.png)", L"*.png"},
                     {L"JPG File(*.jpg;*.jpeg;*.jpe)", L"*.jpg;*.jpeg;*.jpe"},
                     {L"BMP File(*.bmp)", L"*.bmp"},
                     {L"GIF File(*.gif)", L"*.gif"}};
  // The name is of the type the dialog opens on, the first.
  request.defaultExtension = ExtensionOfPatterns(request.filters.front().second);
  // For source "anim.gif" and frame 3, the name is "anim_3.png", with the title part added when
  // autoRename is set.
  request.fileName = ProposedName(name + L"_" + std::to_wstring(frame), request.defaultExtension,
                                  autoRename);
  request.title = GetLangText(L"IDS_MAINAPP_CODE_SAVEAS");
  return request;
}

std::wstring NameForChosenType(const std::wstring& name, const std::wstring& chosenPatterns,
                              const std::vector<std::wstring>& offeredPatterns) {
  const std::wstring chosen = ExtensionOfPatterns(chosenPatterns);
  // A chosen type of "*", or any wildcard extension, leaves the name alone.
  if (chosen.empty() || chosen.find_first_of(L"*?") != std::wstring::npos) return name;
  const std::size_t dot = name.rfind(L'.');
  // No dot, or a dot in first place as in ".png", counts as no extension.
  if (dot == std::wstring::npos || dot == 0) return name;
  const std::wstring extension = name.substr(dot + 1);
  const auto offered = [&](const std::wstring& patterns) {
    std::size_t start = 0;
    // Walks the ';'-separated patterns; once no ';' is left, end is the text's size and start
    // passes it, which ends the loop.
    while (start <= patterns.size()) {
      const std::size_t end = std::min(patterns.find(L';', start), patterns.size());
      const std::wstring pattern = patterns.substr(start, end - start);
      if (pattern.size() > 2 && pattern.compare(0, 2, L"*.") == 0 &&
          QString::fromStdWString(pattern.substr(2))
                  .compare(QString::fromStdWString(extension), Qt::CaseInsensitive) == 0)
        return true;
      start = end + 1;
    }
    return false;
  };
  // A name the user gave an extension of their own keeps it.
  if (std::none_of(offeredPatterns.begin(), offeredPatterns.end(), offered)) return name;
  // For "a.png" with "*.jpg;*.jpeg" chosen and "*.png" among the offered types, the name becomes
  // "a.jpg"; the match ignores case, so "a.PNG" becomes "a.jpg" as well.
  return name.substr(0, dot + 1) + chosen;
}

std::wstring SaveTargetForChoice(const std::wstring& typed, const std::wstring& chosenPatterns) {
  std::wstring extension;
  // The leading "/" gives a bare name a separator, so SplitPicturePath can read its extension.
  SplitPicturePath(L"/" + typed, nullptr, nullptr, &extension);
  // A name carrying a writable format's extension is kept whatever type is chosen: "a.jpg" stays
  // "a.jpg" under PNG, while "a" with "*.png" becomes "a.png".
  if (!extension.empty() && WritableFormatOfName(ToNativePath(typed)) != FIF_UNKNOWN) return typed;
  const std::wstring chosen = ExtensionOfPatterns(chosenPatterns);
  if (chosen.empty() || chosen.find_first_of(L"*?") != std::wstring::npos) return typed;
  // "x." takes the extension after its dot rather than a second one.
  if (!typed.empty() && typed.back() == L'.') return typed + chosen;
  return typed + L"." + chosen;
}

const wchar_t* SaveFailureKey(PictureSaveResult result) {
  // The disk-space and folder failures share the texts of the matching replace failures; kSaved
  // has no text.
  switch (result) {
    case PictureSaveResult::kSaved:
      return L"";
    case PictureSaveResult::kNoPicture:
      return L"IDS_MAINAPP_FAIL_SAVEAS_NOPICTURE";
    case PictureSaveResult::kUnknownType:
      return L"IDS_MAINAPP_FAIL_SAVEAS_TYPE";
    case PictureSaveResult::kEncodeFailed:
      return L"IDS_MAINAPP_FAIL_SAVEAS_ENCODE";
    case PictureSaveResult::kWriteFailed:
      return L"IDS_MAINAPP_FAIL_SAVEAS_WRITE";
    case PictureSaveResult::kDiskFull:
      return ReplaceFailureTextKey(ReplaceFailure::kDiskFull);
    case PictureSaveResult::kFolderReadOnly:
      return ReplaceFailureTextKey(ReplaceFailure::kAccessDenied);
    case PictureSaveResult::kFolderMissing:
      return ReplaceFailureTextKey(ReplaceFailure::kFolderMissing);
    case PictureSaveResult::kIsFolder:
      return ReplaceFailureTextKey(ReplaceFailure::kIsFolder);
    case PictureSaveResult::kNameTooLong:
      return ReplaceFailureTextKey(ReplaceFailure::kNameTooLong);
    case PictureSaveResult::kNameTaken:
      return L"IDS_MAINAPP_FAIL_SAVE_NAMETAKEN";
    case PictureSaveResult::kIconTooLarge:
      return L"IDS_MAINAPP_FAIL_SAVEAS_ICONSIZE";
  }
  // Reached only by a value outside the listed cases.
  return L"IDS_MAINAPP_FAIL_SAVEAS_WRITE";
}

void ShowSaveFailure(HWND owner, const std::wstring& title, const std::wstring& reason) {
  QWidget* ownerWidget = qobject_cast<QWidget*>(owner ? GetWindowObject(owner) : nullptr);
  auto* box = new QMessageBox(QMessageBox::Warning, QString::fromStdWString(title),
                              QString::fromStdWString(reason), QMessageBox::Ok,
                              ownerWidget ? ownerWidget->window() : nullptr);
  // The box is shown without blocking and deletes itself when closed, so this returns at once;
  // with no owner, the box has no parent.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

SaveDialogAnswer RunQtSaveDialog(const SaveDialogRequest& request) {
  QStringList filters;
  for (const auto& [display, patterns] : request.filters) {
    // Qt reads the patterns from the text's last parentheses, blank-separated.
    QString text = QString::fromStdWString(display);
    // For "JPG File(*.jpg;*.jpeg;*.jpe)" the filter becomes "JPG File (*.jpg *.jpeg *.jpe)"; a
    // text that starts with "(" is not cut.
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    if (open > 0) text.truncate(open);
    QString list = QString::fromStdWString(patterns);
    list.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << QStringLiteral("%1 (%2)").arg(text.trimmed(), list.simplified());
  }
  QWidget* owner = qobject_cast<QWidget*>(request.owner ? GetWindowObject(request.owner) : nullptr);
  QWidget* parent = owner ? owner->window() : nullptr;
  win::SaveFileDialog dialog(parent, QString::fromStdWString(request.title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The extension is settled by the chosen type afterwards, and the replace
  // question asked about that final name, not the typed one.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilters(filters);
  // Selecting the first filter opens the dialog on the type the request lists first.
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
  dialog.setDirectory(QString::fromStdString(ToNativePath(request.folder)));
  dialog.selectFile(QString::fromStdWString(request.fileName));
  // The name in the field takes the extension of each type the user
  // chooses, as long as it carries one of the offered types' extensions.
  std::vector<std::wstring> offered;
  for (const auto& pair : request.filters) offered.push_back(pair.second);
  // The handler's index fits request.filters because filters holds one entry per request filter,
  // in the same order; everything it captures by reference outlives the dialog.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
    const qsizetype index = filters.indexOf(filter);
    if (index < 0 || index >= static_cast<qsizetype>(request.filters.size()) ||
        dialog.selectedFiles().isEmpty())
      return;
    const QString typed = QFileInfo(dialog.selectedFiles().front()).fileName();
    const std::wstring renamed = NameForChosenType(
        typed.toStdWString(), request.filters[static_cast<std::size_t>(index)].second, offered);
    if (renamed != typed.toStdWString()) dialog.selectFile(QString::fromStdWString(renamed));
  });
  for (;;) {
    const int answer = dialog.exec();
    // Cancel, or no file selected, gives an empty answer.
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
    // A filter text not found in the list falls back to the default extension as a "*." pattern,
    // or to no pattern when there is no default extension.
    const std::wstring patterns =
        chosen >= 0 && chosen < static_cast<qsizetype>(request.filters.size())
            ? request.filters[static_cast<std::size_t>(chosen)].second
            : request.defaultExtension.empty() ? std::wstring() : L"*." + request.defaultExtension;
    const std::wstring target = SaveTargetForChoice(
        FromNativePath(dialog.selectedFiles().front().toStdString()), patterns);
    // The only look at the name: the save keeps to this verdict, so a file
    // that appears at a free name while the picture is encoded is kept.
    // A folder at the name is nothing to replace: the save says it is one.
    const QFileInfo found(QString::fromStdString(ToNativePath(target)));
    if (!found.exists() || found.isDir()) return {target, false};
    const std::wstring question =
        QFileInfo(QString::fromStdString(ToNativePath(target))).fileName().toStdWString() + L"\n" +
        GetLangText(L"IDS_MAINAPP_SAVEAS_REPLACE");
    // The question defaults to no; yes returns the target with replacing allowed, and no loops
    // back to show the dialog again.
    if (AskYesNo(parent, request.title, question, /*yes_by_default=*/false)) return {target, true};
    // Asked again, with the name the user typed.
    dialog.selectFile(QFileInfo(QString::fromStdString(ToNativePath(target))).fileName());
  }
}

std::wstring SavedBesideText(const std::wstring& target, const std::wstring& savedAs) {
  std::wstring name, saved;
  GetFullPathFileName(target, name);
  GetFullPathFileName(savedAs, saved);
  // Three lines: the target's file name, the language text, then the name the picture was actually
  // saved under.
  return name + L"\n" + GetLangText(L"IDS_MAINAPP_SAVED_BESIDE") + L"\n" + saved;
}

std::wstring BroughtBackText(const std::vector<std::wstring>& broughtBack) {
  // No paths give an empty text; otherwise the text is a heading followed by one file name per
  // line.
  if (broughtBack.empty()) return {};
  std::wstring text = GetLangText(L"IDS_MAINAPP_SWEPT_BACK");
  for (const std::wstring& path : broughtBack) {
    std::wstring name;
    GetFullPathFileName(path, name);
    text += L"\n" + name;
  }
  return text;
}

FrameWriteResult WriteFrameFile(const QImage& frame, const std::wstring& target, bool mayReplace,
                                std::wstring* savedAs, std::vector<std::wstring>* broughtBack,
                                ReplaceFailure* why) {
  // The outputs are cleared first, so an early return leaves none of them holding an earlier
  // call's values.
  if (why) *why = ReplaceFailure::kNone;
  if (savedAs) savedAs->clear();
  if (broughtBack) broughtBack->clear();
  if (frame.isNull()) return FrameWriteResult::kNoPixels;
  const std::string native = ToNativePath(target);
  // The format comes from the target's name, not from the frame.
  const FREE_IMAGE_FORMAT format = WritableFormatOfName(native);
  if (format == FIF_UNKNOWN) return FrameWriteResult::kUnknownFormat;
  const FreeImageBitmap bitmap(BitmapFor(frame, format));
  if (!bitmap) return FrameWriteResult::kEncodeFailed;
  std::string written;
  std::vector<std::string> swept;
  ReplaceFailure failure = ReplaceFailure::kNone;
  const EncodedPictureWrite outcome =
      WriteEncodedPicture(bitmap.get(), format, native, mayReplace, &written, &swept, &failure);
  // why and broughtBack are filled whatever the outcome; savedAs is filled only on success, with
  // the path the write reports, which may differ from target.
  if (why) *why = failure;
  if (broughtBack) {
    for (const std::string& path : swept) broughtBack->push_back(FromNativePath(path));
  }
  switch (outcome) {
    case EncodedPictureWrite::kWritten:
      if (savedAs) *savedAs = FromNativePath(written);
      return FrameWriteResult::kWritten;
    case EncodedPictureWrite::kEncodeFailed: return FrameWriteResult::kEncodeFailed;
    case EncodedPictureWrite::kDiskFull: return FrameWriteResult::kDiskFull;
    case EncodedPictureWrite::kNameTaken: return FrameWriteResult::kNameTaken;
    // kWriteFailed, and any outcome not listed, end as kWriteFailed.
    case EncodedPictureWrite::kWriteFailed: break;
  }
  return FrameWriteResult::kWriteFailed;
}

CPreviewConverter::~CPreviewConverter() {
  // The factory was acquired only when a converter was made, so it is released only in that case.
  if (!converter_) return;
  delete converter_;
  source_->ReleaseFactory();
}

IFreeImageConvert* CPreviewConverter::Get() {
  // An existing converter is returned as it is; with no source there is nothing to acquire, and
  // null comes back.
  if (converter_ || !source_) return converter_;
  ILumoblit* factory = source_->AcquireFactory();
  if (!factory) return nullptr;
  converter_ = factory->CreateFreeImageConvert();
  // A failed creation releases the factory at once, so one acquisition is held per live converter;
  // a later call tries again.
  if (!converter_) source_->ReleaseFactory();
  return converter_;
}

}  // namespace LM
