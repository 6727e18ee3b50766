#pragma once
// The slide show's state and its choice of the next picture: in order,
// backwards, looping or stopping after every other picture was shown once,
// or at random (never the shown picture again, never stopping).

#include <random>

namespace LM {

class CUserConfig;

class CPreviewSlideShow {
 public:
  CPreviewSlideShow();

  bool IsRunning() const { return running_; }
  // Whether the show's timer should run while the show does: it plays,
  // not paused.
  bool IsTimerWanted() const { return timerWanted_; }
  int StepsRemaining() const { return stepsRemaining_; }

  // Starting wants the timer; either way the count of steps starts over.
  void SetRunning(bool on);
  // Play or pause a running show; the count of steps goes on.
  void SetPlaying(bool playing) { timerWanted_ = running_ && playing; }
  // After a start, with the folder's count: an empty folder stops the show
  // again. True when the timer is to run (two pictures or more).
  bool Arm(int count);

  // The folder list went from oldCount to newCount pictures under a running
  // show: pictures added are still to come, and a show that stops never
  // steps more than once round the new list.
  void ListChanged(int oldCount, int newCount);

  enum class Tick { kNothing, kStop, kStep };
  // What a timer tick does; step receives the offset for kStep.
  Tick NextStep(int count, int currentIndex, const CUserConfig& config, int* step);

 private:
  bool running_ = false;
  bool timerWanted_ = false;
  int stepsRemaining_ = 0;
  std::mt19937 random_;
};

}  // namespace LM
