#include "render/gif_composer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "common/free_image_handles.h"
#include "render/gif_blocks.h"

namespace LM {
namespace {

using BitmapPtr = FreeImageBitmap;

// A locked page goes back to the file however the frame ends.
class LockedPage {
 public:
  LockedPage(FIMULTIBITMAP* pages, int index)
      : pages_(pages), page_(FreeImage_LockPage(pages, index)) {}
  ~LockedPage() {
    if (page_) FreeImage_UnlockPage(pages_, page_, FALSE);
  }
  LockedPage(const LockedPage&) = delete;
  LockedPage& operator=(const LockedPage&) = delete;
  FIBITMAP* get() const { return page_; }

 private:
  FIMULTIBITMAP* pages_;
  FIBITMAP* page_;
};

enum class Disposal { kKeep, kClear, kRestore };

struct Placement {
  int left = 0;
  int top = 0;
  Disposal disposal = Disposal::kKeep;
};

// The part of the logical screen a frame covers; empty when it lies outside.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};

const void* TagValue(FIBITMAP* dib, const char* key, FREE_IMAGE_MDTYPE type, DWORD minCount) {
  FITAG* tag = nullptr;
  if (!FreeImage_GetMetadata(FIMD_ANIMATION, dib, key, &tag) || !tag) return nullptr;
  if (FreeImage_GetTagType(tag) != type || FreeImage_GetTagCount(tag) < minCount) return nullptr;
  return FreeImage_GetTagValue(tag);
}

int ShortTag(FIBITMAP* dib, const char* key) {
  const void* value = TagValue(dib, key, FIDT_SHORT, 1);
  return value ? *static_cast<const std::uint16_t*>(value) : 0;
}

Placement PlacementOf(FIBITMAP* page, bool controlled) {
  Placement placement;
  placement.left = ShortTag(page, "FrameLeft");
  placement.top = ShortTag(page, "FrameTop");
  if (!controlled) {
    // FreeImage's playback clears such a frame away once it has been shown.
    placement.disposal = Disposal::kClear;
    return placement;
  }
  const void* disposal = TagValue(page, "DisposalMethod", FIDT_BYTE, 1);
  switch (disposal ? *static_cast<const BYTE*>(disposal) : 0) {
    case 2: placement.disposal = Disposal::kClear; break;
    case 3: placement.disposal = Disposal::kRestore; break;
    default: placement.disposal = Disposal::kKeep; break;
  }
  return placement;
}

void SetFrameTime(FIBITMAP* dib, int milliseconds) {
  const FreeImageTag tag(FreeImage_CreateTag());
  if (!tag) return;
  const std::int32_t value = milliseconds;
  FreeImage_SetTagKey(tag.get(), "FrameTime");
  FreeImage_SetTagType(tag.get(), FIDT_LONG);
  FreeImage_SetTagCount(tag.get(), 1);
  FreeImage_SetTagLength(tag.get(), sizeof(value));
  FreeImage_SetTagValue(tag.get(), &value);
  FreeImage_SetMetadata(FIMD_ANIMATION, dib, "FrameTime", tag.get());
}

// The running picture of the logical screen, kept top-down as BGRA words in
// FreeImage's byte order.
class Canvas {
 public:
  Canvas(int width, int height, RGBQUAD background)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {
    BYTE* b = reinterpret_cast<BYTE*>(&background_);
    b[FI_RGBA_RED] = background.rgbRed;
    b[FI_RGBA_GREEN] = background.rgbGreen;
    b[FI_RGBA_BLUE] = background.rgbBlue;
    b[FI_RGBA_ALPHA] = 0;  // the screen's background shows as transparent
    std::fill(pixels_.begin(), pixels_.end(), background_);
  }

  Rect Clip(const Placement& placement, FIBITMAP* frame) const {
    const long long right = static_cast<long long>(placement.left) + FreeImage_GetWidth(frame);
    const long long bottom = static_cast<long long>(placement.top) + FreeImage_GetHeight(frame);
    return Rect{std::min(placement.left, width_), std::min(placement.top, height_),
                static_cast<int>(std::min<long long>(right, width_)),
                static_cast<int>(std::min<long long>(bottom, height_))};
  }

