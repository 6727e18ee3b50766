// The image view's commands: the context menu, saving, printing, copying,
// deleting, turning and the programs and desktop services the view hands
// the picture to.
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <FreeImagePlus.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QWindow>

#include "common/config_refresh_notice.h"
#include "common/directory_ops.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "common/process_launch.h"
#include "common/system_settings.h"
#include "common/user_config.h"
#include "platform/base/logging.h"
#include "platform/win/shell/app_registry.h"
#include "platform/win/shell/desktop_wallpaper.h"
#include "platform/win/shell/file_manager.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/window_manager_support.h"
#include "render/output/free_image_convert.h"
#include "render/views/image_view.h"
#include "viewer/view/crop_selection.h"
#include "viewer/view/delete_question.h"
#include "viewer/pipeline/dialog_start_folder.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/off_window_work.h"
#include "viewer/pipeline/image_provide.h"
#include "viewer/view/preview_context_menu.h"
#include "viewer/view/preview_host.h"
#include "viewer/view/preview_save_as.h"
#include "viewer/pipeline/recycle_bin.h"

namespace LM {

namespace {

using Item = CPreviewContextMenu::ItemId;

// The same file under either name (links, a second spelling of the path).
bool SameFile(const std::wstring& a, const std::wstring& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(ToNativePath(a), ToNativePath(b), error) && !error;
}

// Enables the widget again afterwards unless it was disabled before.
class ScopedDisable {
 public:
  explicit ScopedDisable(QWidget* widget) : widget_(widget), wasEnabled_(widget && widget->isEnabled()) {
    if (widget_) widget_->setEnabled(false);
  }
  ~ScopedDisable() {
    if (widget_ && wasEnabled_) widget_->setEnabled(true);
  }
  ScopedDisable(const ScopedDisable&) = delete;
  ScopedDisable& operator=(const ScopedDisable&) = delete;

 private:
  QWidget* widget_;
  bool wasEnabled_;
};

// The step that kept the wallpaper from being set, as the user is told it.
const wchar_t* WallpaperFailureTextKey(WallpaperFailure failure) {
  switch (failure) {
    case WallpaperFailure::kCopyFailed: return L"IDS_MAINAPP_FAIL_WALLPAPER_COPY";
    case WallpaperFailure::kUnknownDesktop:
    case WallpaperFailure::kNoSchema: return L"IDS_MAINAPP_FAIL_WALLPAPER_DESKTOP";
    default: return L"IDS_MAINAPP_FAIL_WALLPAPER";
  }
}

}  // namespace

// ---- the menu ----

void CImagePreviewView::PrepareContextMenu() {
  if (!menu_) menu_ = std::make_unique<CPreviewContextMenu>();
  if (!menu_->Load()) {
    LOG(WARNING) << "Context menu layout " << CPreviewContextMenu::kLayout << " not loaded";
    return;
  }
  SetMenuTexts();
  UpdateMenuStates();
}

void CImagePreviewView::SetMenuTexts() {
  if (menu_) menu_->SetTexts();
}

int CImagePreviewView::UpdateMenuStates() {
  const int mode = Config().GetMouseWheelStatus();
  // A picture fitted to another size (the window changed since) overflows
  // its view without being zoomed: the fit is offered then too.
  if (menu_) menu_->UpdateStates(IsZoomed() || OverflowsView(), mode, !IsPictureLoading());
  return mode;
}

void CImagePreviewView::ShowContextMenu(int x, int y) {
  if (!menu_) PrepareContextMenu();
  // Programs installed or removed since the list was made show now.
  std::wstring path;
  if (menu_ && files_ && files_->GetPath(CurrentIndex(), &path) == 0)
    menu_->OpenWithList().Refresh(&menu_->Menu(), path, GetFileExtension(path));
  UpdateMenuStates();
  const QPoint screen = mapToGlobal(ToLogical(POINT{x, y}));
  const int id = menu_ ? menu_->Track(screen.x(), screen.y(), hwnd_) : 0;
  OnRightMenuCommand(id);
}

void CImagePreviewView::OnRightMenuCommand(int id) {
  if (menu_ && menu_->OpenWithList().EntryOf(id)) {
    RunOpenWith(id);
    return;
  }
  switch (id) {
    case Item::kFitView: FitCommand(); break;
    case Item::kActualSize: ActualSize(); break;
    case Item::kLockZoom: ToggleLockZoom(); break;
    case Item::kFullScreen:
      if (host_) host_->ToggleFullScreen();
      break;
    case Item::kSlideShow: ToggleSlideShow(true); break;
    case Item::kOpenImage:
      if (host_) host_->OpenImageDialog();
      break;
    case Item::kSaveAs: SaveAs(); break;
    case Item::kPrint: Print(nullptr); break;
    case Item::kWheelSteps:
    case Item::kWheelZooms:
      SetWheelMode(id == Item::kWheelSteps ? 1 : 2);
      TellIfSettingsNotSaved();
      break;
    case Item::kScreenCapture: StartScreenCapture(); break;
    case Item::kCopy: CopyToClipboard(); break;
    case Item::kDelete: DeleteCurrent(); break;
    case Item::kCrop: StartCrop(); break;
    case Item::kWallpaperCentred:
    case Item::kWallpaperTiled:
    case Item::kWallpaperStretched: SetWallpaper(id); break;
    case Item::kShowInFolder: ShowInFileManager(); break;
    case Item::kImageInfo: ShowImageInfo(); break;
    case Item::kSettings: OpenSettingsProgram(); break;
    default: break;  // dismissed (0), the resize item (14) and unknown ids
  }
}

void CImagePreviewView::UpdateOpenWith(const std::wstring& extension) {
  if (!menu_) PrepareContextMenu();
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) path.clear();
  if (menu_->OpenWithList().Update(&menu_->Menu(), path, extension)) UpdateMenuStates();
}

