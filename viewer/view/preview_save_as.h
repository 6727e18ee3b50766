#pragma once
// Saving the shown picture under another name: what the save dialogs are
// asked (names, filters, folder) for the picture and for one of its frames,
// the dialog itself, the frame's writing, and the format converter the view
// hands whole files to. UI thread only.

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "common/replace_file.h"
#include "render/output/free_image_convert.h"
#include "viewer/view/image_preview_view.h"

namespace LM {

class IFreeImageConvert;
class IRenderFactorySource;

using SaveDialogRequest = PreviewViewServices::SaveDialogRequest;
using SaveDialogAnswer = PreviewViewServices::SaveDialogAnswer;

// The picture a save-as dialog was opened for. The dialog runs the event
// loop, and a second start may show another picture meanwhile: what the
// user confirms is still saved from the picture the dialog was for, which
// the save shares (read-only) from before the dialog opened.
struct SaveAsHold {
  // The view's object while the view still shows it; null once it let go.
  IImageView* shown = nullptr;
};

// The folder (with its separator), the name without extension and the
// extension without dot; false when the path has no folder.
bool SplitPicturePath(const std::wstring& path, std::wstring* folder, std::wstring* name,
                      std::wstring* extension);
// The FreeImage format of the file's content, else of its name; -1 unknown.
int IdentifyPictureFormat(const std::wstring& path);
// Whether two paths lie in the same folder, compared exactly: two folders
// whose names differ only in case are two folders.
bool InSameFolder(const std::wstring& a, const std::wstring& b);

// The save-as dialog for a picture of sourceFormat: the source's own types
// first when FreeImage writes its format, then the other everyday types;
// the proposed name keeps the source's extension when writable, else png.
SaveDialogRequest BuildSaveAsRequest(const std::wstring& source, int sourceFormat,
                                     bool autoRename);
// The frame save's dialog: "<name>_<frame>.png" among PNG (chosen first),
// JPG, BMP, GIF; frame as the user counts them, from 1.
SaveDialogRequest BuildFrameSaveRequest(const std::wstring& source, int frame, bool autoRename);

// The name in a save dialog once the user chose the type of
// `chosenPatterns`: its extension becomes the type's first when it is one of
// the offered types' ("b_3.png" with JPG chosen gives "b_3.jpg"); a name
// without one, or with one the user picked outside the offer, stays.
std::wstring NameForChosenType(const std::wstring& name, const std::wstring& chosenPatterns,
                               const std::vector<std::wstring>& offeredPatterns);

// The name a save goes to: the typed name when its extension names a type
// FreeImage writes (whatever type was chosen), else the typed name with the
// chosen type's first extension ("*.jpg;*.jpeg" gives ".jpg").
std::wstring SaveTargetForChoice(const std::wstring& typed, const std::wstring& chosenPatterns);

// The language key of the reason a save as failed.
const wchar_t* SaveFailureKey(PictureSaveResult result);

// Tells why a save as failed, in a message box over the owner's window that
// does not hold up the caller.
void ShowSaveFailure(HWND owner, const std::wstring& title, const std::wstring& reason);

// The desktop's save dialog; the chosen path (its extension settled by
// SaveTargetForChoice, a replace asked about that final name), empty when
// cancelled, and whether the user agreed to replace a file found there.
SaveDialogAnswer RunQtSaveDialog(const SaveDialogRequest& request);

// Writes the frame's pixels as the format the target's name says, through
// a temporary file renamed over the target: on failure the target is as it
// was and nothing is left behind. Without mayReplace the target is only
// ever created (see SavedBesideText); savedAs receives the path written,
// why the reason of a write that failed.
enum class FrameWriteResult {
  kWritten,
  kNoPixels,
  kUnknownFormat,
  kEncodeFailed,
  kWriteFailed,
  kDiskFull,
  kNameTaken,
};
FrameWriteResult WriteFrameFile(const QImage& frame, const std::wstring& target,
                                bool mayReplace = true, std::wstring* savedAs = nullptr,
                                std::vector<std::wstring>* broughtBack = nullptr,
                                ReplaceFailure* why = nullptr);

// What the user is told when a save put back files that an interrupted save
// had hidden in its folder under temporary names; empty when there were
// none. The paths are logged.
std::wstring BroughtBackText(const std::vector<std::wstring>& broughtBack);

// What the user is told when a file appeared at `target` while the picture
// was written, which went to `savedAs` instead.
std::wstring SavedBesideText(const std::wstring& target, const std::wstring& savedAs);

// The view's converter, made on first use; it keeps the render library
// loaded for as long as it lives.
class CPreviewConverter {
 public:
  explicit CPreviewConverter(IRenderFactorySource* source) : source_(source) {}
  ~CPreviewConverter();
  CPreviewConverter(const CPreviewConverter&) = delete;
  CPreviewConverter& operator=(const CPreviewConverter&) = delete;

  // Null when the render library cannot make one.
  IFreeImageConvert* Get();

 private:
  IRenderFactorySource* source_;
  IFreeImageConvert* converter_ = nullptr;
};

}  // namespace LM
