#pragma once
// Takes away the launcher's first look once the viewer has painted the
// picture itself. UI thread, with the QGuiApplication alive; call it right
// after the first paint of the picture.

namespace LM::win {

// On X11 the removal goes through the toolkit's own connection, so it reaches
// the server after the paint. Elsewhere, and on every call after the first,
// nothing happens.
void DismissFirstLook();

}  // namespace LM::win
