// picture_road FILE LOGFOLDER [SHOWN.png [PAINTED.png]]: loads one picture as the
// viewer's image loader does (a render-library image view, the loader's
// flags, the information its title is built from) and prints the reason it
// was refused, or "loaded", then what it logged meanwhile (in LOGFOLDER).
// Exit 0 when loaded, 1 when refused, 3 when
// the shown picture could not be written. With SHOWN.png, the picture as
// shown (the copy the clipboard gets) is written there, for tests that look
// at its pixels; with PAINTED.png too, the picture as the window paints it
// at actual size (transparency on the checkerboard), which is not read from
// the copy: a picture whose paint goes wrong while its copy is right shows
// there; the scaled copies a zoom asks for are then made before it exits, as
// the window's pre-scaler makes them. The tests run it in a child process
// under an address-space limit and a time bound.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <chrono>
#include <memory>
#include <thread>

#include <FreeImagePlus.h>
#include <QGuiApplication>
#include <QImage>

#include "platform/base/logging.h"
#include "platform/base/utf_string_conversions.h"
#include "platform/win/ui/device_context.h"
#include "platform/win/ui/window_api.h"
#include "render/shared/image_failure.h"
#include "render/views/image_view_facade.h"
#include "render/views/library_messages.h"
#include "render/views/image_rescale_loader.h"
#include "render/output/shown_picture.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: picture_road FILE LOGFOLDER [SHOWN.png [PAINTED.png]]\n");
    return 2;
  }
  logging::SetLogFolder(argv[2]);
  QGuiApplication app(argc, argv);
  // The libraries' own messages go to the log, as while the viewer's render
  // factory lives.
  LM::InstallLibraryMessageHandlers();
  // Bound to a window as the loader binds it: the decoder of the window's
  // pictures, not the windowless fallback alone.
  QObject window;
  LM::CImageView view(RGB(0, 0, 0));
  view.SetHostWindow(RegisterWindow(&window));
  // The image loader's flags.
  const bool loaded = view.Load(base::UTF8ToWide(argv[1]), 6);
  // The window's title is built next, from the picture's information and
  // its EXIF tags.
  if (loaded) view.GetImageInfo();
  std::printf("%s\n", loaded ? "loaded" : LM::ImageFailureLogText(view.GetLastFailure()));
  std::ifstream log(logging::GetLogFilePath());
  std::cout << std::flush << log.rdbuf() << std::flush;
  if (!loaded) return 1;
  if (argc >= 4) {
    const std::unique_ptr<fipImage> shown(view.CloneImage());
    if (!shown || !shown->isValid()) return 3;
    const QImage copied = LM::ImageForTransfer(*shown);
    if (copied.isNull() || !copied.save(QString::fromLocal8Bit(argv[3]), "PNG")) return 3;
  }
  if (argc == 5) {
    view.ActualSize();
    SIZE size{};
    if (!view.GetDisplaySize(&size)) return 3;
    QImage painted(static_cast<int>(size.cx), static_cast<int>(size.cy), QImage::Format_ARGB32_Premultiplied);
    if (painted.isNull()) return 3;
    painted.fill(Qt::black);
    bool drawn = false;
    {
      LM::CDeviceContext dc(painted);
      const RECT client{0, 0, size.cx, size.cy};
      const POINT origin{0, 0};
      drawn = view.Paint(&dc, nullptr, &client, &origin, 0);
    }
    if (!drawn || !painted.save(QString::fromLocal8Bit(argv[4]), "PNG")) return 3;
    // The copies the actual size asked for, made on the pre-scaler's
    // thread as for a window.
    const LM::ImageRescaleLoader& scaler = LM::ImageRescaleLoader::Instance();
    while (scaler.IsWorkerRunning() && !scaler.PendingLevels().empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return 0;
}