  // Only 8-bit frames with a palette are drawn; anything else leaves the
  // screen as it was.
  void Draw(FIBITMAP* frame, const Placement& placement, const Rect& area) {
    if (area.Empty() || FreeImage_GetBPP(frame) != 8) return;
    const RGBQUAD* palette = FreeImage_GetPalette(frame);
    if (!palette) return;
    std::uint32_t colours[256];
    const unsigned used = std::min(FreeImage_GetColorsUsed(frame), 256u);
    for (unsigned i = 0; i < 256; ++i) {
      BYTE* c = reinterpret_cast<BYTE*>(&colours[i]);
      const RGBQUAD q = i < used ? palette[i] : RGBQUAD{};
      c[FI_RGBA_RED] = q.rgbRed;
      c[FI_RGBA_GREEN] = q.rgbGreen;
      c[FI_RGBA_BLUE] = q.rgbBlue;
      c[FI_RGBA_ALPHA] = 0xFF;
    }
    const int transparent = FreeImage_IsTransparent(frame) ? FreeImage_GetTransparentIndex(frame) : -1;
    const int frameHeight = static_cast<int>(FreeImage_GetHeight(frame));
    for (int y = area.top; y < area.bottom; ++y) {
      const BYTE* src = FreeImage_GetScanLine(frame, frameHeight - 1 - (y - placement.top)) +
                        (area.left - placement.left);
      std::uint32_t* dst = Row(y) + area.left;
      for (int x = area.left; x < area.right; ++x, ++src, ++dst) {
        if (*src != transparent) *dst = colours[*src];
      }
    }
  }

  void Clear(const Rect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
      std::fill(Row(y) + area.left, Row(y) + area.right, background_);
    }
  }

  std::vector<std::uint32_t> Save(const Rect& area) const {
    std::vector<std::uint32_t> saved;
    if (area.Empty()) return saved;
    saved.reserve(static_cast<std::size_t>(area.right - area.left) * (area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
      saved.insert(saved.end(), Row(y) + area.left, Row(y) + area.right);
    }
    return saved;
  }

  void Restore(const Rect& area, const std::vector<std::uint32_t>& saved) {
    if (area.Empty()) return;
    const std::size_t span = static_cast<std::size_t>(area.right - area.left);
    auto from = saved.begin();
    for (int y = area.top; y < area.bottom; ++y, from += static_cast<std::ptrdiff_t>(span)) {
      std::copy(from, from + static_cast<std::ptrdiff_t>(span), Row(y) + area.left);
    }
  }

  BitmapPtr Snapshot() const {
    BitmapPtr dib(FreeImage_Allocate(width_, height_, 32));
    if (!dib) return dib;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    for (int y = 0; y < height_; ++y) {
      std::memcpy(FreeImage_GetScanLine(dib.get(), height_ - 1 - y), Row(y), rowBytes);
    }
    FreeImage_SetTransparent(dib.get(), TRUE);
    return dib;
  }

 private:
  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }

