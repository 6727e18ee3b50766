#pragma once
// An in-process stand-in for the render library: a factory whose image views
// record their loads, can fail chosen paths (with a chosen reason), can keep
// rotations from the file, at the turn or when the view commits them, record
// the commits, and can hold one path's load until the test lets it go.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "render/views/image_view.h"
#include "render/lumoblit.h"
#include "viewer/pipeline/render_factory_source.h"

namespace lumo::test {

struct FakeRenderState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::wstring> loads;  // in the order Load ran
  std::vector<unsigned> flags;
  std::vector<HWND> hosts;
  std::set<std::wstring> failing;
  // The reason a failing path gives; none when absent.
  std::map<std::wstring, LM::ImageFailure> reasons;
  // Turns show but are refused for the file with this reason when it is not
  // kNone, as the render library does for a GIF or a read-only file.
  LM::ImageFailure rotateFailure = LM::ImageFailure::kNone;
  // A turned picture's commit fails with this reason.
  LM::ImageFailure writeBackFailure = LM::ImageFailure::kNone;
  std::vector<std::wstring> writeBackBroughtBack;
  // The path of every commit that had a turn to write, in order, with
  // whether the caller waited for it; and of every turn a save took over.
  std::vector<std::wstring> commits;
  std::vector<bool> commitWaited;
  std::vector<std::wstring> forgotten;
  // A picture of this path tells, after its next paint, that it stays
  // reduced for this reason; told once, as the render library does.
  std::map<std::wstring, LM::ImageFailure> reducedNotices;
  std::wstring heldPath;  // its Load waits until Unhold; every Load when empty
  bool holding = false;
  bool heldStarted = false;
  std::atomic<int> liveViews{0};

  void Hold(const std::wstring& path) {
    std::lock_guard lock(mutex);
    heldPath = path;
    holding = true;
    heldStarted = false;
  }
  void WaitHeldStarted() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return heldStarted; });
  }
  void Unhold() {
    {
      std::lock_guard lock(mutex);
      holding = false;
    }
    changed.notify_all();
  }
  std::vector<std::wstring> Loads() {
    std::lock_guard lock(mutex);
    return loads;
  }
  std::vector<std::wstring> Commits() {
    std::lock_guard lock(mutex);
    return commits;
  }
  std::size_t LoadCount(const std::wstring& path) {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count(loads.begin(), loads.end(), path));
  }
};

// Every operation the tests do not look at answers "nothing".
class StubImageView : public LM::IImageView {
 public:
  int ResetEffect(int) override { return 0; }
  void SetHostWindow(HWND) override {}
  bool LoadFromBitmap(HBITMAP) override { return false; }
  bool Load(const std::wstring&, unsigned) override { return false; }
  bool IsAnimated() override { return false; }
  bool IsMultiFrame() override { return false; }
  bool GetDisplaySize(SIZE*) override { return false; }
  void SetBackgroundColor(COLORREF) override {}
  bool IsSupportedFile(const std::wstring&) override { return false; }
  LM::ImageFileInfo* GetImageInfo() override { return nullptr; }
  bool Paint(HDC, const RECT*, const RECT*, const POINT*, int) override { return false; }
  bool PaintFit(HDC, const RECT*) override { return false; }
  void ActualSize() override {}
  bool FitToRect(const RECT*) override { return false; }
  bool ZoomIn(bool*, int, const POINT*, const POINT*) override { return false; }
  bool ZoomOut(bool*, int, const POINT*, const POINT*) override { return false; }
  bool Print(HWND) override { return false; }
  bool RotateLeft() override { return false; }
  bool RotateRight() override { return false; }
  bool FirstFrame() override { return false; }
  bool NextFrame() override { return false; }
  bool StepFrame(int) override { return false; }
  bool GetFrameInfo(int*, int*) override { return false; }
  int GetFrameDelay() override { return 0; }
  bool CopyToClipboard(HWND) override { return false; }
  bool SetFrameBorder(bool) override { return false; }
  int GetImageWidth() override { return 0; }
  int GetImageHeight() override { return 0; }
  double GetZoom() override { return 0; }
  bool SetDecoderOption(unsigned, unsigned) override { return false; }
  HBITMAP GetHBITMAP() override { return {}; }
  bool HitTest(const POINT*) override { return false; }
  void OnResize(const RECT*) override {}
  bool AnimateZoomStep(int, bool, bool, const POINT*, POINT*) override { return false; }
  void UpdateDeviceSize() override {}
  bool IsDeviceReady() override { return false; }
  bool EnsureDevice() override { return false; }
  void SetUseDevice(bool) override {}
  BYTE GetUserFlag() override { return 0; }
  void SetUserFlag(BYTE) override {}
  std::wstring* GetPath(std::wstring*) override { return nullptr; }
  bool SaveFrame(const std::wstring&) override { return false; }
  bool Reserved42() override { return false; }
  int GetCurrentFrameNumber() override { return 0; }
  POINT* GetHalfImageSize(POINT*) override { return nullptr; }
  void SaveZoom() override {}
  void SetDeviceOption(int) override {}
  void SnapZoom(bool) override {}
  fipImage* CloneImage() override { return nullptr; }
  fipImage* ScaledImage(int, int) override { return nullptr; }
  void SetZoom(double) override {}
  LM::ImageFailure GetLastFailure() override { return LM::ImageFailure::kNone; }
  bool CommitRotation(LM::RotationCommitReport, bool) override { return false; }
  void ForgetRotation() override {}
};