void CImagePreviewView::RunOpenWith(int id) {
  const OpenWith::ProgramEntry* entry = menu_->OpenWithList().EntryOf(id);
  if (!entry) return;
  // The picture on screen now: the list may have been built for another
  // picture of the same extension, before steps, deletes or a new folder.
  // A picture still decoding is opened by its file, as the user named it.
  std::wstring path;
  if ((!current_ && !IsPictureLoading()) || !files_ ||
      files_->GetPath(CurrentIndex(), &path) != 0 || !PathExists(path)) {
    LOG(WARNING) << "Open with " << entry->name << ": no picture on screen";
    return;
  }
  // The desktop's chooser is modal: the view takes no input meanwhile.
  ScopedDisable disabled(entry == menu_->OpenWithList().ChooserEntry() ? this : nullptr);
  win::shell::LaunchResult launch;
  if (menu_->OpenWithList().Run(*entry, path, hwnd_, &launch)) return;
  // Nothing asked to start (the chooser cancelled, or no chooser) is no
  // failure to tell.
  if (launch.ok()) {
    LOG(INFO) << "Open with " << entry->name << " started nothing";
    return;
  }
  // The menu's own name for a listed program, even one the desktop no
  // longer knows; the desktop's for the one picked in the chooser.
  const bool chosen = entry == menu_->OpenWithList().ChooserEntry();
  ShowLaunchRefused(chosen ? FromNativePath(launch.program) : entry->name, launch);
}

void CImagePreviewView::ShowLaunchRefused(const std::wstring& program,
                                          const win::shell::LaunchResult& launch) {
  using win::shell::LaunchFailure;
  const wchar_t* key = L"IDS_MAINAPP_OPENWITH_FAIL_OTHER";
  switch (launch.reason) {
    case LaunchFailure::kUnknownApplication: key = L"IDS_MAINAPP_OPENWITH_FAIL_GONE"; break;
    case LaunchFailure::kProgramMissing: key = L"IDS_MAINAPP_OPENWITH_FAIL_MISSING"; break;
    case LaunchFailure::kNotPermitted: key = L"IDS_MAINAPP_OPENWITH_FAIL_DENIED"; break;
    default: break;
  }
  LOG(WARNING) << "Open with " << program << " (" << launch.program << ") did not start ("
               << win::shell::LaunchFailureName(launch.reason) << "): " << launch.message;
  ShowCommandTipText(program + L": " + GetLangText(key));
}

