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

  // Shows the first look of `file` when it can be exact and names its
  // window to the viewer (LUMO_FIRST_LOOK_WINDOW); logs why not otherwise.
  // Only the check of the file's first bytes is paid for a picture that is
  // no GIF. A thread of the window's own keeps it up afterwards.
  void Show(const std::wstring& file);
  // After the viewer returned: removes the first look if it is still there.
  void Finish();

 private:
  // Empty when shown; else why not ("" for a picture that is no GIF).
  std::string TryShow(const std::string& path);

  std::unique_ptr<firstlook::FirstLookDisplay> display_;
};

}  // namespace LM
