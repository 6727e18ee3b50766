#pragma once
// The shown picture handed to work on another thread (a save, a print, a
// crop's write): shared read-only as its decoder holds it, or made on the
// work's own thread from what the decoder shares (a frame of Qt's readers
// becomes a FreeImage picture only there), so the window's thread never
// copies or converts a picture to hand it on. Header only: the viewer's
// libraries hand it on without linking the render library.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class fipImage;

namespace LM {

class PictureHandOver {
 public:
  // Makes the picture where it is read; null when it cannot (memory). It
  // holds what it needs (a shallow copy of the decoder's frame) until then,
  // and lets go of it once it has run.
  using Maker = std::function<std::shared_ptr<const fipImage>()>;

  PictureHandOver() = default;
  // The picture held as it is; none when null.
  PictureHandOver(std::shared_ptr<const fipImage> shared)  // NOLINT: a held picture hands itself over
      : state_(shared ? std::make_shared<State>() : nullptr), held_(state_ != nullptr) {
    if (state_) std::call_once(state_->made, [&] { state_->picture = std::move(shared); });
  }
  static PictureHandOver MadeWhereRead(Maker make) {
    PictureHandOver handOver;
    if (!make) return handOver;
    handOver.state_ = std::make_shared<State>();
    handOver.state_->make = std::move(make);
    return handOver;
  }

  // There is a picture to hand over (it may still fail to be made).
  explicit operator bool() const { return state_ != nullptr; }
  // The picture when it was handed over as it is held, which costs nothing
  // to look at; null for one made where it is read.
  std::shared_ptr<const fipImage> HeldAsIs() const { return held_ ? Get() : nullptr; }
  // The picture, made on the calling thread by the first call and the same
  // for every later one, from any thread; null when it could not be made
  // or none was handed over.
  std::shared_ptr<const fipImage> Get() const {
    if (!state_) return nullptr;
    State& state = *state_;
    std::call_once(state.made, [&state] {
      // What the maker held goes with it: the picture made is all that stays.
      const Maker make = std::exchange(state.make, nullptr);
      try {
        state.picture = make();
      } catch (...) {
        // A picture that cannot be made (memory) is none; the reader says so.
      }
    });
    return state.picture;
  }

 private:
  struct State {
    std::once_flag made;
    Maker make;
    std::shared_ptr<const fipImage> picture;
  };
  std::shared_ptr<State> state_;
  bool held_ = false;
};

}  // namespace LM