bool CImagePreviewView::OnAccelerator(std::int32_t) { return false; }

void CImagePreviewView::ToggleLockZoom() {
  zoom_.ToggleLock(current_);
  if (!menu_) return;
  menu_->SetLockZoomCheck(zoom_.IsLocked());
  LOG(INFO) << "Zoom lock " << (zoom_.IsLocked() ? "on" : "off") << "; menu check "
            << menu_->Menu().GetItemAttribute(Item::kLockZoom, L"check");
}

// ---- turning ----

bool CImagePreviewView::Rotate(bool left) {
  if (RefusedOnErrorPicture(L"IDS_MAINAPP_NOPICTURE_ROTATE", "Rotation")) return false;
  if (loadState_ == PreviewLoadState::kLoading) {
    // The picture asked for is still decoding: it takes the turn when it
    // arrives, as the button or key promised.
    turnsWhenLoaded_ += left ? -1 : 1;
    LOG(INFO) << "Turn of " << latePath_ << " waits for its picture";
    return false;
  }
  if (!current_) return false;
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  const bool rotated = left ? current_->RotateLeft() : current_->RotateRight();
  if (rotated && files_) files_->MarkChanged();
  // A turn the file cannot take still shows: the tip says so at once, and
  // the view and the file never disagree unannounced. One it can take is
  // written when the view leaves the picture (CommitPendingTurn).
  ImageFailure failure = current_->GetLastFailure();
  // No file at the picture's name any more: another program removed or
  // renamed it, and the user is told that rather than of a failed write.
  if ((failure == ImageFailure::kNotRegularFile || failure == ImageFailure::kUnreadable) &&
      !PathExists(GetCurrentPath()))
    failure = ImageFailure::kFileChanged;
  if (failure != ImageFailure::kNone) {
    failure_ = failure;
    LOG(WARNING) << "Rotation of " << GetCurrentPath() << (rotated ? " shown, but" : "")
                 << " not written: " << ImageFailureLogText(failure);
    ShowCommandTip(RotationFailureTextKey(failure));
  }
  const RECT rect = FitRect();
  current_->FitToRect(&rect);
  CentrePicture();
  update();
  return true;
}

void CImagePreviewView::TakeTurnsAskedWhileLoading() {
  // Quarter turns to the right; three of them are one to the left.
  const int turns = (std::exchange(turnsWhenLoaded_, 0) % 4 + 4) % 4;
  if (turns == 0 || !current_) return;
  if (turns == 3) {
    Rotate(true);
  } else {
    for (int i = 0; i < turns; ++i) Rotate(false);
  }
  FitToView(true);
}

void CImagePreviewView::CommitPendingTurn(bool wait) {
  KeepPictureForSave();
  if (!current_ || current_ == errorPicture_.get()) return;
  if (current_->CommitRotation(CommitReporter(), wait) && files_) files_->MarkChanged();
}

RotationCommitReport CImagePreviewView::CommitReporter() {
  // Made on the UI thread; the report comes from the render library's
  // writing thread, so the tip waits for the UI loop and for the view still
  // being there.
  auto view = std::make_shared<QPointer<CImagePreviewView>>(this);
  return [view](const RotationCommitResult& result) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [view, result] {
          if (CImagePreviewView* alive = view->data()) alive->ShowCommitResult(result);
        },
        Qt::QueuedConnection);
  };
}

