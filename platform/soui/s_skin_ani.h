#pragma once
// An animated skin: its states are the frames of an animation, each with a
// delay in milliseconds. "src" names the animation (resource id, default
// type "IMG", or a "file:" path); a class below says which formats it
// reads. Frames are decoded once when loaded.

#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "platform/soui/s_skin_obj_base.h"

namespace SOUI {

class SSkinAni : public SSkinObjBase {
  SOUI_CLASS_NAME(SSkinAni, SSkinObjBase, L"skinani")
 public:
  QSize GetSkinSize() const override;
  int GetStates() const override { return static_cast<int>(frames_.size()); }
  int GetFrameCount() const { return GetStates(); }
  // At least 10 ms; 0 for a frame that does not exist.
  int GetFrameDelay(int frame) const;
  const QImage& GetFrameImage(int frame) const;
  // Decodes the animation from its bytes; false when nothing could be read.
  bool LoadFromBytes(const QByteArray& bytes);

  HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, BOOL loading) override;

 protected:
  void _Draw(SRenderTarget* rt, const QRect& rect, int state, BYTE alpha) override;
  // The decoder's format name ("gif", "apng").
  virtual const char* Format() const = 0;
  struct Frame {
    QImage image;
    int delay = 0;
  };
  std::vector<Frame> frames_;
  // The animation's frames; false when this format's reader cannot read
  // them, and the still picture is shown instead.
  virtual bool DecodeFrames(const QByteArray& bytes, std::vector<Frame>* frames) const;

 private:
  bool LoadFrames(const QByteArray& bytes);
};

}  // namespace SOUI
