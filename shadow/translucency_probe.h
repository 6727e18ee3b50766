#pragma once
// What the running desktop allows for the window shadow. Needs the
// QGuiApplication; UI thread only.

class QWidget;

namespace LM::edge {

// True when a translucent top-level window can be placed around another one
// and shows as such: X11 with a compositor running.
bool CurrentPlatformPlacesTranslucentWindows();

// A frameless top-level window with a translucent background: it can keep a
// transparent margin for its own shadow.
bool HasTransparentMargin(const QWidget* window);

}  // namespace LM::edge