void CImagePreviewView::ShowCommitResult(const RotationCommitResult& result) {
  // The render library logged what it wrote; only a failure is told, and
  // files of the user's that the write brought back.
  if (result.failure == ImageFailure::kNone) {
    TellBroughtBack(result.broughtBack);
    return;
  }
  std::wstring text =
      GetFileName(result.path) + L": " + GetLangText(RotationFailureTextKey(result.failure));
  if (!result.otherFileKeptAs.empty()) {
    // The turned picture went into the file's place and the other program's
    // file could not go back: say where each one is.
    text = GetFileName(result.path) + L": " + GetLangText(L"IDS_MAINAPP_ROTATE_OTHER_KEPT") +
           L"\n" + GetFileName(result.otherFileKeptAs);
  }
  // With another program's file kept aside the file was turned, and the
  // render library said so.
  if (result.otherFileKeptAs.empty()) {
    LOG(WARNING) << "Rotation of " << result.path << " not written as the view left it: "
                 << ImageFailureLogText(result.failure);
  }
  if (!result.broughtBack.empty()) text += L"\n" + BroughtBackText(result.broughtBack);
  ShowCommandTipText(text);
}

// ---- files ----

// What a save as's write brought, handed from its thread to the window's.
struct CImagePreviewView::SaveAsOutcome {
  std::wstring source;
  std::wstring target;
  // The folder's picture on screen when the write started; empty for none.
  std::wstring shown;
  // The view's object when the file written is the shown picture's own.
  IImageView* overShown = nullptr;
  PictureSaveResult result = PictureSaveResult::kNoPicture;
  std::wstring savedAs;
  std::vector<std::wstring> broughtBack;
};

bool CImagePreviewView::SaveAs() {
  if (!PictureReadyFor("Save as", L"IDS_MAINAPP_NOPICTURE_SAVE")) return false;
  if (!files_) return false;
  if (saveWork_.Busy()) {
    LOG(INFO) << "Save as waits: a save is still being written";
    ShowCommandTip(L"IDS_MAINAPP_WAIT_SAVING");
    return false;
  }
  if (!converter_) converter_ = std::make_unique<CPreviewConverter>(services_.renderSource);
  IFreeImageConvert* converter = converter_->Get();
  if (!converter) return false;
  std::wstring source;
  if (files_->GetPath(CurrentIndex(), &source) != 0 || !PathExists(source)) return false;
  if (!SplitPicturePath(source, nullptr, nullptr, nullptr)) return false;
  SaveDialogRequest request =
      BuildSaveAsRequest(source, IdentifyPictureFormat(source), Config().GetSaveAutoRename() != 0);

  // Beside the picture while its folder exists, else among the user's
  // pictures, else at home: never the program's own folder.
  request.folder = DialogStartFolder(source);
  request.owner = hwnd_;
  // The picture as it is on screen (turned, from whichever decoder showed
  // it), not the file decoded again; shared, not copied. The dialog runs the
  // event loop and the view may show another picture when it closes (a
  // second start): the one the dialog was for is what is saved. A picture
  // held narrower than its file (a 16-bit TIFF or PNG) has its file read again
  // on the writing thread, for its every bit.
  PictureHandOver picture = current_->HandOverPictureToWrite();
  SaveAsHold hold;
  hold.shown = current_;
  saveHold_ = &hold;
  const SaveDialogAnswer answer = RunSaveDialog(request);
  saveHold_ = nullptr;
  if (answer.path.empty()) return true;  // cancelled
  auto outcome = std::make_shared<SaveAsOutcome>();
  outcome->source = source;
  outcome->target = answer.path;
  if (!files_ || files_->GetPath(CurrentIndex(), &outcome->shown) != 0) outcome->shown.clear();
  const bool stillShown = hold.shown && hold.shown == current_;
  if (!stillShown)
    LOG(INFO) << "Save as of " << source << " writes the picture the dialog was for; "
              << (outcome->shown.empty() ? std::wstring(L"nothing") : outcome->shown)
              << " is shown now";
  // Saved over its own file, the picture carries its pending turn there.
  if (stillShown && SameFile(answer.path, source)) outcome->overShown = current_;
  if (!picture) {
    FinishSaveAs(outcome);
    return false;
  }
  // Encoding a large picture takes seconds: the window keeps painting and
  // answering meanwhile, a progress window says what is under way, and a
  // tip says when it is done.
  const bool mayReplace = answer.replaceAgreed;
  // Made a FreeImage picture there too, when its decoder held it otherwise.
  const auto save = [converter, picture, outcome, mayReplace] {
    const std::shared_ptr<const fipImage> shown = picture.Get();
    outcome->result = shown ? converter->SavePicture(*shown, outcome->target, mayReplace,
                                                     &outcome->savedAs, &outcome->broughtBack)
                            : PictureSaveResult::kNoPicture;
  };
  const bool started =
      saveWork_.Start(save, [this, outcome] { FinishSaveAs(outcome); }, GetLangText(L"IDS_MAINAPP_SAVING"), this);
  if (!started) {
    // No thread to be had: written here, as the user asked for it.
    save();
    FinishSaveAs(outcome);
  }
  return true;
}

