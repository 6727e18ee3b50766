#pragma once
// Shared helpers of the edge library's tests: one QApplication for the
// program, pictures as files in memory, and pixel reads.

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include <string>

namespace edge_test {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "shadow_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
}

inline std::string Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

// A pixel as 0xAARRGGBB, premultiplied as the surfaces hold it.
inline QRgb PixelAt(const QImage& image, int x, int y) {
  return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

}  // namespace edge_test
