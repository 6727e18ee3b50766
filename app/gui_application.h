#pragma once
// The viewer's Qt application. Qt ends the process when it cannot reach a
// window system, so the viewer asks first (the platform layer tries the
// connection Qt would make) and, without one, starts no user interface
// instead of dying.

#include <functional>
#include <memory>

class QApplication;

namespace LM {

// Runs once the window system is known to answer, before Qt connects to it
// (the longest side of the X screen in pixels, 0 where it is not known).
using BeforeGuiApplication = std::function<void(int screenSide)>;

// A new QApplication, or null when one exists already or there is no window
// system that can be opened (the reason is logged). The caller keeps it alive as long as any Qt object is used.
std::unique_ptr<QApplication> CreateGuiApplication(const BeforeGuiApplication& before = {});

}  // namespace LM
