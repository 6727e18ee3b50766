/*
 * Decodes an animation's bytes into premultiplied frames with their delays, and draws the frame
 * that a state names. SetAttribute reads "src" from a "file:" path or from the application's
 * resources and passes the bytes to LoadFromBytes, which turns empty input away. LoadFrames asks
 * the virtual DecodeFrames (Qt's movie reader unless a subclass overrides it) and falls back to
 * the still picture as a single frame. frames_ is replaced only when a load succeeds, so a failed
 * load keeps the earlier frames.
 */
#include "platform/soui/s_skin_ani.h"

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QMovie>

#include "platform/soui/res_id.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

// More frames than any skin needs: a hostile file is not decoded forever.
constexpr int kMaxFrames = 1024;
// The floor for a frame's delay: a delay of 0, from a still picture or a file that asks for none,
// is drawn for 10 ms.
constexpr int kMinDelayMs = 10;

}  // namespace

QSize SSkinAni::GetSkinSize() const { return frames_.empty() ? QSize() : frames_[0].image.size(); }

int SSkinAni::GetFrameDelay(int frame) const {
  // An index outside the frames gives 0, not the floor.
  if (frame < 0 || frame >= GetStates()) return 0;
  return std::max(frames_[frame].delay, kMinDelayMs);
}

const QImage& SSkinAni::GetFrameImage(int frame) const {
  static const QImage kNone;
  // An out-of-range frame gets a static null image, so no index past the vector is used.
  return frame >= 0 && frame < GetStates() ? frames_[frame].image : kNone;
}

bool SSkinAni::DecodeFrames(const QByteArray& bytes, std::vector<Frame>* frames) const {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QMovie movie(&buffer, Format());
  if (!movie.isValid()) return false;
  // Each frame is copied out as soon as it is read, so the movie keeps no cache.
  movie.setCacheMode(QMovie::CacheNone);
  // jumpToFrame fails past the last frame, which ends the loop; a file with 5000 frames stops at
  // 1024.
  for (int i = 0; i < kMaxFrames && movie.jumpToFrame(i); ++i) {
    QImage image = movie.currentImage();
    if (image.isNull()) break;
    frames->push_back({image.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                       movie.nextFrameDelay()});
  }
  return !frames->empty();
}

bool SSkinAni::LoadFrames(const QByteArray& bytes) {
  std::vector<Frame> frames;
  // A reader that fails may already have pushed some frames; they are dropped so that the still
  // picture decides.
  if (!DecodeFrames(bytes, &frames)) frames.clear();
  if (frames.empty()) {
    // No animation could be read (no reader, or a damaged file): the still
    // picture as the one frame.
    QImage still;
    // loadFromData guesses the format from the bytes themselves.
    if (!still.loadFromData(bytes)) return false;
    frames.push_back({still.convertToFormat(QImage::Format_ARGB32_Premultiplied), 0});
  }
  frames_ = std::move(frames);
  return true;
}

bool SSkinAni::LoadFromBytes(const QByteArray& bytes) {
  return !bytes.isEmpty() && LoadFrames(bytes);
}

HRESULT SSkinAni::SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading) {
  if (!EqualsNoCase(name, L"src")) return SSkinObjBase::SetAttribute(name, value, loading);
  std::wstring id = TrimBlanks(value);
  QByteArray bytes;
  if (StartsWithNoCase(id, L"file:")) {
    // substr(5) drops the "file:" prefix.
    QFile file(ToQString(id.substr(5)));
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  } else if (SApplication* app = SApplication::getSingletonPtr()) {
    ResId res = ParseResId(id, L"IMG");
    std::string raw;
    if (app->GetRawBuffer(res.type, res.name, &raw))
      bytes = QByteArray(raw.data(), static_cast<qsizetype>(raw.size()));
  }
  // The result is ignored: a failed load keeps the old frames, and the attribute still reports
  // S_OK.
  LoadFromBytes(bytes);
  return AfterAttribute(name, value, loading, S_OK);
}

void SSkinAni::_Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) {
  // A state past the last frame draws frame 0; with no frames, or a negative state, the image is
  // null and nothing is drawn.
  const QImage& image = GetFrameImage(state < GetStates() ? state : 0);
  if (!image.isNull()) rt->DrawBitmap(rect, image, image.rect(), alpha);
}

}  // namespace SOUI