void CImagePreviewView::FinishSaveAs(const std::shared_ptr<SaveAsOutcome>& outcome) {
  lastSaveWritten_ = outcome->result == PictureSaveResult::kSaved;
  const std::wstring& source = outcome->source;
  std::wstring target = outcome->target;
  TellBroughtBack(outcome->broughtBack);
  if (lastSaveWritten_ && outcome->overShown && outcome->overShown == current_) {
    // The file holds the picture as shown now: turning it again as the view
    // leaves would turn it twice.
    current_->ForgetRotation();
    LOG(INFO) << "Save as wrote over the shown " << source << "; its pending turn is in it";
  }
  if (!lastSaveWritten_) {
    const std::wstring reason = GetLangText(SaveFailureKey(outcome->result));
    LOG(WARNING) << "Save as of " << source << " to " << target << " failed ("
                 << static_cast<int>(outcome->result) << "): " << reason;
    ShowSaveFailure(hwnd_, GetLangText(L"IDS_MAINAPP_SAVEDILOG_TITLE"), reason);
    return;
  }
  const bool beside = !outcome->savedAs.empty() && outcome->savedAs != target;
  if (beside) {
    LOG(WARNING) << "Save as of " << source << ": " << target
                 << " was created by another program meanwhile and is kept; written to "
                 << outcome->savedAs;
    ShowSaveFailure(hwnd_, GetLangText(L"IDS_MAINAPP_SAVEDILOG_TITLE"),
                    SavedBesideText(target, outcome->savedAs));
    target = outcome->savedAs;
  }
  LOG(INFO) << "Save as of " << source << " written to " << target;
  if (!beside && outcome->broughtBack.empty())
    ShowCommandTipText(GetLangText(L"IDS_MAINAPP_SAVED") + L" " + GetFileName(target));
  // A name sorted before the shown one moves it up; the list keeps its
  // current index on the picture on screen. The title follows, and tells
  // the new size of a file written over the shown one.
  if (files_ && !outcome->shown.empty() && InSameFolder(target, outcome->shown))
    files_->Add(target, nullptr);
  UpdateTitle();
}

void CImagePreviewView::KeepPictureForSave() {
  // The save holds its share of the picture already: it only learns that
  // the view let go of it.
  if (saveHold_ && saveHold_->shown == current_) saveHold_->shown = nullptr;
}