class FakeImageView : public StubImageView {
 public:
  FakeImageView(FakeRenderState& state, COLORREF background)
      : state_(state), background_(background) {
    ++state_.liveViews;
  }
  ~FakeImageView() override { --state_.liveViews; }

  void SetHostWindow(HWND host) override { host_ = host; }
  bool Load(const std::wstring& path, unsigned flags) override {
    std::unique_lock lock(state_.mutex);
    if (state_.holding && (state_.heldPath.empty() || path == state_.heldPath)) {
      state_.heldStarted = true;
      state_.changed.notify_all();
      state_.changed.wait(lock, [this] { return !state_.holding; });
    }
    state_.loads.push_back(path);
    state_.flags.push_back(flags);
    state_.hosts.push_back(host_);
    path_ = path;
    failure_ = LM::ImageFailure::kNone;
    if (state_.failing.count(path) == 0) return true;
    const auto reason = state_.reasons.find(path);
    if (reason != state_.reasons.end()) failure_ = reason->second;
    return false;
  }
  bool RotateLeft() override { return Rotate(); }
  bool RotateRight() override { return Rotate(); }
  LM::ImageFailure GetLastFailure() override { return failure_; }
  LM::ImageFailure TakeReducedNotice() override {
    std::lock_guard lock(state_.mutex);
    const auto notice = state_.reducedNotices.find(path_);
    if (notice == state_.reducedNotices.end()) return LM::ImageFailure::kNone;
    const LM::ImageFailure reason = notice->second;
    state_.reducedNotices.erase(notice);
    return reason;
  }
  // As the render library: only a turn the file can take is pending; the
  // report comes from another thread.
  bool CommitRotation(LM::RotationCommitReport report, bool wait) override {
    if (!turned_ || failure_ != LM::ImageFailure::kNone) return false;
    turned_ = false;
    LM::RotationCommitResult result{path_, 1, LM::ImageFailure::kNone, {}, {}};
    {
      std::lock_guard lock(state_.mutex);
      state_.commits.push_back(path_);
      state_.commitWaited.push_back(wait);
      result.failure = state_.writeBackFailure;
      result.broughtBack = state_.writeBackBroughtBack;
    }
    std::thread([report = std::move(report), result] {
      if (report) report(result);
    }).join();
    return true;
  }
  void ForgetRotation() override {
    if (!std::exchange(turned_, false)) return;
    std::lock_guard lock(state_.mutex);
    state_.forgotten.push_back(path_);
  }
  std::wstring* GetPath(std::wstring* out) override {
    *out = path_;
    return out;
  }
  // As the render library: turns go to the file under its new name.
  void FileMoved(const std::wstring& path) override { path_ = path; }
  COLORREF background() const { return background_; }

 private:
  bool Rotate() {
    std::lock_guard lock(state_.mutex);
    failure_ = state_.rotateFailure;
    turned_ = true;
    return true;
  }

  FakeRenderState& state_;
  COLORREF background_;
  HWND host_ = nullptr;
  std::wstring path_;
  LM::ImageFailure failure_ = LM::ImageFailure::kNone;
  bool turned_ = false;
};

class FakeFactory : public LM::ILumoblit {
 public:
  explicit FakeFactory(FakeRenderState& state) : state_(state) {}
  LM::IImageView* CreateImageView(COLORREF background) override {
    return new FakeImageView(state_, background);
  }
  LM::IRenderDevice* GetRenderDevice(HWND) override { return nullptr; }
  LM::IFreeImageConvert* CreateFreeImageConvert() override { return nullptr; }
  void Reserved3(DWORD) override {}
  void Reserved4(DWORD) override {}
  bool DrawImageFrame(LM::DrawingSurface*, RECT, int, int) override { return false; }
  void ClearRescaleCache() override {}
  bool RequestRescale(int, int, const std::wstring&) override { return true; }

 private:
  FakeRenderState& state_;
};

// A render library that is there (with a factory) or not.
class FakeSource : public LM::IRenderFactorySource {
 public:
  explicit FakeSource(FakeRenderState& state, bool present = true)
      : factory_(state), present_(present) {}
  LM::ILumoblit* AcquireFactory() override {
    if (!present_) return nullptr;
    ++holders;
    return &factory_;
  }
  void ReleaseFactory() override { --holders; }

  std::atomic<int> holders{0};

 private:
  FakeFactory factory_;
  bool present_;
};

// The path an image view was loaded from.
inline std::wstring PathOf(LM::IImageView* view) {
  std::wstring path;
  if (view) view->GetPath(&path);
  return path;
}

}  // namespace lumo::test
