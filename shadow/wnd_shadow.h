#pragma once
// A soft drop shadow for a top-level window.
//
// Where the desktop shows translucent top-level windows where they are put
// (X11 with a compositor), the shadow is a window of its own: translucent,
// click-through, never focused, kept around the parent, 5 pixels larger on
// every side. Elsewhere (Wayland, offscreen, X11 without a compositor) a
// parent that is frameless with a translucent background gets the shadow in
// its own outer 5 pixels, which it keeps transparent (ParentMarginNeeded
// tells it to); any other parent gets no shadow.
//
// Call Initialize once per process after the QApplication exists; give each
// top-level window at most one shadow, Create it once the window exists, and
// keep the object until the window is gone (a shadow destroyed earlier lets
// go of its parent). UI thread only.

#include <QPointer>

#include <map>
#include <memory>

#include "shadow/edge_export.h"
#include "shadow/gdi_adapter.h"
#include "shadow/shadow_geometry.h"

class CDrawImage;
class QObject;
class QWidget;

class LUMO_EDGE_API CWndShadow {
 public:
  // Shows a picture in a shadow window at a position, at the picture's size.
  using UpdateLayeredWindowProc = BOOL (*)(HWND window, POINT position, const QImage* picture);

  // False when already initialised or without a QGuiApplication.
  static bool Initialize(HINSTANCE instance);

  CWndShadow();
  virtual ~CWndShadow();
  // The original copied the owned picture and window along; never copied.
  CWndShadow(const CWndShadow&) = delete;
  CWndShadow& operator=(const CWndShadow&) = delete;

  // Nothing without Initialize, for a handle that is not a live top-level
  // window, for a window that has a shadow already, or where no placement
  // fits (see above).
  void Create(HWND parent);

  // Pixels a main window that wants a shadow keeps transparent on every side:
  // the margin where the shadow cannot be a window of its own, else 0.
  static int ParentMarginNeeded();

  static HINSTANCE s_hInstance;
  // Set by Initialize; marks the class as initialised.
  static UpdateLayeredWindowProc s_UpdateLayeredWindow;
  static std::map<HWND, CWndShadow*> s_Shadowmap;

 protected:
  static LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Update(HWND parent);
  void DrawBackground(HDC dc, int width, int height, CDrawImage* picture);
  void DrawPngHorizontalAlignment(HDC dc, HDC source, int mode, int x, int y, int width,
                                  int height, RECT* sourceRect);
  void DrawPngVerticalAlignment(HDC dc, HDC source, int mode, int x, int y, int width,
                                int height, RECT* sourceRect);
  void DrawPngHorizontalVerticalAlignment(HDC dc, HDC source, int modeX, int modeY, int x, int y,
                                          int width, int height, RECT* sourceRect);

  // The window showing the shadow (null before Create and after the parent's
  // end) and how it is placed.
  HWND GetShadowWindow() const { return shadowWnd_; }
  LM::edge::ShadowPlacement GetPlacement() const { return placement_; }
  // Answers the desktop question for the next Create calls instead of the
  // probe: 1 places shadow windows, 0 does not, -1 asks the desktop again.
  static void SetPlatformPlacesWindowsForTesting(int answer);

 private:
  static bool PlatformPlacesWindows();
  void OnParentMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void ShowShadow();
  void HideShadow();
  void MoveShadow();
  void DestroyShadowWindow();
  bool ParentMinimisedOrMaximised() const;

  static bool s_platformPlacesWindows;
  static int s_forcedPlatformAnswer;

  CDrawImage* picture_ = nullptr;
  HWND shadowWnd_ = nullptr;
  // Stands where the parent's previous window procedure was kept: the hook
  // that feeds ParentProc, removed when the shadow goes first.
  std::unique_ptr<QObject> parentHook_;
  BYTE status_ = 0;
  signed char margin_ = LM::edge::kShadowMargin;
  LPARAM lastSize_ = 0;
  bool updatePending_ = false;
  HWND parent_ = nullptr;
  QPointer<QWidget> parentWidget_;
  QPointer<QWidget> shadowWidget_;
  LM::edge::ShadowPlacement placement_ = LM::edge::ShadowPlacement::kNone;
};
