#pragma once
// Where a loader thread gets the render library's factory. The factory is
// held between AcquireFactory and ReleaseFactory, and the library is not
// unloaded while any holder remains.

namespace LM {

class ILumoblit;

class IRenderFactorySource {
 public:
  // Null when no render library (or no factory) is loaded; no release
  // follows then.
  virtual ILumoblit* AcquireFactory() = 0;
  virtual void ReleaseFactory() = 0;

 protected:
  ~IRenderFactorySource() = default;
};

}  // namespace LM
