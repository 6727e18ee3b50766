#include "render/decode/gif_composer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/free_image_handles.h"
#include "platform/picture_header/gif_blocks.h"

namespace LM {
namespace {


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
  if (milliseconds < 0) {
    FreeImage_SetMetadata(FIMD_ANIMATION, dib, "FrameTime", nullptr);
    return;
  }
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

// The running picture of the logical screen: a FreeImage picture (rows
// bottom-up) of palette indices or of BGRA words in FreeImage's byte order.
// Indexed, entry 0 is the screen's background, shown transparent; the other
// entries are opaque and added as frames bring their colours.
class Canvas {
 public:
  // Empty when memory runs out.
  static std::unique_ptr<Canvas> Make(int width, int height, GifColour background, bool indexed) {
    auto canvas = std::unique_ptr<Canvas>(new Canvas(width, height, indexed));
    if (!canvas->picture_.setSize(FIT_BITMAP, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), indexed ? 8 : 32)) {
      return nullptr;
    }
    FIBITMAP* dib = canvas->Dib();
    if (indexed) {
      RGBQUAD* palette = FreeImage_GetPalette(dib);
      std::fill(palette, palette + 256, RGBQUAD{});
      palette[0].rgbRed = background.red;
      palette[0].rgbGreen = background.green;
      palette[0].rgbBlue = background.blue;
      BYTE table[256];
      std::fill(std::begin(table), std::end(table), BYTE{0xFF});
      table[0] = 0;
      FreeImage_SetTransparencyTable(dib, table, 256);
      canvas->background_ = 0;
    } else {
      BYTE* b = reinterpret_cast<BYTE*>(&canvas->background_);
      b[FI_RGBA_RED] = background.red;
      b[FI_RGBA_GREEN] = background.green;
      b[FI_RGBA_BLUE] = background.blue;
      b[FI_RGBA_ALPHA] = 0;  // the screen's background shows as transparent
    }
    FreeImage_SetTransparent(dib, TRUE);
    canvas->Clear(Rect{0, 0, width, height});
    return canvas;
  }

  fipImage& Picture() { return picture_; }
  FIBITMAP* Dib() { return static_cast<FIBITMAP*>(picture_); }
  std::uint64_t Bytes() const { return RowBytes() * static_cast<std::uint64_t>(height_); }

  Rect Clip(const Placement& placement, FIBITMAP* frame) const {
    const long long right = static_cast<long long>(placement.left) + FreeImage_GetWidth(frame);
    const long long bottom = static_cast<long long>(placement.top) + FreeImage_GetHeight(frame);
    return Rect{std::min(placement.left, width_), std::min(placement.top, height_),
                static_cast<int>(std::min<long long>(right, width_)),
                static_cast<int>(std::min<long long>(bottom, height_))};
  }

  // Only 8-bit frames with a palette are drawn; anything else leaves the
  // screen as it was. False for an index drawn past the `entries` of the
  // frame's colour table (0: unknown, any goes), and when an indexed canvas
  // has no room left for a colour of the frame.
  bool Draw(FIBITMAP* frame, const Placement& placement, const Rect& area, int entries) {
    if (area.Empty() || FreeImage_GetBPP(frame) != 8) return true;
    const RGBQUAD* palette = FreeImage_GetPalette(frame);
    if (!palette) return true;
    const unsigned used = std::min(FreeImage_GetColorsUsed(frame), 256u);
    auto colourOf = [&](unsigned i) { return i < used ? palette[i] : RGBQUAD{}; };
    const int transparent = FreeImage_IsTransparent(frame) ? FreeImage_GetTransparentIndex(frame) : -1;
    const int limit = entries > 0 ? std::min(entries, 256) : 256;
    const int frameHeight = static_cast<int>(FreeImage_GetHeight(frame));
    auto source = [&](int y) {
      return FreeImage_GetScanLine(frame, frameHeight - 1 - (y - placement.top)) +
             (area.left - placement.left);
    };
    if (!indexed_) {
      std::uint32_t colours[256];
      for (unsigned i = 0; i < 256; ++i) {
        BYTE* c = reinterpret_cast<BYTE*>(&colours[i]);
        const RGBQUAD q = colourOf(i);
        c[FI_RGBA_RED] = q.rgbRed;
        c[FI_RGBA_GREEN] = q.rgbGreen;
        c[FI_RGBA_BLUE] = q.rgbBlue;
        c[FI_RGBA_ALPHA] = 0xFF;
      }
      for (int y = area.top; y < area.bottom; ++y) {
        const BYTE* src = source(y);
        auto* dst = reinterpret_cast<std::uint32_t*>(Row(y)) + area.left;
        for (int x = area.left; x < area.right; ++x, ++src, ++dst) {
          if (*src == transparent) continue;
          if (*src >= limit) return false;
          *dst = colours[*src];
        }
      }
      return true;
    }
    // The frame's indices are given canvas entries as they are met: only
    // colours drawn take room.
    std::array<int, 256> canvasEntries;
    canvasEntries.fill(-1);
    for (int y = area.top; y < area.bottom; ++y) {
      const BYTE* src = source(y);
      BYTE* dst = Row(y) + area.left;
      for (int x = area.left; x < area.right; ++x, ++src, ++dst) {
        if (*src == transparent) continue;
        if (*src >= limit) return false;
        int& entry = canvasEntries[*src];
        if (entry < 0) {
          entry = EntryFor(colourOf(*src));
          if (entry < 0) return false;
        }
        *dst = static_cast<BYTE>(entry);
      }
    }
    return true;
  }

