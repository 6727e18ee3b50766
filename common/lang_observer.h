#pragma once
// A window that redraws its texts when the user switches language.

// Kept outside namespace LM under the name the windows of the suite derive
// from.
class CLangObserver {
 public:
  // Takes this observer out of the process-wide list (LM::GetLangObserverList),
  // so a window that dies without removing itself is never called again.
  virtual ~CLangObserver();
  // Called on the UI thread after the current language changed; read the
  // texts again through LM::GetLangText.
  virtual void OnLanguageChanged() = 0;

 protected:
  CLangObserver() = default;
  CLangObserver(const CLangObserver&) = default;
  CLangObserver& operator=(const CLangObserver&) = default;
};