  int width_;
  int height_;
  std::uint32_t background_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// No animation within the pixel budgets needs a file this large, even stored
// with no compression at all.
}  // namespace

int AnimationFrameTime(FIBITMAP* picture) {
  const void* value = TagValue(picture, "FrameTime", FIDT_LONG, 1);
  return value ? *static_cast<const std::int32_t*>(value) : -1;
}

// The composition's state: the file's bytes, FreeImage's pages over them and
// the running canvas. Frames are composed strictly in order.
struct GifComposition::State {
  std::vector<std::uint8_t> bytes;
  FreeImageMemory memory;
  FreeImageMultiBitmap pages;
  std::optional<GifLayout> layout;
  std::unique_ptr<Canvas> canvas;
};

namespace {

std::mutex& GateLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(int)>& Gate() {
  static std::function<void(int)> gate;
  return gate;
}

void PassGate(int frame) {
  std::function<void(int)> gate;
  {
    std::lock_guard lock(GateLock());
    gate = Gate();
  }
  if (gate) gate(frame);
}

}  // namespace

void SetGifComposeGateForTesting(std::function<void(int)> gate) {
  std::lock_guard lock(GateLock());
  Gate() = std::move(gate);
}

std::unique_ptr<GifComposition> GifComposition::Start(
    const PictureSource& source, int maxFrames, std::vector<std::unique_ptr<fipImage>>& frames,
    std::vector<int>& delays) {
  try {
    auto state = std::make_unique<State>();
    // FreeImage reads a multi-page file in many small pieces, a large share of
    // an animation's decode time; from memory it does not. The bytes are kept
    // here: the frames after the first are read from them later.
    if (source.IsMemory()) {
      if (!source.data || source.size == 0 || source.size > kMaxGifFileBytes) return nullptr;
      state->bytes.assign(source.data, source.data + source.size);
    } else {
      base::RegularFile holder;
      PictureSource opened;
      if (OpenPictureSource(source, holder, &opened) != ImageFailure::kNone) return nullptr;
      if (!opened.file->ReadAll(&state->bytes, kMaxGifFileBytes) || state->bytes.empty()) {
        return nullptr;
      }
    }
    const PictureSource bytes = PictureSource::Memory(state->bytes.data(), state->bytes.size());
    // FreeImage allocates each image at the size its descriptor declares,
    // which may be far past the logical screen checked below.
    if (!FitsPixelBudget(FIF_GIF, bytes, true)) return nullptr;
    state->memory = OpenFreeImageMemory(bytes.data, bytes.size);
    if (!state->memory) return nullptr;
    state->pages.reset(
        FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, state->memory.get(), GIF_LOAD256));
    if (!state->pages) return nullptr;
    const int count = FreeImage_GetPageCount(state->pages.get());
    if (count < 1 || count > maxFrames) return nullptr;

    state->layout = ReadGifLayout(bytes.data, bytes.size);
    if (!state->layout) return nullptr;
    const GifLayout& layout = *state->layout;
    // The whole animation is checked before a single frame is drawn.
    const std::uint64_t screen =
        static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    if (screen == 0 || screen > kMaxPicturePixels ||
        screen * static_cast<std::uint64_t>(count) > kMaxAnimationPixels) {
      return nullptr;
    }
    state->canvas = std::make_unique<Canvas>(layout.width, layout.height, layout.background);

    frames.clear();
    delays.assign(static_cast<std::size_t>(count), -1);
    frames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frames.push_back(std::make_unique<fipImage>());

    std::unique_ptr<GifComposition> composition(new GifComposition(count));
    composition->state_ = std::move(state);
    for (int i = 0; i < count; ++i) {
      composition->slots_.push_back({frames[static_cast<std::size_t>(i)].get(),
                                     &delays[static_cast<std::size_t>(i)]});
    }
    // The first frame before anything returns: it is what shows at once.
    if (!composition->ComposeFrame(0)) return nullptr;
    composition->composed_ = 1;
    if (count > 1) {
      try {
        composition->worker_ = std::thread([raw = composition.get()] { raw->ComposeRest(); });
      } catch (const std::system_error&) {
        // No thread to be had: the rest is composed here.
        composition->ComposeRest();
      }
    }
    return composition;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

GifComposition::GifComposition(int count) : count_(count) {}

GifComposition::~GifComposition() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

bool GifComposition::ComposeFrame(int i) {
  State& state = *state_;
  const auto n = static_cast<std::size_t>(i);
  // Images past what the walk could read keep what FreeImage reports.
  const bool controlled = n >= state.layout->controlled.size() || state.layout->controlled[n];
  LockedPage page(state.pages.get(), i);
  FIBITMAP* raw = page.get();
  // FreeImage gives no page for an image of no pixels; as in its playback,
  // the image still takes its turn, showing the screen as it was.
  Placement placement;
  Rect area;
  int delay = 0;
  Canvas& canvas = *state.canvas;
  if (raw) {
    placement = PlacementOf(raw, controlled);
    area = canvas.Clip(placement, raw);
    delay = AnimationFrameTime(raw);
  }
  std::vector<std::uint32_t> saved;
  if (placement.disposal == Disposal::kRestore) saved = canvas.Save(area);
  if (raw) canvas.Draw(raw, placement, area);

  BitmapPtr shown = canvas.Snapshot();
  if (!shown) return false;
  if (delay >= 0) SetFrameTime(shown.get(), delay);
  *slots_[n].frame = shown.release();
  *slots_[n].delay = delay;

  if (placement.disposal == Disposal::kClear) canvas.Clear(area);
  if (placement.disposal == Disposal::kRestore) canvas.Restore(area, saved);
  return true;
}

void GifComposition::ComposeRest() {
  for (int i = 1; i < count_ && !stop_; ++i) {
    PassGate(i);
    bool made = false;
    try {
      made = ComposeFrame(i);
    } catch (const std::bad_alloc&) {
      made = false;
    }
    std::lock_guard lock(mutex_);
    if (!made) break;
    composed_ = i + 1;
    ready_.notify_all();
  }
  std::lock_guard lock(mutex_);
  finished_ = true;
  // The pages and the canvas are no longer needed; the frames stay.
  state_.reset();
  ready_.notify_all();
}

bool GifComposition::WaitFor(int index) {
  if (index < 0 || index >= count_) return false;
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [this, index] { return composed_ > index || finished_; });
  return composed_ > index;
}

int GifComposition::ComposedCount() const {
  std::lock_guard lock(mutex_);
  return composed_;
}

std::optional<ComposedGif> ComposeGif(const PictureSource& source, int maxFrames) {
  ComposedGif result;
  const std::unique_ptr<GifComposition> composition =
      GifComposition::Start(source, maxFrames, result.frames, result.delays);
  if (!composition || !composition->WaitAll()) return std::nullopt;
  return result;
}

}  // namespace LM