  void Clear(const Rect& area) {
    for (int y = area.top; y < area.bottom; ++y) {
      if (indexed_) {
        std::fill(Row(y) + area.left, Row(y) + area.right, static_cast<BYTE>(background_));
      } else {
        auto* row = reinterpret_cast<std::uint32_t*>(Row(y));
        std::fill(row + area.left, row + area.right, background_);
      }
    }
  }

  std::vector<std::uint8_t> Save(const Rect& area) {
    std::vector<std::uint8_t> saved;
    if (area.Empty()) return saved;
    const std::size_t span = Span(area);
    saved.resize(span * static_cast<std::size_t>(area.bottom - area.top));
    BYTE* to = saved.data();
    for (int y = area.top; y < area.bottom; ++y, to += span) std::memcpy(to, At(y, area.left), span);
    return saved;
  }

  void Restore(const Rect& area, const std::vector<std::uint8_t>& saved) {
    if (area.Empty()) return;
    const std::size_t span = Span(area);
    const BYTE* from = saved.data();
    for (int y = area.top; y < area.bottom; ++y, from += span) std::memcpy(At(y, area.left), from, span);
  }

  Rect Whole() const { return Rect{0, 0, width_, height_}; }

 private:
  Canvas(int width, int height, bool indexed) : width_(width), height_(height), indexed_(indexed) {}

  std::uint64_t RowBytes() const { return static_cast<std::uint64_t>(width_) * (indexed_ ? 1 : 4); }
  std::size_t Span(const Rect& area) const {
    return static_cast<std::size_t>(area.right - area.left) * (indexed_ ? 1 : 4);
  }
  BYTE* Row(int y) { return FreeImage_GetScanLine(Dib(), height_ - 1 - y); }
  BYTE* At(int y, int x) { return Row(y) + static_cast<std::size_t>(x) * (indexed_ ? 1 : 4); }

  // The canvas entry showing this colour opaque, added when new; -1 when
  // the palette is full.
  int EntryFor(RGBQUAD colour) {
    const std::uint32_t key = std::uint32_t{colour.rgbRed} << 16 |
                              std::uint32_t{colour.rgbGreen} << 8 | colour.rgbBlue;
    const auto found = entries_.find(key);
    if (found != entries_.end()) return found->second;
    if (nextEntry_ > 255) return -1;
    RGBQUAD& slot = FreeImage_GetPalette(Dib())[nextEntry_];
    slot = colour;
    slot.rgbReserved = 0;
    entries_.emplace(key, nextEntry_);
    return nextEntry_++;
  }

  int width_;
  int height_;
  bool indexed_;
  std::uint32_t background_ = 0;
  fipImage picture_;
  std::unordered_map<std::uint32_t, int> entries_;
  int nextEntry_ = 1;
};

// No frame is being shown yet, or the running picture is in no known state.
constexpr int kNoKnownFrame = -2;

// A frame that uses a colour its file's colour tables never declared (an
// index past its table): the file is damaged, and no shortage of memory.
struct UndeclaredGifColour {};

thread_local int t_coloursPastTable = 0;

}  // namespace

