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
  // A picture and the clockwise quarter turns it is shown with that its
  // pixels still lack.
  struct Unturned {
    std::shared_ptr<const fipImage> picture;
    int turns = 0;
  };
  using UnturnedMaker = std::function<Unturned()>;
  // Makes the turned copy of a picture; null when it cannot (memory).
  using Turner = std::function<std::shared_ptr<const fipImage>(const std::shared_ptr<const fipImage>&, int)>;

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

  // As MadeWhereRead, for a picture still to be turned as it is shown: a
  // reader that can turn the pixels on its way (the clipboard's PNG) takes
  // them unturned with GetUnturned, and Get has `turn` make the turned copy.
  static PictureHandOver MadeUnturnedWhereRead(UnturnedMaker make, Turner turn) {
    PictureHandOver handOver;
    if (!make || !turn) return handOver;
    handOver.state_ = std::make_shared<State>();
    handOver.state_->makeUnturned = std::move(make);
    handOver.state_->turn = std::move(turn);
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
    Make(state);
    std::lock_guard hold(state.turning);
    if (state.turns != 0) {
      // The unturned picture goes once the turned one is made, or is none.
      std::shared_ptr<const fipImage> unturned = std::move(state.picture);
      const Turner turn = std::exchange(state.turn, nullptr);
      try {
        if (unturned && turn) state.picture = turn(unturned, state.turns);
      } catch (...) {
        state.picture = nullptr;
      }
      state.turns = 0;
    }
    return state.picture;
  }
  // The picture as made and the turns it still lacks: Get's picture without
  // its turned copy, from any thread; {Get(), 0} once Get made it turned.
  Unturned GetUnturned() const {
    if (!state_) return {};
    State& state = *state_;
    Make(state);
    std::lock_guard hold(state.turning);
    return {state.picture, state.turns};
  }

 private:
  struct State {
    std::once_flag made;
    Maker make;
    UnturnedMaker makeUnturned;
    Turner turn;
    std::mutex turning;
    std::shared_ptr<const fipImage> picture;
    int turns = 0;
  };

  // The picture made on the calling thread by the first call, the same for
  // every later one.
  static void Make(State& state) {
    std::call_once(state.made, [&state] {
      // What the maker held goes with it: the picture made is all that stays.
      const Maker make = std::exchange(state.make, nullptr);
      const UnturnedMaker makeUnturned = std::exchange(state.makeUnturned, nullptr);
      try {
        if (make) {
          state.picture = make();
        } else if (makeUnturned) {
          Unturned made = makeUnturned();
          state.picture = std::move(made.picture);
          state.turns = state.picture ? ((made.turns % 4) + 4) % 4 : 0;
        }
      } catch (...) {
        // A picture that cannot be made (memory) is none; the reader says so.
        state.picture = nullptr;
        state.turns = 0;
      }
    });
  }
  std::shared_ptr<State> state_;
  bool held_ = false;
};

}  // namespace LM
