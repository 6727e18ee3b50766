#pragma once
// The launcher's first look: a GIF's first frame, shown where the viewer will
// draw it, while the viewer library and the toolkit load (which takes far
// longer than decoding one frame). The viewer removes the window right after
// it has painted the picture itself. Anything that could make the first look
// differ from the viewer's own picture (another instance that will take the
// file, a display the toolkit scales, a frame with transparency, no room)
// means no first look at all, which only costs time.

#include <memory>
#include <string>
#include <thread>

namespace LM {
namespace firstlook {
class FirstLookDisplay;
}

class FirstLookStart {
 public:
  // How long a first look may stay up when the viewer never removes it.
  static constexpr int kBoundMs = 8000;

  FirstLookStart();
  ~FirstLookStart();
  FirstLookStart(const FirstLookStart&) = delete;
  FirstLookStart& operator=(const FirstLookStart&) = delete;

  // Decides and shows on a thread of its own; returns at once.
  void Begin(const std::wstring& file);
  // On the main thread before the viewer runs: waits for the decision and,
  // when a first look is up, names its window to the viewer.
  void HandOver();
  // After the viewer returned: removes the first look if it is still there.
  void Finish();

 private:
  void Run(std::string path);

  std::thread thread_;
  std::unique_ptr<firstlook::FirstLookDisplay> display_;
  std::string outcome_;  // for the log, written by the thread before it ends
};

}  // namespace LM