bool CImagePreviewView::SaveCurrentFrame() {
  if (!PictureReadyFor("Frame save", L"IDS_MAINAPP_NOPICTURE_SAVE")) return false;
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) path.clear();
  if (!SplitPicturePath(path, nullptr, nullptr, nullptr)) return false;
  // Counted from 1, as the user counts the frames: a still picture is 1.
  int shownFrame = 0;
  int frames = 0;
  shownFrame = current_->GetFrameInfo(&shownFrame, &frames) ? shownFrame + 1 : 1;
  SaveDialogRequest request =
      BuildFrameSaveRequest(path, shownFrame, Config().GetSaveAutoRename() != 0);
  request.owner = hwnd_;
  // Taken before the dialog runs the event loop, in which another picture
  // may come: the frame saved is the one the dialog was for.
  const HBITMAP pixels = current_->GetHBITMAP();
  const QImage frame = pixels ? *pixels : QImage();
  const SaveDialogAnswer answer = RunSaveDialog(request);
  const std::wstring& target = answer.path;
  if (target.empty()) return true;  // cancelled
  std::wstring savedAs;
  std::vector<std::wstring> broughtBack;
  ReplaceFailure why = ReplaceFailure::kNone;
  const FrameWriteResult result =
      WriteFrameFile(frame, target, answer.replaceAgreed, &savedAs, &broughtBack, &why);
  TellBroughtBack(broughtBack);
  if (result == FrameWriteResult::kWritten) {
    if (!savedAs.empty() && savedAs != target) {
      LOG(WARNING) << "Frame of " << path << ": " << target
                   << " was created by another program meanwhile and is kept; written to "
                   << savedAs;
      ShowCommandTipText(SavedBesideText(target, savedAs));
    }
    return true;
  }
  LOG(WARNING) << "Frame of " << path << " not saved as " << target << ": "
               << static_cast<int>(result);
  const wchar_t* placeReason = ReplaceFailureTextKey(why);
  ShowCommandTip(placeReason                              ? placeReason
                 : result == FrameWriteResult::kNameTaken ? L"IDS_MAINAPP_FAIL_SAVE_NAMETAKEN"
                                                          : L"IDS_MAINAPP_FAIL_SAVEFRAME");
  return false;
}

bool CImagePreviewView::Print(HWND owner) {
  if (!PictureReadyFor("Print", L"IDS_MAINAPP_NOPICTURE_PRINT")) return false;
  if (!owner) owner = GetWindowHandle(window());
  if (!owner) owner = hwnd_;
  if (current_->Print(owner)) return true;
  LOG(WARNING) << "Print of " << GetCurrentPath() << " not started: no picture to print";
  ShowCommandTip(L"IDS_MAINAPP_FAIL_PRINT");
  return false;
}

bool CImagePreviewView::CopyToClipboard() {
  if (!PictureReadyFor("Copy", L"IDS_MAINAPP_NOPICTURE_COPY")) return false;
  if (current_->CopyToClipboard(hwnd_)) return true;
  LOG(WARNING) << "Copy of " << GetCurrentPath() << " failed: no picture to copy";
  ShowCommandTip(L"IDS_MAINAPP_FAIL_COPY");
  return false;
}

bool CImagePreviewView::DeleteCurrent() {
  // A picture still decoding is deleted by its file: the decode is given up.
  if (!files_ || (!current_ && !IsPictureLoading())) return false;
  const bool confirm = Config().GetDelFileToTipsDlg() != 0;
  std::wstring path;
  if (files_->GetPath(CurrentIndex(), &path) != 0) return false;
  // The view asks itself, before the main window is disabled (a disabled
  // window would take its question box with it); the list asks no more.
  if (confirm && !AskToDelete(path)) return false;
  // The turn goes with the picture: written before the file moves, which
  // would otherwise leave the write's result at the old name.
  CommitPendingTurn(true);
  int next = 0;
  int result = 0;
  {
    // The main window takes no input while the file goes.
    ScopedDisable disabled(window());
    result = files_->Delete(path, true, &next);
  }
  if (result != 0) {
    ShowDeleteRefused(path, result);
    return false;
  }
  CancelCrop();
  input_.SetCursorMode(kCursorArrow);
  origin_ = POINT{0, 0};
  // The deleted picture, and every cached one under an index that moved.
  animation_.Stop(current_);
  if (current_ != errorPicture_.get() && provider_) {
    provider_->Unuse(current_);
    provider_->Release(current_, true);
  }
  current_ = nullptr;
  if (provider_) provider_->ReleaseLoaded();
  int count = 0;
  if (files_->GetCount(&count) != 0) return true;
  if (count == 0) {
    loadState_ = PreviewLoadState::kNone;
    if (host_) host_->ShowDefaultPage();
    UpdateTitle();
    update();
    return true;
  }
  // The list made the picture after the deleted one current (next).
  StepIndex(0);
  return true;
}

