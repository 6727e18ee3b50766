#pragma once
// Commits a decoder's pending turn and waits for it, as the view does when
// it leaves the picture.

#include "render/views/image_view_impl.h"
#include "render/turns/rotation_write_back.h"

namespace lumo::test {

inline LM::ImageFailure CommitNow(LM::IImageViewImpl& view) {
  return LM::CommitTurn(view.TakePendingTurn());
}

}  // namespace lumo::test
