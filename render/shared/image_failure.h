#pragma once
// Why a picture could not be shown, or a rotation not written back. Carried
// from the decoder through the loader to the view, which shows the text of
// ImageFailureTextKey in a tip, and written to the debug log as is.

#include <functional>
#include <string>
#include <vector>

namespace LM {

enum class ImageFailure : int {
  kNone = 0,
  kNotRegularFile,     // a folder, FIFO, device or socket where a picture was expected
  kUnreadable,         // missing, no permission, or an I/O error
  kNotAPicture,        // no decoder recognises the content
  kOverPixelBudget,    // the declared size is beyond what the viewer decodes
  kDamaged,            // a decoder refused the content
  kDecoderDied,        // the isolated decoder crashed
  kStillLoading,       // the decode outlasted the wait; the picture follows when ready
  kReadOnly,           // rotation: the file or its folder cannot be written
  kCannotWriteFormat,  // rotation: the format cannot be written back without loss
  kWriteFailed,        // rotation: writing the file failed
  kFileChanged,        // rotation: another program replaced, changed or removed the file
  kOutOfMemory,        // not enough memory for the pixels
  kDiskFull,           // rotation: the disk or the quota is full
  kOverFileBudget,     // the file is larger than the viewer reads for what it declares
  kTookTooLong,        // the isolated decoder outlasted its time and was stopped
  kCancelled,          // the picture was no longer wanted and its decode was ended
  kCannotKeepForm,     // rotation: the encoder cannot keep how the file stores its picture
  kUnsupportedKind,    // a sound file of a kind of its format no decoder here reads
  kCannotKeepRuns,     // rotation: the encoder cannot write a BMP's run-length rows
  kMachineBusy,        // the isolated decoder was given too little of the machine to end in time
};

// What became of a turn the view committed: written (kNone), or why not.
struct RotationCommitResult {
  std::wstring path;
  int quarterTurns = 0;  // net clockwise turn, 1 to 3
  ImageFailure failure = ImageFailure::kNone;
  // With kFileChanged: where another program's file, found in the picture's
  // place after the turned one went there and not movable back, now lies.
  std::wstring otherFileKeptAs;
  // Files that may be the user's, which an interrupted save had left under a
  // temporary name in the folder and this write brought back beside their
  // names (logged where they came back).
  std::vector<std::wstring> broughtBack;
};
// Told once, on the thread that wrote the file, when a commit has ended.
using RotationCommitReport = std::function<void(const RotationCommitResult& result)>;

// The language text key (IDS_...) that tells the user the reason.
const wchar_t* ImageFailureTextKey(ImageFailure failure);
// The key that says why a turn did not reach the file: read-only, a format
// that cannot take it, a file changed by another program, too little
// memory, a full disk, else a failed write (whatever else went wrong, the user learns
// that the file was not changed).
const wchar_t* RotationFailureTextKey(ImageFailure failure);
// The key that tells the user the picture is shown from a reduced decode,
// and why: memory is short, else the full picture could not be decoded.
const wchar_t* ReducedPictureTextKey(ImageFailure failure);
// A short English phrase for the debug log.
const char* ImageFailureLogText(ImageFailure failure);

// What a decoder learnt of a refusal beyond its reason (sizes, a reader's
// own words), kept for the one line the open writes to the log. Per
// thread, as a load runs on one; the first note of a load is kept.
void NoteFailureDetail(std::string detail);
// The note since the last take (empty when none), forgotten.
std::string TakeFailureDetail();

}  // namespace LM
