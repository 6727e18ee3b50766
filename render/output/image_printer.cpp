#include "render/output/image_printer.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "common/bitmap_scale.h"
#include "common/free_image_handles.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/output/job_threads.h"
#include "render/output/print_layout.h"
#include "render/output/shown_picture.h"

namespace LM {

namespace {

const wchar_t kNoPrinter[] = L"Print failed, please check if the printer device exists!";
const wchar_t kInvalidPicture[] = L"Print failed,: file valid error !";
const wchar_t kNoPrinterDc[] = L"Print failed: Crate printf dc error !";
const wchar_t kDeviceCaps[] = L"Print failed: device caps error !";
const wchar_t kImageSize[] = L"Print failed: print image size error !";
const wchar_t kStartDoc[] = L"Print failed: start doc error !";

// The page in points, as the page layout states it.
PageMetrics MetricsOf(const QPrinter& printer) {
  const QPageLayout layout = printer.pageLayout();
  const QRect paper = layout.fullRectPoints();
  const QMargins margins = layout.marginsPoints();
  PageMetrics page;
  page.paper = SIZE{paper.width(), paper.height()};
  page.margins = RECT{margins.left(), margins.top(), margins.right(), margins.bottom()};
  page.device = SIZE{printer.width(), printer.height()};
  return page;
}

}  // namespace

bool RunPrintDialogs(QPrinter& printer, QWidget* owner) {
  // The print dialog's own properties choose the paper, its orientation and
  // margins: its OK prints, with no second dialog after it.
  QPrintDialog print(&printer, owner);
  return print.exec() == QDialog::Accepted;
}

void PrintPicturePage(QPrinter& printer, const fipImage& shown, const JobMessageSink& messages) {
  if (!shown.isValid()) return messages(kInvalidPicture);
  // fipImage offers no const access to its bitmap; the page only reads it.
  FIBITMAP* picture = const_cast<fipImage&>(shown);
  if (!printer.isValid()) return messages(kNoPrinterDc);
  // Page coordinates from the paper's corner, so the margins chosen in the
  // page setup are the margins printed.
  printer.setFullPage(true);
  const PageMetrics page = MetricsOf(printer);
  if (page.device.cx <= 0 || page.device.cy <= 0) return messages(kDeviceCaps);
  RECT placed{};
  const SIZE size{static_cast<LONG>(shown.getWidth()), static_cast<LONG>(shown.getHeight())};
  const PrintPlacement placement = PlacePictureOnPage(page, size, &placed);
  if (placement == PrintPlacement::kNoDeviceSize) return messages(kDeviceCaps);
  if (placement != PrintPlacement::kPlaced) return messages(kImageSize);

  // Scaled down to the placed size; a picture smaller than that is enlarged
  // by the printer rather than turned into a page-sized bitmap first.
  const LONG width = placed.right - placed.left, height = placed.bottom - placed.top;
  // The shown picture is shared with the view: a smaller copy is made here.
  FreeImageBitmap scaled;
  if (size.cx > width && size.cy > height) {
    // The resampler does not survive short memory: it is asked first.
    scaled.reset(RescaleBitmap(picture, width, height, FILTER_BICUBIC));
    if (!scaled) return messages(kImageSize);
    picture = scaled.get();
  }
  // Transparent parts show the paper, as they show the view's background.
  const QImage image = ImageForTransfer(picture);
  if (image.isNull()) return messages(kInvalidPicture);

  printer.setDocName(QString::fromWCharArray(kPrintDocumentName));
  QPainter painter;
  if (!painter.begin(&printer)) return messages(kStartDoc);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(ToQRect(placed), image);
  painter.end();
}

CImagePrinter::CImagePrinter(PrintDialogs dialogs, JobMessageSink messages)
    : dialogs_(std::move(dialogs)), messages_(std::move(messages)) {}

bool CImagePrinter::Print(PictureHandOver picture, HWND owner) {
  if (!picture || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !dialogs_ ||
      !messages_) {
    return false;
  }
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  if (!printerName_.isEmpty()) printer->setPrinterName(printerName_);
  if (layout_) printer->setPageLayout(*layout_);
  QWidget* ownerWidget = qobject_cast<QWidget*>(GetWindowObject(owner));
  bool chosen = false;
  try {
    chosen = dialogs_(*printer, ownerWidget);
  } catch (...) {
    chosen = false;
  }
  // A cancelled dialog is the user's choice, not a failure.
  if (!chosen) return true;
  const QRect paper = printer->pageLayout().fullRectPoints();
  if (paper.width() <= 0 || paper.height() <= 0) {
    messages_(kNoPrinter);
    return true;
  }
  printerName_ = printer->printerName();
  layout_ = std::make_unique<QPageLayout>(printer->pageLayout());
  const JobMessageSink messages = messages_;
  const auto job = [printer, picture = std::move(picture), messages] {
    const std::shared_ptr<const fipImage> shown = picture.Get();
    if (!shown) return messages(kInvalidPicture);
    PrintPicturePage(*printer, *shown, messages);
  };
  if (!StartJobThread(job)) {
    messages_(kStartDoc);
  }
  return true;
}

}  // namespace LM
