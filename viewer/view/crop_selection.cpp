#include "viewer/view/crop_selection.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <algorithm>
#include <cmath>
#include <cwchar>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>

#include "formats/file_types.h"
#include "common/encoded_picture_write.h"
#include "common/free_image_handles.h"
#include "common/lang_manager.h"
#include "common/native_path.h"
#include "common/path_text.h"
#include "platform/base/logging.h"
#include "platform/win/ui/colorref.h"
#include "render/views/image_view.h"
#include "render/shared/picture_for_format.h"
#include "viewer/view/image_preview_view.h"
#include "viewer/pipeline/internal_files.h"
#include "viewer/view/preview_save_as.h"

namespace LM {
namespace {

// A name typed without extension is written as PNG.
constexpr const wchar_t* kDefaultExtension = L"png";

LONG CropWidth(const RECT& r) { return r.right - r.left; }
LONG CropHeight(const RECT& r) { return r.bottom - r.top; }

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

CCropSelection::CCropSelection() = default;

CCropSelection::~CCropSelection() {
  // Its end would be told to a selection no longer there.
  if (writing_ && view_) view_->WaitForSave();
}

void CCropSelection::Start(CImagePreviewView* view, IInternalFiles* files) {
  if (!view) return;
  files_ = files;
  view_ = view;
  active_ = true;
  dragging_ = false;
  const SIZE size = DisplaySize();
  const POINT o = view->GetOrigin();
  picture_ = RECT{o.x, o.y, o.x + size.cx, o.y + size.cy};
  origin_ = o;
  // The second quarter of each side; a side too short to hold a quarter
  // (a picture of a few pixels) is taken whole, never as nothing.
  const auto quarter = [](LONG from, LONG side, LONG* first, LONG* last) {
    *first = side / 4 > 0 ? from + side / 4 : from;
    *last = side / 4 > 0 ? from + 2 * (side / 4) : from + side;
  };
  quarter(o.x, size.cx, &selection_.left, &selection_.right);
  quarter(o.y, size.cy, &selection_.top, &selection_.bottom);
  if (!bar_ && view->services_.popups) {
    bar_ = view->services_.popups->CreateCropBar(*view);
    if (bar_) dimming_ = bar_->DimmingPicture();
  }
  PlaceBar();
  ShowBar(true);
  UpdateLabel();
}

void CCropSelection::End() {
  active_ = false;
  dragging_ = false;
  ShowBar(false);
}

void CCropSelection::ShowBar(bool show) {
  if (bar_) bar_->Show(show);
}

int CCropSelection::HitTest(POINT p) const {
  // A drag keeps its handle wherever the pointer goes.
  if (dragging_) return dragHandle_;
  const int margin = Scaled(kHitMargin);
  const int band = Scaled(kHitBand);
  const RECT r{selection_.left - margin, selection_.top - margin, selection_.right + margin,
               selection_.bottom + margin};
  if (!Contains(r, p)) return kOutside;
  const bool left = p.x < r.left + band;
  const bool right = p.x >= r.right - band;
  const bool top = p.y < r.top + band;
  const bool bottom = p.y >= r.bottom - band;
  if (left && top) return kTopLeft;
  if (left && bottom) return kBottomLeft;
  if (right && top) return kTopRight;
  if (right && bottom) return kBottomRight;
  if (left) return kLeftEdge;
  if (top) return kTopEdge;
  if (right) return kRightEdge;
  if (bottom) return kBottomEdge;
  return kInside;
}

void CCropSelection::SetCursorFor(int code) {
  if (!dragging_) dragHandle_ = code;
  if (!view_) return;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (dragHandle_) {
    case kInside: shape = Qt::SizeAllCursor; break;
    case kTopLeft:
    case kBottomRight: shape = Qt::SizeFDiagCursor; break;
    case kTopRight:
    case kBottomLeft: shape = Qt::SizeBDiagCursor; break;
    case kLeftEdge:
    case kRightEdge: shape = Qt::SizeHorCursor; break;
    case kTopEdge:
    case kBottomEdge: shape = Qt::SizeVerCursor; break;
    default: break;
  }
  view_->setCursor(shape);
}

void CCropSelection::MouseDown(POINT point) {
  // Qt keeps sending the view the pointer while the button is down.
  SetCursorFor(HitTest(point));
  if (dragHandle_ == kOutside) return;
  dragging_ = true;
  lastDrag_ = point;
}

void CCropSelection::MouseMove(POINT point) {
  SetCursorFor(HitTest(point));
  if (!dragging_) return;
  const int dx = point.x - lastDrag_.x;
  const int dy = point.y - lastDrag_.y;
  lastDrag_ = point;
  ApplyMove(dx, dy);
  ShowBar(false);
}

void CCropSelection::MouseUp(POINT point) {
  dragging_ = false;
  SetCursorFor(HitTest(point));
  ShowBar(true);
}

void CCropSelection::ApplyMove(int dx, int dy) {
  RECT& s = selection_;
  const RECT& p = picture_;
  const int minSize = Scaled(kMinSize);
  auto moveLeft = [&] {
    s.left = std::min<LONG>(std::max<LONG>(s.left + dx, p.left), s.right - minSize);
  };
  auto moveTop = [&] {
    s.top = std::min<LONG>(std::max<LONG>(s.top + dy, p.top), s.bottom - minSize);
  };
  auto moveRight = [&] {
    s.right = std::max<LONG>(std::min<LONG>(s.right + dx, p.right), s.left + minSize);
  };
  auto moveBottom = [&] {
    s.bottom = std::max<LONG>(std::min<LONG>(s.bottom + dy, p.bottom), s.top + minSize);
  };
  switch (dragHandle_) {
    case kInside: {
      const LONG w = CropWidth(s), h = CropHeight(s);
      s.left += dx;
      if (s.left < p.left) {
        s.left = p.left;
        s.right = s.left + w;
      } else {
        s.right += dx;
        if (s.right > p.right) {
          s.right = p.right;
          s.left = s.right - w;
        }
      }
      s.top += dy;
      if (s.top < p.top) {
        s.top = p.top;
        s.bottom = s.top + h;
      } else {
        s.bottom += dy;
        if (s.bottom > p.bottom) {
          s.bottom = p.bottom;
          s.top = s.bottom - h;
        }
      }
      break;
    }
    case kTopLeft: moveLeft(); moveTop(); break;
    case kTopRight: moveTop(); moveRight(); break;
    case kBottomLeft:
      moveLeft();
      s.bottom = std::min<LONG>(std::max<LONG>(s.bottom + dy, s.top + minSize), p.bottom);
      break;
    case kBottomRight: moveRight(); moveBottom(); break;
    case kLeftEdge: moveLeft(); break;
    case kRightEdge: moveRight(); break;
    case kTopEdge: moveTop(); break;
    case kBottomEdge: moveBottom(); break;
    default: return;
  }
  UpdateLabel();
  PlaceBar();
  Invalidate();
}

void CCropSelection::PlaceBar() {
  if (!bar_ || !view_) return;
  // The bar is a widget placed in logical screen pixels; the selection is in
  // the view's device pixels.
  const RECT view = view_->WindowRectOnScreen();
  const SIZE bar = bar_->BarSize();
  const QPoint topLeft = view_->ToLogical(POINT{selection_.left, selection_.top});
  const QPoint bottomRight = view_->ToLogical(POINT{selection_.right, selection_.bottom});
  LONG x = view.left + bottomRight.x() - bar.cx;
  LONG y = view.top + bottomRight.y() + kBarGap;
  // No room under the selection: inside it, along its top.
  if (view.bottom < y + bar.cy) {
    x -= kBarGap;
    y = view.top + topLeft.y() + 4;
  }
  bar_->MoveTo(POINT{x, y});
}

void CCropSelection::FollowView() {
  if (!view_) return;
  const SIZE size = DisplaySize();
  const POINT o = view_->GetOrigin();
  const LONG dx = o.x - origin_.x, dy = o.y - origin_.y;
  selection_ = RECT{selection_.left + dx, selection_.top + dy, selection_.right + dx,
                    selection_.bottom + dy};
  picture_ = RECT{o.x, o.y, o.x + size.cx, o.y + size.cy};
  origin_ = o;
  // The zoom may have changed: the same pixels on screen cover another
  // part of the picture.
  UpdateLabel();
  PlaceBar();
}

SIZE CCropSelection::DisplaySize() const {
  SIZE size{0, 0};
  IImageView* image = view_ ? view_->CurrentImage() : nullptr;
  if (!image || !image->GetDisplaySize(&size)) size = SIZE{0, 0};
  return size;
}

double CCropSelection::Zoom() const {
  IImageView* image = view_ ? view_->CurrentImage() : nullptr;
  return image ? image->GetZoom() : 0.0;
}

void CCropSelection::UpdateLabel() {
  // Without a picture there is no size in picture pixels to speak of.
  if (!(Zoom() > 0.0)) {
    label_.clear();
    return;
  }
  // The size a save writes, pixel for pixel: the same rounding at both
  // edges and the same clipping to the picture.
  const RECT saved = CropRect();
  wchar_t text[64];
  std::swprintf(text, 64, L"%d x %d", static_cast<int>(CropWidth(saved)),
                static_cast<int>(CropHeight(saved)));
  label_ = text;
}

int CCropSelection::Scaled(int logical) const {
  const qreal ratio = view_ ? view_->PixelRatio() : 1.0;
  return std::max(1, static_cast<int>(std::lround(logical * ratio)));
}

void CCropSelection::Invalidate() {
  if (view_) view_->update();
}

void CCropSelection::Paint(QPainter& painter) {
  if (!active_) return;
  // Zoom, fit, rotation and centring move the picture without telling the
  // popups: the selection catches up before it is drawn.
  const SIZE size = DisplaySize();
  const POINT o = view_ ? view_->GetOrigin() : origin_;
  if (o.x != origin_.x || o.y != origin_.y || size.cx != picture_.right - picture_.left ||
      size.cy != picture_.bottom - picture_.top) {
    FollowView();
  }
  const QRect picture = ToQRect(picture_);
  const QRect selection = ToQRect(selection_);
  painter.save();
  // Everything the overlay draws stays on the picture.
  painter.setClipRect(picture);
  const QBrush dim = dimming_.isNull() ? QBrush(QColor(0, 0, 0, 128)) : QBrush(dimming_);
  {
    painter.save();
    painter.setClipRegion(QRegion(picture).subtracted(QRegion(selection)), Qt::IntersectClip);
    painter.fillRect(picture, dim);
    painter.restore();
  }
  const QColor colour = win::ColorRefToQColor(kHandleColor);
  // The painter speaks device pixels: lines, handles and the label keep
  // their size on a screen with display scaling.
  painter.setPen(QPen(colour, Scaled(1)));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(selection.adjusted(0, 0, -1, -1));
  const LONG cx = (selection_.left + selection_.right) / 2;
  const LONG cy = (selection_.top + selection_.bottom) / 2;
  const POINT centres[] = {{selection_.left, selection_.top},    {selection_.right, selection_.top},
                           {selection_.left, selection_.bottom}, {selection_.right, selection_.bottom},
                           {selection_.left, cy},                {cx, selection_.top},
                           {selection_.right, cy},               {cx, selection_.bottom}};
  const int handle = Scaled(kHandleSize);
  const int half = handle >> 1;
  for (const POINT& c : centres)
    painter.fillRect(QRect(c.x - half, c.y - half, handle, handle), colour);

  if (!label_.empty()) {
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(Scaled(kLabelFontPx));
    painter.setFont(font);
    const QString text = QString::fromStdWString(label_);
    const QFontMetrics metrics(font);
    const int tw = metrics.horizontalAdvance(text);
    const int th = metrics.height();
    const int x = selection_.left;
    const int pad = Scaled(3);
    int y = selection_.top - th - Scaled(8);
    // No room above the selection: inside it.
    if (y < picture_.top) y = selection_.top;
    painter.fillRect(QRect(x, y, tw + 2 * pad, th + 2 * pad), dim);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x + pad, y + pad, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
  }
  painter.restore();
}

RECT CCropSelection::CropRect() const {
  const double zoom = Zoom();
  IImageView* image = view_ ? view_->CurrentImage() : nullptr;
  if (!image || !(zoom > 0.0)) return RECT{};
  const LONG w = image->GetImageWidth(), h = image->GetImageHeight();
  // One side of the part in picture pixels. Truncation may reach a pixel
  // past the picture; FreeImage would refuse it. A selection over less than
  // one pixel of an enlarged picture holds that pixel.
  auto side = [zoom](LONG from, LONG to, LONG origin, LONG size, LONG* first, LONG* last) {
    const double a = (from - origin) / zoom, b = (to - origin) / zoom;
    *first = std::clamp<LONG>(static_cast<LONG>(a), 0, size);
    *last = std::clamp<LONG>(static_cast<LONG>(b), 0, size);
    if (*last == *first && b > a && b > 0 && a < size) *last = std::min<LONG>(*first + 1, size);
  };
  RECT r{};
  side(selection_.left, selection_.right, picture_.left, w, &r.left, &r.right);
  side(selection_.top, selection_.bottom, picture_.top, h, &r.top, &r.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}

// What a crop's write brought, handed from its thread to the window's.
struct CCropSelection::CropWrite {
  std::wstring source;
  std::wstring target;
  IInternalFiles* files = nullptr;
  SaveResult result = SaveResult::kWriteFailed;
  std::wstring savedAs;
  std::vector<std::wstring> broughtBack;
  ReplaceFailure why = ReplaceFailure::kNone;
};

bool CCropSelection::Save() {
  auto finish = [this](SaveResult result) {
    lastSave_ = result;
    if (bar_) bar_->SetBusy(false);
    return false;
  };
  IImageView* image = view_ ? view_->CurrentImage() : nullptr;
  if (!image) return finish(SaveResult::kNoPicture);
  if (view_->IsSaving()) {
    // One write at a time: the user is told, and tries again.
    view_->ShowCommandTip(L"IDS_MAINAPP_WAIT_SAVING");
    return finish(SaveResult::kCancelled);
  }
  // Shared with the view, never copied or converted here: the part is cut
  // on the writing thread.
  PictureHandOver picture = image->HandOverPictureToWrite();
  if (!picture) return finish(SaveResult::kNoPicture);
  const RECT crop = CropRect();
  if (CropWidth(crop) <= 0 || CropHeight(crop) <= 0) {
    // Said, not passed over: the user pressed Save as and waits for a file.
    view_->ShowCommandTip(SaveFailureTextKey(SaveResult::kEmptySelection));
    return finish(SaveResult::kEmptySelection);
  }
  std::wstring source;
  std::wstring folder, name;
  IInternalFiles* files = files_;
  if (!files || files->GetPath(view_->CurrentIndex(), &source) != 0 ||
      !SplitPicturePath(source, &folder, &name, nullptr)) {
    return finish(SaveResult::kNoPath);
  }

  SaveDialogRequest request;
  request.owner = view_->GetHwnd();
  request.title = GetLangText(L"IDS_MAINAPP_SAVEDILOG_TITLE");
  request.folder = folder;
  request.fileName = name;
  request.defaultExtension = kDefaultExtension;
  const std::wstring fileWord = GetLangText(L"IDS_MAINAPP_CODE_FILE");
  for (const FileTypeRecord& row : FileTypes::FillSaveListB())
    request.filters.emplace_back(row.description + fileWord + L"(" + row.patterns + L")",
                                 row.patterns);
  const SaveDialogAnswer answer = view_->RunSaveDialog(request);
  if (answer.path.empty()) return finish(SaveResult::kCancelled);

  auto job = std::make_shared<CropWrite>();
  job->source = source;
  job->target = answer.path;
  job->files = files;
  const bool mayReplace = answer.replaceAgreed;
  const auto write = [picture, crop, job, mayReplace] {
    // A picture that could not be made there (memory) is told as one that
    // could not be encoded: the user chose a name and hears why it stays empty.
    const std::shared_ptr<const fipImage> shown = picture.Get();
    job->result = shown ? WriteCrop(*shown, crop, job->target, mayReplace, &job->savedAs,
                                    &job->broughtBack, &job->why)
                        : SaveResult::kEncodeFailed;
  };
  // The bar stays busy until the write has ended.
  writing_ = true;
  if (!view_->SaveWork().Start(write, [this, job] { Written(*job); },
                               GetLangText(L"IDS_MAINAPP_SAVING"), view_)) {
    write();
    Written(*job);
  }
  return true;
}

void CCropSelection::Written(const CropWrite& job) {
  writing_ = false;
  lastSave_ = job.result;
  if (bar_) bar_->SetBusy(false);
  if (!view_) return;
  std::wstring target = job.target;
  view_->TellBroughtBack(job.broughtBack);
  if (job.result != SaveResult::kSaved) {
    const wchar_t* placeReason = ReplaceFailureTextKey(job.why);
    const wchar_t* reason = placeReason ? placeReason : SaveFailureTextKey(job.result);
    LOG(WARNING) << "Crop of " << job.source << " not saved as " << target << ": "
                 << std::wstring(reason);
    view_->ShowCommandTip(reason);
    return;
  }
  if (!job.savedAs.empty() && job.savedAs != target) {
    LOG(WARNING) << "Crop of " << job.source << ": " << target
                 << " was created by another program meanwhile and is kept; written to "
                 << job.savedAs;
    view_->ShowCommandTipText(SavedBesideText(target, job.savedAs));
    target = job.savedAs;
  } else if (job.broughtBack.empty()) {
    view_->ShowCommandTipText(GetLangText(L"IDS_MAINAPP_SAVED") + L" " + GetFileName(target));
  }
  // The dialog and the write ran the event loop: the list is added to only
  // while the view still shows the folder it was taken from. The list keeps
  // its current index on the picture shown; the title follows.
  if (job.files == view_->FolderList() && InSameFolder(target, job.source) &&
      job.files->Add(target, nullptr) == 0) {
    view_->UpdateTitle();
  }
  // A file was written: crop mode ends.
  view_->CancelCrop();
}

const wchar_t* CCropSelection::SaveFailureTextKey(SaveResult result) {
  switch (result) {
    case SaveResult::kUnknownFormat:
      return L"IDS_MAINAPP_FAIL_CROPSAVE_TYPE";
    case SaveResult::kEncodeFailed:
      return L"IDS_MAINAPP_FAIL_CROPSAVE_ENCODE";
    case SaveResult::kWriteFailed:
      return L"IDS_MAINAPP_FAIL_CROPSAVE_WRITE";
    case SaveResult::kDiskFull:
      return ReplaceFailureTextKey(ReplaceFailure::kDiskFull);
    case SaveResult::kNameTaken:
      return L"IDS_MAINAPP_FAIL_SAVE_NAMETAKEN";
    case SaveResult::kEmptySelection:
      return L"IDS_MAINAPP_FAIL_CROPSAVE_EMPTY";
    case SaveResult::kSaved:
    case SaveResult::kCancelled:
    case SaveResult::kNoPicture:
    case SaveResult::kNoPath:
      break;
  }
  return L"";
}

CCropSelection::SaveResult CCropSelection::WriteCrop(const fipImage& shown, const RECT& crop,
                                                     const std::wstring& target, bool mayReplace,
                                                     std::wstring* savedAs,
                                                     std::vector<std::wstring>* broughtBack,
                                                     ReplaceFailure* why) {
  if (savedAs) savedAs->clear();
  if (why) *why = ReplaceFailure::kNone;
  if (broughtBack) broughtBack->clear();
  const std::string native = ToNativePath(target);
  // The type the user chose by the name, whatever a file of that name held.
  const FREE_IMAGE_FORMAT format = WritableFormatOfName(native);
  if (format == FIF_UNKNOWN) return SaveResult::kUnknownFormat;
  // fipImage offers no const access to its bitmap; the copy only reads it.
  FIBITMAP* picture = const_cast<fipImage&>(shown);
  const FreeImageBitmap part(FreeImage_Copy(picture, crop.left, crop.top, crop.right, crop.bottom));
  if (!part) return SaveResult::kEncodeFailed;
  // The part is upright as shown: no reader may turn it again by the tag the
  // picture kept for its information panel (the raw block holds it too).
  FreeImage_SetMetadata(FIMD_EXIF_MAIN, part.get(), "Orientation", nullptr);
  FreeImage_SetMetadata(FIMD_EXIF_RAW, part.get(), nullptr, nullptr);
  // Brought to the type as Save as brings the whole picture.
  const FreeImageBitmap written(PictureForFormat(part.get(), format));
  if (!written) return SaveResult::kEncodeFailed;
  std::string writtenTo;
  std::vector<std::string> swept;
  const EncodedPictureWrite outcome =
      WriteEncodedPicture(written.get(), format, native, mayReplace, &writtenTo, &swept, why);
  if (broughtBack) {
    for (const std::string& path : swept) broughtBack->push_back(FromNativePath(path));
  }
  switch (outcome) {
    case EncodedPictureWrite::kWritten:
      if (savedAs) *savedAs = FromNativePath(writtenTo);
      return SaveResult::kSaved;
    case EncodedPictureWrite::kNameTaken: return SaveResult::kNameTaken;
    case EncodedPictureWrite::kEncodeFailed: return SaveResult::kEncodeFailed;
    case EncodedPictureWrite::kDiskFull: return SaveResult::kDiskFull;
    case EncodedPictureWrite::kWriteFailed: break;
  }
  return SaveResult::kWriteFailed;
}

}  // namespace LM
