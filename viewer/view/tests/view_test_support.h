#pragma once
// Shared pieces of the image view's tests: the widgets application, the real
// render library loaded from the program folder, a recording host, recording
// popups, and pictures written with FreeImage.

#include <FreeImage.h>

#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QWidget>

#include "platform/soui/tests/test_app.h"
#include "render/views/image_view.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/view/preview_host.h"
#include "viewer/pipeline/render_library_loader.h"

namespace view_test {

inline void EnsureApp() { soui_test::EnsureQtApp("viewer_view_test"); }

// A first member of a fixture, so the application exists before any widget.
struct AppGuard {
  AppGuard() { EnsureApp(); }
};

// The steps of these tests want their picture in hand, as a picture that
// decodes at once comes: the view waits as long as no loaded machine takes,
// not its own short wait.
inline constexpr std::uint32_t kInHandWaitMs = 60000;

// The built render library, loaded once as the viewer loads it.
inline LM::CRenderLibraryLoader& RenderLibrary() {
  static LM::CRenderLibraryLoader* loader = [] {
    auto* made = new LM::CRenderLibraryLoader;
    const char* bin = std::getenv("LUMO_BIN_DIR");
    if (bin) made->Load(std::filesystem::path(bin).wstring() + L"/", L"");
    return made;
  }();
  return *loader;
}

using soui_test::PumpPending;
using soui_test::PumpUntil;

// A plain 24-bit picture of one colour, or with a second colour in its left
// half when given, and a third in its bottom left quarter when given (the
// quarters then tell every turn and mirror apart).
inline bool WritePicture(const std::filesystem::path& path, int width, int height, QColor colour,
                         QColor left = QColor(), QColor bottomLeft = QColor()) {
  FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
  if (!bitmap) return false;
  for (int y = 0; y < height; ++y) {
    // FreeImage keeps the bottom row first.
    BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - y);
    for (int x = 0; x < width; ++x) {
      QColor c = (left.isValid() && x < width / 2) ? left : colour;
      if (bottomLeft.isValid() && x < width / 2 && y >= height / 2) c = bottomLeft;
      line[x * 3 + FI_RGBA_RED] = static_cast<BYTE>(c.red());
      line[x * 3 + FI_RGBA_GREEN] = static_cast<BYTE>(c.green());
      line[x * 3 + FI_RGBA_BLUE] = static_cast<BYTE>(c.blue());
    }
  }
  const FREE_IMAGE_FORMAT format = FreeImage_GetFIFFromFilename(path.string().c_str());
  const bool saved = FreeImage_Save(format, bitmap, path.string().c_str(), 0) != FALSE;
  FreeImage_Unload(bitmap);
  return saved;
}

// An animated GIF with one frame per colour, each shown for its delay in ms
// when delays are given.
inline bool WriteAnimatedGif(const std::filesystem::path& path, const std::vector<QColor>& frames,
                             int width, int height, const std::vector<LONG>& delaysMs = {}) {
  FIMULTIBITMAP* gif =
      FreeImage_OpenMultiBitmap(FIF_GIF, path.string().c_str(), TRUE, FALSE, FALSE, 0);
  if (!gif) return false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const QColor& colour = frames[i];
    FIBITMAP* page = FreeImage_Allocate(width, height, 8);
    if (i < delaysMs.size()) {
      FITAG* tag = FreeImage_CreateTag();
      LONG delay = delaysMs[i];
      FreeImage_SetTagKey(tag, "FrameTime");
      FreeImage_SetTagType(tag, FIDT_LONG);
      FreeImage_SetTagCount(tag, 1);
      FreeImage_SetTagLength(tag, sizeof delay);
      FreeImage_SetTagValue(tag, &delay);
      FreeImage_SetMetadata(FIMD_ANIMATION, page, "FrameTime", tag);
      FreeImage_DeleteTag(tag);
    }
    RGBQUAD* palette = FreeImage_GetPalette(page);
    palette[0].rgbRed = static_cast<BYTE>(colour.red());
    palette[0].rgbGreen = static_cast<BYTE>(colour.green());
    palette[0].rgbBlue = static_cast<BYTE>(colour.blue());
    for (int y = 0; y < height; ++y) std::fill_n(FreeImage_GetScanLine(page, y), width, 0);
    FreeImage_AppendPage(gif, page);
    FreeImage_Unload(page);
  }
  return FreeImage_CloseMultiBitmap(gif, 0) != FALSE;
}