int GifColourPastTableCount() { return t_coloursPastTable; }

int AnimationFrameTime(FIBITMAP* picture) {
  const void* value = TagValue(picture, "FrameTime", FIDT_LONG, 1);
  return value ? *static_cast<const std::int32_t*>(value) : -1;
}

struct GifComposition::State {
  std::vector<std::uint8_t> bytes;
  FreeImageMemory memory;
  FreeImageMultiBitmap pages;
  GifLayout layout;
  std::unique_ptr<Canvas> canvas;
  // [c]: the running picture before frame c * spacing, once composed past
  // it; [0] is never kept (the background is drawn again).
  std::vector<std::vector<std::uint8_t>> kept;
  // What the shown frame leaves behind it for the next one.
  Disposal disposal = Disposal::kKeep;
  Rect area;
  std::vector<std::uint8_t> saved;
};

std::unique_ptr<GifComposition> GifComposition::Open(const PictureSource& source, int maxFrames,
                                                     std::uint64_t checkpointBytes, ImageFailure* why) {
  ImageFailure unused;
  ImageFailure& failure = why ? *why : unused;
  failure = ImageFailure::kNone;
  try {
    auto state = std::make_unique<State>();
    // FreeImage reads a multi-page file in many small pieces, a large share of
    // an animation's decode time; from memory it does not. The bytes are kept
    // here: each frame is read from them when it is drawn.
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
    const auto extent = ProbeDeclaredExtent(FIF_GIF, bytes, true);
    if (!extent || extent->largestFrame == 0 || extent->largestFrame > kMaxPicturePixels) return nullptr;
    state->memory = OpenFreeImageMemory(bytes.data, bytes.size);
    if (!state->memory) return nullptr;
    state->pages.reset(
        FreeImage_LoadMultiBitmapFromMemory(FIF_GIF, state->memory.get(), GIF_LOAD256));
    if (!state->pages) return nullptr;
    const int count = FreeImage_GetPageCount(state->pages.get());
    if (count < 1 || count > maxFrames) return nullptr;

    std::optional<GifLayout> layout = ReadGifLayout(bytes.data, bytes.size);
    if (!layout) return nullptr;
    state->layout = std::move(*layout);
    // One screen is held whatever the frame count: only it meets the
    // picture budget, the rest is checked against what can be mapped below.
    const std::uint64_t screen = static_cast<std::uint64_t>(state->layout.width) *
                                 static_cast<std::uint64_t>(state->layout.height);
    if (screen == 0 || screen > kMaxPicturePixels) return nullptr;
    // Entry 0 of an indexed canvas is the background.
    const bool indexed = state->layout.tableColours <= 255;
    const std::uint64_t canvasBytes = screen * (indexed ? 1 : 4);
    if (!indexed && canvasBytes > kMaxTrueColourCanvasBytes) return nullptr;
    // What is held at most: the running picture, the area a frame restores,
    // the kept copies and one image as FreeImage decodes it, a byte a pixel.
    const std::uint64_t held = 2 * canvasBytes +
                               std::min(checkpointBytes, canvasBytes * static_cast<std::uint64_t>(count)) +
                               state->layout.largestImage;
    if (!FitsMappableMemory((held + kDecodedPixelBytes - 1) / kDecodedPixelBytes)) return nullptr;
    state->canvas = Canvas::Make(state->layout.width, state->layout.height,
                                 state->layout.background, indexed);
    if (!state->canvas) return nullptr;

    std::unique_ptr<GifComposition> composition(new GifComposition(count));
    // Copies at this spacing fit the budget whatever the frame count.
    const std::uint64_t all = state->canvas->Bytes() * static_cast<std::uint64_t>(count);
    const std::uint64_t spacing =
        checkpointBytes == 0 ? count : std::max<std::uint64_t>(1, (all + checkpointBytes - 1) / checkpointBytes);
    composition->spacing_ = static_cast<int>(std::min<std::uint64_t>(spacing, count));
    state->kept.resize(static_cast<std::size_t>(count / composition->spacing_) + 1);
    composition->state_ = std::move(state);
    // The first frame before anything returns: it is what shows at once.
    if (!composition->Frame(0)) {
      failure = composition->FrameFailure();
      return nullptr;
    }
    return composition;
  } catch (const std::bad_alloc&) {
    failure = ImageFailure::kOutOfMemory;
    return nullptr;
  }
}

