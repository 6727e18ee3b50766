/*
 * Gives each ImageFailure a language text key and an English log phrase from one table, searched
 * by value. The rotation and reduced-picture keys narrow any failure down to a few messages. A
 * per-thread slot carries a failure's extra detail: the first note since the last take is kept,
 * and taking it returns that note and empties the slot.
 */
#include "render/shared/image_failure.h"

#include <utility>

namespace LM {

namespace {
struct FailureText {
  ImageFailure failure;
  const wchar_t* key;
  const char* log;
};
// Entries need not follow enum order, since Lookup compares values. kStillLoading and kCancelled
// share one key, so a cancelled picture reads as still loading.
constexpr FailureText kFailureTexts[] = {
    {ImageFailure::kNone, L"", "no failure"},
    {ImageFailure::kNotRegularFile, L"IDS_MAINAPP_FAIL_NOTFILE", "not a regular file"},
    {ImageFailure::kUnreadable, L"IDS_MAINAPP_FAIL_UNREADABLE", "the file cannot be read"},
    {ImageFailure::kNotAPicture, L"IDS_MAINAPP_FAIL_NOTPICTURE", "not a picture"},
    {ImageFailure::kOverPixelBudget, L"IDS_MAINAPP_FAIL_TOOLARGE", "over the pixel budget"},
    {ImageFailure::kDamaged, L"IDS_MAINAPP_FAIL_DAMAGED", "the picture is damaged"},
    {ImageFailure::kDecoderDied, L"IDS_MAINAPP_FAIL_DECODERDIED", "the decoder died"},
    {ImageFailure::kStillLoading, L"IDS_MAINAPP_FAIL_LOADING", "still loading"},
    {ImageFailure::kReadOnly, L"IDS_MAINAPP_FAIL_READONLY", "the file or folder is read-only"},
    {ImageFailure::kCannotWriteFormat, L"IDS_MAINAPP_FAIL_FORMAT",
     "the format cannot be written back"},
    {ImageFailure::kWriteFailed, L"IDS_MAINAPP_FAIL_WRITE", "writing the file failed"},
    {ImageFailure::kFileChanged, L"IDS_MAINAPP_FAIL_CHANGED",
     "the file was changed by another program"},
    {ImageFailure::kOutOfMemory, L"IDS_MAINAPP_FAIL_NOMEMORY", "not enough memory"},
    {ImageFailure::kDiskFull, L"IDS_MAINAPP_FAIL_DISKFULL", "the disk is full"},
    {ImageFailure::kOverFileBudget, L"IDS_MAINAPP_FAIL_FILETOOLARGE",
     "the file is too large for the viewer"},
    {ImageFailure::kTookTooLong, L"IDS_MAINAPP_FAIL_TOOKTOOLONG", "the decode took too long"},
    // Not the picture's fault: asked for again, it may well be shown.
    {ImageFailure::kMachineBusy, L"IDS_MAINAPP_FAIL_BUSY",
     "the machine is busy: the decode was given too little time to end"},
    // Never shown: nobody waits for a cancelled picture. Asked for again, it
    // is still to come.
    {ImageFailure::kCancelled, L"IDS_MAINAPP_FAIL_LOADING", "the decode was cancelled"},
    {ImageFailure::kUnsupportedKind, L"IDS_MAINAPP_FAIL_UNSUPPORTEDKIND",
     "this kind of file cannot be read here"},
    {ImageFailure::kCannotKeepForm, L"IDS_MAINAPP_FAIL_KEEPFORM",
     "the file's stored form (grey with alpha, CMYK among other pages) cannot be written back as it is"},
    {ImageFailure::kCannotKeepRuns, L"IDS_MAINAPP_FAIL_KEEPRUNS",
     "the BMP's run-length rows cannot be written back as they are"},
};

// A linear scan over this small table. A value missing from it falls back to the first entry: an
// empty key and "no failure".
const FailureText& Lookup(ImageFailure failure) {
  for (const FailureText& entry : kFailureTexts) {
    if (entry.failure == failure) return entry;
  }
  return kFailureTexts[0];
}
}  // namespace

const wchar_t* ImageFailureTextKey(ImageFailure failure) { return Lookup(failure).key; }
// Failures the user can act on keep their own key. Memory gets a rotation-specific key, and
// anything else, such as kDamaged, reports the failed-write key.
const wchar_t* RotationFailureTextKey(ImageFailure failure) {
  switch (failure) {
    case ImageFailure::kNone: return L"";
    case ImageFailure::kReadOnly:
    case ImageFailure::kCannotWriteFormat:
    case ImageFailure::kCannotKeepForm:
    case ImageFailure::kCannotKeepRuns:
    case ImageFailure::kFileChanged:
    case ImageFailure::kDiskFull: return Lookup(failure).key;
    case ImageFailure::kOutOfMemory: return L"IDS_MAINAPP_FAIL_ROTATE_NOMEMORY";
    default: return Lookup(ImageFailure::kWriteFailed).key;
  }
}

// Every failure except none and out of memory gives the not-full key.
const wchar_t* ReducedPictureTextKey(ImageFailure failure) {
  switch (failure) {
    case ImageFailure::kNone: return L"";
    case ImageFailure::kOutOfMemory: return L"IDS_MAINAPP_REDUCED_NOMEMORY";
    default: return L"IDS_MAINAPP_REDUCED_NOTFULL";
  }
}

const char* ImageFailureLogText(ImageFailure failure) { return Lookup(failure).log; }

namespace {
// thread_local, so a load running on one thread never sees another thread's note.
thread_local std::string failureDetail;
}  // namespace

// Only the first note is kept: later ones are dropped until a take. An empty detail leaves the
// slot empty, so a later note can still fill it.
void NoteFailureDetail(std::string detail) {
  if (failureDetail.empty()) failureDetail = std::move(detail);
}

// std::exchange returns the held note and leaves an empty string behind, which readies the slot
// for the next load.
std::string TakeFailureDetail() { return std::exchange(failureDetail, std::string()); }

}  // namespace LM