bool CImagePreviewView::AskToDelete(const std::wstring& path) {
  const bool agreed = services_.deleteQuestion ? services_.deleteQuestion(path)
                                               : AskToMoveToTrash(this, path);
  if (!agreed) LOG(INFO) << "Delete of " << path << " declined";
  return agreed;
}

void CImagePreviewView::ShowDeleteRefused(const std::wstring& path, int answer) {
  using win::shell::TrashFailure;
  const TrashFailure reason = TrashFailureOfDeleteAnswer(answer);
  // Not in the list any more: nothing was asked of the trash.
  if (reason == TrashFailure::kNone) return;
  const wchar_t* key = L"IDS_MAINAPP_DELETE_FAIL_OTHER";
  switch (reason) {
    case TrashFailure::kNotSupported: key = L"IDS_MAINAPP_DELETE_FAIL_NOTRASH"; break;
    case TrashFailure::kPermissionDenied: key = L"IDS_MAINAPP_DELETE_FAIL_DENIED"; break;
    case TrashFailure::kNotFound: key = L"IDS_MAINAPP_DELETE_FAIL_MISSING"; break;
    default: break;
  }
  LOG(WARNING) << "Delete of " << path << " refused by the trash ("
               << win::shell::TrashFailureName(reason) << "); the picture stays";
  ShowCommandTip(key);
}

// ---- the desktop and other programs ----

void CImagePreviewView::SetWallpaper(int id) {
  if (RefusedOnErrorPicture(L"IDS_MAINAPP_NOPICTURE_WALLPAPER", "Wallpaper")) return;
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) return;
  const int arrangement = id - Item::kWallpaperCentred;
  if (arrangement < 0 || arrangement > 2) return;
  WallpaperError error;
  if (SetPictureAsWallpaper(path, arrangement, &error)) return;
  LOG(WARNING) << "Wallpaper " << path << " not set: " << static_cast<int>(error.failure) << " "
               << error.detail;
  ShowCommandTip(WallpaperFailureTextKey(error.failure));
}

void CImagePreviewView::ShowInFileManager() {
  std::wstring path;
  if (!files_ || files_->GetPath(CurrentIndex(), &path) != 0) return;
  const std::string native = ToNativePath(path);
  if (win::shell::ShowItemInFileManager(win::shell::FileUriOf(native))) return;
  std::wstring folder;
  if (!SplitPicturePath(path, &folder, nullptr, nullptr)) return;
  if (!win::shell::OpenWithDefaultApplication(win::shell::FileUriOf(ToNativePath(folder)))) {
    LOG(WARNING) << "Folder of " << path << " not shown: no file manager answered";
    ShowCommandTip(L"IDS_MAINAPP_FAIL_SHOWFOLDER");
  }
}

void CImagePreviewView::SetWheelMode(int mode) {
  Config().SetMouseWheelStatus(mode);
  UpdateMenuStates();
}

void CImagePreviewView::StartCrop() {
  // A picture still loading has nothing to crop yet.
  if (!PictureReadyFor("Crop", L"IDS_MAINAPP_NOPICTURE_CROP")) return;
  if (!crop_) crop_ = std::make_unique<CCropSelection>();
  FitToView(true);
  crop_->Start(this, files_.get());
  update();
}

bool CImagePreviewView::CancelCrop() {
  if (!IsCropActive()) return false;
  crop_->End();
  unsetCursor();
  input_.ApplyCursor();
  update();
  return true;
}

bool CImagePreviewView::IsCropActive() const { return crop_ && crop_->IsActive(); }

void CImagePreviewView::SaveCrop() {
  if (!IsCropActive()) {
    // Ended while the press was queued: the bar takes the mouse again.
    if (crop_ && crop_->Bar()) crop_->Bar()->SetBusy(false);
    return;
  }
  // Crop mode ends once the file is written.
  crop_->Save();
}

void CImagePreviewView::TellIfSettingsNotSaved() {
  SettingsSaveFailure failure = SettingsSaveFailure::kNone;
  if (NotifyConfigRefresh(Config(), 5000, 3000, &failure) != ConfigRefreshOutcome::kSaveFailed)
    return;
  LOG(ERROR) << "The wheel's mode was not saved to " << Config().GetUserIniPath() << ": "
             << SettingsSaveFailureLogText(failure) << "; the file is left as it was";
  if (const wchar_t* key = SettingsSaveFailureKey(failure)) ShowCommandTip(key);
}

