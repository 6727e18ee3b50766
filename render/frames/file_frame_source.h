#pragma once
// An animation file read where its reader asks, never held whole: a file
// past the size read into memory still plays by its own reader.

#include <memory>

#include "platform/base/regular_file.h"
#include "render/frames/frame_canvas.h"

namespace LM {

// The opened file, kept open while the source lives. A read the file no
// longer holds (another program cut it short) gives no bytes.
std::shared_ptr<const FrameSource> FileSource(std::shared_ptr<const base::RegularFile> file);

}  // namespace LM
