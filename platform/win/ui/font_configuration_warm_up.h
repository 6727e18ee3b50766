#pragma once
// The system's font configuration read ahead: fontconfig parses some sixty
// configuration files and maps its caches the first time any text is
// measured, 20-30 ms that would otherwise fall on the UI thread while the
// first window is made. Read on a thread of its own, the toolkit's first
// text finds it done (fontconfig's set-up is safe from any thread).

#include <thread>

namespace LM::win {

class FontConfigurationWarmUp {
 public:
  // Starts reading; nothing when the system refuses a thread or there is no
  // fontconfig (the toolkit then reads it itself, as before).
  FontConfigurationWarmUp();
  // Waits for the reading.
  ~FontConfigurationWarmUp();
  FontConfigurationWarmUp(const FontConfigurationWarmUp&) = delete;
  FontConfigurationWarmUp& operator=(const FontConfigurationWarmUp&) = delete;

  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace LM::win
