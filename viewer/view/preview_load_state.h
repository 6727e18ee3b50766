#pragma once
// Where the image view is with the picture of its current index. The reason
// of a failed load travels with it, so the view can say why.

#include "render/shared/image_failure.h"

namespace LM {

enum class PreviewLoadState {
  kNone,           // no picture asked for, or the folder was closed
  kLoading,        // the decode outlasted the wait; the picture follows
  kLoaded,         // the picture is shown
  kLoadingFailed,  // the error picture is shown; the failure says why
};

}  // namespace LM