// The main window as the view sees it: a widget with a caption bar height,
// a display mode and a title, recording what the view asks of it.
class FakeHost : public LM::IPreviewHost {
 public:
  FakeHost() {
    widget.resize(800, 600);
  }
  bool IsFullScreen() const override { return fullScreen; }
  void ToggleFullScreen() override {
    fullScreen = !fullScreen;
    ++fullScreenToggles;
  }
  void OpenImageDialog() override { ++openDialogs; }
  bool LoadFolder(std::unique_ptr<LM::IInternalFiles> files, const std::wstring& path) override {
    ++folderLoads;
    loadedPath = path;
    files->AddPatterns(L"*.png *.gif *.jpg");
    return view && view->SetFiles(std::move(files), path);
  }
  void OnFolderListClosed() override { ++folderCloses; }
  bool OnFolderListed() override {
    ++foldersListed;
    return watchBeginsWhenListed;
  }
  void ShowDefaultPage() override { ++defaultPages; }
  void ShowPicturePage() override {}
  void SetTitle(const std::wstring& text) override { title = text; }
  void SetToolBarVisible(bool) override {}
  void SetCaptionVisible(bool) override {}
  int CaptionBarHeight() const override { return 27; }
  RECT HostClientRect() const override { return RECT{0, 0, widget.width(), widget.height()}; }
  void SetImageView(LM::CImagePreviewView* v) override {
    view = v;
    ++viewSets;
  }
  bool DispatchAccelerator(const LM::CInputEvent&) override { return false; }
  void RunMouseWheelDialog() override {
    ++wheelDialogs;
    if (answerWheelDialog) answerWheelDialog();
  }

  QWidget widget;
  LM::CImagePreviewView* view = nullptr;
  bool fullScreen = false;
  int fullScreenToggles = 0;
  int folderLoads = 0;
  int foldersListed = 0;
  // Stands for a host that starts watching a big folder once it is listed.
  bool watchBeginsWhenListed = false;
  int folderCloses = 0;
  int viewSets = 0;
  int wheelDialogs = 0;
  int openDialogs = 0;
  int defaultPages = 0;
  // What the user's answer does; nothing (the dialog closed unanswered) when empty.
  std::function<void()> answerWheelDialog;
  std::wstring loadedPath;
  std::wstring title;
};

struct TextPopupState {
  std::wstring text;
  bool visible = false;
  int shows = 0;
};

class RecordingTextPopup : public LM::IViewTextPopup {
 public:
  explicit RecordingTextPopup(TextPopupState& state) : state_(state) {}
  void SetPopupText(const std::wstring& text) override { state_.text = text; }
  void ShowPopup(bool visible) override {
    state_.visible = visible;
    if (visible) ++state_.shows;
  }

 private:
  TextPopupState& state_;
};

// What the navigator was last shown: the zoom it was refreshed with.
struct NavigatorState {
  bool shown = false;
  int refreshes = 0;
  double zoomShown = 0;
};

class RecordingNavigator : public LM::IViewNavigator {
 public:
  RecordingNavigator(NavigatorState& state, LM::CImagePreviewView& view)
      : state_(state), view_(view) {}
  void Hide() override { state_.shown = false; }
  void ShowOrRefresh() override {
    state_.shown = true;
    ++state_.refreshes;
    state_.zoomShown = view_.CurrentImage() ? view_.CurrentImage()->GetZoom() : 0;
  }
  bool IsShown() const override { return state_.shown; }

 private:
  NavigatorState& state_;
  LM::CImagePreviewView& view_;
};

class RecordingPopups : public LM::IPreviewPopupFactory {
 public:
  std::unique_ptr<LM::IViewNavigator> CreateNavigator(LM::CImagePreviewView& view) override {
    if (!withNavigator) return nullptr;
    return std::make_unique<RecordingNavigator>(navigator, view);
  }
  std::unique_ptr<LM::IViewTextPopup> CreatePercentPopup(LM::CImagePreviewView&) override {
    return std::make_unique<RecordingTextPopup>(percent);
  }
  std::unique_ptr<LM::IViewTextPopup> CreateTipsPopup(LM::CImagePreviewView&) override {
    return std::make_unique<RecordingTextPopup>(tips);
  }
  // Cursors 101 and 102 as the resource module would give them: a solid
  // square each, told apart by colour and hot spot.
  std::optional<QCursor> ResourceCursor(int id) override {
    if (!withCursors || (id != 101 && id != 102)) return std::nullopt;
    QPixmap picture(32, 32);
    picture.fill(id == 101 ? Qt::red : Qt::green);
    return QCursor(picture, id - 100, id - 90);
  }
  TextPopupState percent;
  TextPopupState tips;
  // Off by default: a navigator changes what a zoom starts.
  bool withNavigator = false;
  bool withCursors = false;
  NavigatorState navigator;
};

}  // namespace view_test