GifComposition::GifComposition(int count) : count_(count), delays_(static_cast<std::size_t>(count), -1) {}

GifComposition::~GifComposition() = default;

int GifComposition::Width() const { return state_->layout.width; }
int GifComposition::Height() const { return state_->layout.height; }

int GifComposition::Delay(int index) const {
  if (index < 0 || index >= count_) return -1;
  return delays_[static_cast<std::size_t>(index)];
}

std::uint64_t GifComposition::HeldBytes() const {
  std::uint64_t held = state_->canvas->Bytes() + state_->saved.size();
  for (const auto& copy : state_->kept) held += copy.size();
  return held;
}

fipImage* GifComposition::Frame(int index) {
  if (index < 0 || index >= count_) return nullptr;
  try {
    if (at_ != index) {
      StartFrom(index);
      while (at_ < index) DrawNext();
    }
    frameFailure_ = ImageFailure::kNone;
    return &state_->canvas->Picture();
  } catch (const std::bad_alloc&) {
    frameFailure_ = ImageFailure::kOutOfMemory;
  } catch (const UndeclaredGifColour&) {
    frameFailure_ = ImageFailure::kDamaged;
    ++t_coloursPastTable;
    NoteFailureDetail("GIF frame " + std::to_string(index) + " uses a colour past its colour table");
  }
  at_ = kNoKnownFrame;
  return nullptr;
}

void GifComposition::StartFrom(int index) {
  State& state = *state_;
  // The nearest kept copy at or before the frame; one at or before the
  // shown frame gains nothing going forward.
  int copy = index / spacing_;
  while (copy > 0 && state.kept[static_cast<std::size_t>(copy)].empty()) --copy;
  const int before = copy * spacing_;  // the frame the copy comes before
  const bool forward = at_ != kNoKnownFrame && at_ < index;
  if (forward && before <= at_ + 1) return;
  if (copy == 0) {
    state.canvas->Clear(state.canvas->Whole());
  } else {
    state.canvas->Restore(state.canvas->Whole(), state.kept[static_cast<std::size_t>(copy)]);
  }
  state.disposal = Disposal::kKeep;
  state.area = Rect{};
  state.saved.clear();
  at_ = before - 1;
}

void GifComposition::DrawNext() {
  State& state = *state_;
  Canvas& canvas = *state.canvas;
  const int i = at_ + 1;
  // Until this frame is drawn whole, the running picture is in no known state.
  at_ = kNoKnownFrame;
  if (state.disposal == Disposal::kClear) canvas.Clear(state.area);
  if (state.disposal == Disposal::kRestore) canvas.Restore(state.area, state.saved);
  state.disposal = Disposal::kKeep;
  state.saved = {};

  if (i > 0 && i % spacing_ == 0) {
    std::vector<std::uint8_t>& copy = state.kept[static_cast<std::size_t>(i / spacing_)];
    if (copy.empty()) {
      try {
        copy = canvas.Save(canvas.Whole());
      } catch (const std::bad_alloc&) {
        // Without it a step back starts further back.
      }
    }
  }

  const auto n = static_cast<std::size_t>(i);
  // Images past what the walk could read keep what FreeImage reports.
  const bool controlled = n >= state.layout.controlled.size() || state.layout.controlled[n];
  LockedPage page(state.pages.get(), i);
  FIBITMAP* raw = page.get();
  // FreeImage gives no page for an image of no pixels; as in its playback,
  // the image still takes its turn, showing the screen as it was.
  Placement placement;
  Rect area;
  int delay = 0;
  if (raw) {
    placement = PlacementOf(raw, controlled);
    area = canvas.Clip(placement, raw);
    delay = AnimationFrameTime(raw);
  }
  if (placement.disposal == Disposal::kRestore) state.saved = canvas.Save(area);
  // A colour past the frame's table, or one the indexed canvas has no room
  // for: the frame cannot be made.
  const int entries = n < state.layout.tableEntries.size() ? state.layout.tableEntries[n] : 0;
  if (raw && !canvas.Draw(raw, placement, area, entries)) throw UndeclaredGifColour{};
  SetFrameTime(canvas.Dib(), delay);
  delays_[n] = delay;
  state.disposal = placement.disposal;
  state.area = area;
  ++drawn_;
  at_ = i;
}

}  // namespace LM
