#pragma once
// The viewer's Qt application. Qt ends the process when it cannot reach a
// window system, so the viewer asks first and, without one, starts no user
// interface instead of dying.

#include <memory>

class QApplication;

namespace LM {

// Whether a Qt platform is named (QT_QPA_PLATFORM) or a display can be
// expected (DISPLAY or WAYLAND_DISPLAY).
bool HasWindowSystem();

// A new QApplication, or null when one exists already or there is no window
// system. The caller keeps it alive as long as any Qt object is used.
std::unique_ptr<QApplication> CreateGuiApplication();

}  // namespace LM
