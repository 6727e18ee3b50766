#pragma once
// Why a picture could not be shown, or a rotation not written back. Carried
// from the decoder through the loader to the view, which shows the text of
// ImageFailureTextKey in a tip, and written to the debug log as is.

#include <functional>
#include <string>

namespace LM {

enum class ImageFailure : int {
  kNone = 0,
  kNotRegularFile,     // a folder, FIFO, device or socket where a picture was expected
  kUnreadable,         // missing, no permission, or an I/O error
  kNotAPicture,        // no decoder recognises the content
  kOverPixelBudget,    // the declared size is beyond what the viewer decodes
  kDamaged,            // a decoder refused the content
  kDecoderDied,        // the isolated decoder crashed or went over its limits
  kStillLoading,       // the decode outlasted the wait; the picture follows when ready
  kReadOnly,           // rotation: the file or its folder cannot be written
  kCannotWriteFormat,  // rotation: the format cannot be written back without loss
  kWriteFailed,        // rotation: writing the file failed
  kNoMemory,           // the process cannot map what the picture needs
};

// Told, on the thread that releases the picture, when a turn that was to
// reach the file as the picture is released could not be written.
using WriteBackReport = std::function<void(const std::wstring& path, ImageFailure failure)>;

// The language text key (IDS_...) that tells the user the reason.
const wchar_t* ImageFailureTextKey(ImageFailure failure);
// The key that says why a turn did not reach the file: read-only, a format
// that cannot take it, else a failed write (whatever else went wrong, the
// user learns that the file was not changed).
const wchar_t* RotationFailureTextKey(ImageFailure failure);
// A short English phrase for the debug log.
const char* ImageFailureLogText(ImageFailure failure);

}  // namespace LM
