#pragma once
// The viewer's Qt application. Qt ends the process when it cannot reach a
// window system, so the viewer asks first (the platform layer tries the
// connection Qt would make) and, without one, starts no user interface
// instead of dying.

#include <memory>

class QApplication;

namespace LM {

// A new QApplication, or null when one exists already or there is no window
// system that can be opened (the reason is logged). The caller keeps it alive as long as any Qt object is used.
std::unique_ptr<QApplication> CreateGuiApplication();

}  // namespace LM
