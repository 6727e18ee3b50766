#include "render/views/library_messages.h"

#include <dlfcn.h>

#include <FreeImage.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/base/logging.h"
#include "render/decode/tiff_read_errors.h"
#include "render/dxrender/opengl_context.h"

namespace LM {
namespace {

// libtiff's handler type; its header is not needed for two calls.
using TiffHandler = void (*)(const char* module, const char* format, va_list args);
using TiffSetHandler = TiffHandler (*)(TiffHandler);

constexpr std::size_t kMaxMessageBytes = 400;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LibraryMessageLimiter& Limiter() {
  static LibraryMessageLimiter* limiter = new LibraryMessageLimiter;
  return *limiter;
}

std::string Shortened(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() > kMaxMessageBytes) text.resize(kMaxMessageBytes);
  return text;
}

std::string Formatted(const char* module, const char* format, va_list args) {
  char buffer[kMaxMessageBytes + 1];
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  std::string text = module && *module ? std::string(module) + ": " + buffer : buffer;
  return text;
}

void TiffWarning(const char* module, const char* format, va_list args) {
  LogLibraryMessage("libtiff warning", Formatted(module, format, args));
}

// FreeImage asks libtiff about every tag of its own tables while it reads a
// page's metadata, and libtiff answers each one it does not know with this
// error: a score of lines for any sound file, about no file at all.
bool IsUnknownTagLookup(const char* module, const char* format) {
  return module && std::string_view(module) == "TIFFFieldWithTag" && format &&
         std::string_view(format).find("unknown tag") != std::string_view::npos;
}

thread_local int t_jpegEndedEarly = 0;
thread_local int t_tiffErrors = 0;

void TiffError(const char* module, const char* format, va_list args) {
  if (IsUnknownTagLookup(module, format)) return;
  if (IsTiffPixelReadError(module)) ++t_tiffErrors;
  LogLibraryMessage("libtiff error", Formatted(module, format, args));
}

void DLL_CALLCONV FreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
  // libjpeg's text for JWRN_JPEG_EOF, the same in every build of it.
  constexpr std::string_view kJpegEndedEarly = "Premature end of JPEG file";
  if (format == FIF_JPEG && message && std::string_view(message).rfind(kJpegEndedEarly, 0) == 0)
    ++t_jpegEndedEarly;
  const char* name = format != FIF_UNKNOWN ? FreeImage_GetFormatFromFIF(format) : nullptr;
  LogLibraryMessage(name ? name : "FreeImage", message ? message : "");
}

// The library FreeImage uses, found among those already loaded: it is
// never loaded for this, and without it there is nothing to redirect.
void* LoadedTiffLibrary() {
  for (const char* name : {"libtiff.so.6", "libtiff.so.5", "libtiff.so"}) {
    if (void* handle = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD)) return handle;
  }
  return nullptr;
}

bool IsImageReaderCategory(const char* category) {
  if (!category) return false;
  const QByteArray name(category);
  return name.startsWith("qt.gui.imageio") || name.startsWith("qt.imageformats");
}

struct Installed {
  int users = 0;
  void* tiff = nullptr;
  TiffHandler previousTiffWarning = nullptr;
  TiffHandler previousTiffError = nullptr;
  QtMessageHandler previousQt = nullptr;
};

std::mutex g_installMutex;
Installed g_installed;

void QtImageMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Qt says so right before it exits for a display that went: the exit's
  // handlers must not tear down the OpenGL driver under a context still
  // being made ahead.
  if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"))) {
    COpenGLContext::FinishMakingAhead();
  }
  if (IsImageReaderCategory(context.category) && type != QtFatalMsg) {
    LogLibraryMessage(context.category, message.toStdString());
    return;
  }
  if (g_installed.previousQt) g_installed.previousQt(type, context, message);
}

TiffSetHandler TiffSetter(void* tiff, const char* name) {
  return tiff ? reinterpret_cast<TiffSetHandler>(::dlsym(tiff, name)) : nullptr;
}

}  // namespace

bool LibraryMessageLimiter::Allow(std::int64_t nowMs, int* droppedBefore) {
  std::lock_guard lock(mutex_);
  *droppedBefore = 0;
  if (!started_ || nowMs - windowStart_ >= kWindowMs || nowMs < windowStart_) {
    *droppedBefore = dropped_;
    started_ = true;
    windowStart_ = nowMs;
    written_ = 0;
    dropped_ = 0;
  }
  if (written_ >= kBurst) {
    ++dropped_;
    return false;
  }
  ++written_;
  return true;
}

void LogLibraryMessage(const char* library, const std::string& text) {
  int dropped = 0;
  const bool allowed = Limiter().Allow(NowMs(), &dropped);
  if (dropped > 0) LOG(WARNING) << "Library messages: " << dropped << " more left out";
  if (allowed) LOG(WARNING) << (library ? library : "library") << ": " << Shortened(text);
}

int JpegEndedEarlyCount() { return t_jpegEndedEarly; }

int TiffReadErrorCount() { return t_tiffErrors; }

void InstallLibraryMessageHandlers() {
  std::lock_guard lock(g_installMutex);
  if (g_installed.users++ > 0) return;
  FreeImage_SetOutputMessage(FreeImageMessage);
  g_installed.tiff = LoadedTiffLibrary();
  if (TiffSetHandler set = TiffSetter(g_installed.tiff, "TIFFSetWarningHandler"))
    g_installed.previousTiffWarning = set(TiffWarning);
  if (TiffSetHandler set = TiffSetter(g_installed.tiff, "TIFFSetErrorHandler"))
    g_installed.previousTiffError = set(TiffError);
  g_installed.previousQt = qInstallMessageHandler(QtImageMessage);
}

void RemoveLibraryMessageHandlers() {
  std::lock_guard lock(g_installMutex);
  if (g_installed.users == 0 || --g_installed.users > 0) return;
  FreeImage_SetOutputMessage(nullptr);
  if (TiffSetHandler set = TiffSetter(g_installed.tiff, "TIFFSetWarningHandler"))
    set(g_installed.previousTiffWarning);
  if (TiffSetHandler set = TiffSetter(g_installed.tiff, "TIFFSetErrorHandler"))
    set(g_installed.previousTiffError);
  if (g_installed.tiff) ::dlclose(g_installed.tiff);
  qInstallMessageHandler(g_installed.previousQt);
  g_installed = Installed{};
}

}  // namespace LM