void CImagePreviewView::StartScreenCapture() {
  const std::vector<std::wstring> args{ProgramFolder() + L"Lumosnap", L"-open"};
  if (const int error = StartProgram(args))
    LOG(WARNING) << "Screen capture " << args.front() << " not started: " << error;
}

void CImagePreviewView::OpenSettingsProgram() {
  const std::wstring path = ProgramFolder() + L"Lumoprefs";
  if (!PathExists(path)) {
    LOG(WARNING) << "Settings program " << path << " missing";
    return;
  }
  // Named the window it is to stand above: a viewer kept on top (full
  // screen) would otherwise hide it.
  std::vector<std::string> environment;
  const std::string owner = win::OwnerWindowEnvironment(window() ? window()->windowHandle() : nullptr);
  if (!owner.empty()) environment.push_back(owner);
  const int error = services_.startProcessWith ? services_.startProcessWith({path}, environment)
                    : services_.startProcess     ? services_.startProcess({path})
                                                 : SpawnDetachedWith({path}, environment);
  if (error) LOG(WARNING) << "Settings program " << path << " not started: " << error;
}

std::wstring CImagePreviewView::ProgramFolder() const {
  return services_.programFolder.empty() ? GetExeFolder() : services_.programFolder;
}

int CImagePreviewView::StartProgram(const std::vector<std::wstring>& args) {
  return services_.startProcess ? services_.startProcess(args) : SpawnDetached(args);
}

void CImagePreviewView::TellBroughtBack(const std::vector<std::wstring>& broughtBack) {
  if (!broughtBack.empty()) ShowCommandTipText(BroughtBackText(broughtBack));
}

SaveDialogAnswer CImagePreviewView::RunSaveDialog(const SaveDialogRequest& request) {
  return services_.saveDialog ? services_.saveDialog(request) : RunQtSaveDialog(request);
}

bool CImagePreviewView::RefusedOnErrorPicture(const wchar_t* tipKey, const char* command) {
  // The error picture stands in for a file that could not be shown: it is
  // the viewer's own placeholder, never the user's picture, so a command
  // that takes the shown picture has nothing to take.
  if (!IsErrorShown() && !(current_ && current_ == errorPicture_.get())) return false;
  LOG(INFO) << command << " refused: the error picture is shown for " << GetCurrentPath();
  ShowCommandTip(tipKey);
  return true;
}

bool CImagePreviewView::PictureReadyFor(const char* command, const wchar_t* noPictureKey) {
  if (RefusedOnErrorPicture(noPictureKey, command)) return false;
  if (RefusedWhileLoading(command)) return false;
  if (current_ && IsLoaded()) return true;
  LOG(INFO) << command << " refused: no picture is shown";
  return false;
}

bool CImagePreviewView::RefusedWhileLoading(const char* command) {
  // The pixels are not here yet: the user is told so, rather than the
  // command doing nothing, or acting later on a picture they may have left.
  if (!IsPictureLoading()) return false;
  LOG(INFO) << command << " waits: " << latePath_ << " is still loading";
  ShowCommandTip(L"IDS_MAINAPP_WAIT_LOADING");
  return true;
}

void CImagePreviewView::ShowCommandTip(const std::wstring& key) {
  timers_.Stop(kTipsTimer);
  popups_.ShowTip(key);
  timers_.Start(kTipsTimer, kFailureTipsMs);
  LOG(INFO) << "Tip shown: " << GetLangText(key);
}

void CImagePreviewView::ShowCommandTipText(const std::wstring& text) {
  timers_.Stop(kTipsTimer);
  popups_.ShowTipText(text);
  timers_.Start(kTipsTimer, kFailureTipsMs);
  LOG(INFO) << "Tip shown: " << text;
}

}  // namespace LM
