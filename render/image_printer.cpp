#include "render/image_printer.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <optional>

#include "common/bitmap_scale.h"
#include "platform/base/logging.h"
#include "platform/win/ui/window_api.h"
#include "platform/win/ui/device_context.h"
#include "render/job_threads.h"
#include "render/print_layout.h"
#include "render/shown_picture.h"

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

// Qt's page set-up warns on the terminal whenever its printer writes a
// file (PDF: the only printer where no print system runs), although it
// serves that printer as well. While the dialog is made its words go to the
// debug log; everything else passes on to the handler before.
class PageSetupWordsToLog {
 public:
  PageSetupWordsToLog() { previous_ = qInstallMessageHandler(&PageSetupWordsToLog::Handle); }
  ~PageSetupWordsToLog() { qInstallMessageHandler(previous_); }
  PageSetupWordsToLog(const PageSetupWordsToLog&) = delete;
  PageSetupWordsToLog& operator=(const PageSetupWordsToLog&) = delete;

 private:
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && message.startsWith(u"QPageSetupDialog")) {
      LOG(INFO) << "Print: " << message.toStdString();
      return;
    }
    if (previous_) previous_(type, context, message);
  }
  static inline QtMessageHandler previous_ = nullptr;
};

}  // namespace

bool RunPrintDialogs(QPrinter& printer, QWidget* owner) {
  QPrintDialog print(&printer, owner);
  if (print.exec() != QDialog::Accepted) return false;
  std::optional<PageSetupWordsToLog> words;
  words.emplace();
  QPageSetupDialog setup(&printer, owner);
  words.reset();
  return setup.exec() == QDialog::Accepted;
}

void PrintPicturePage(QPrinter& printer, fipImage& picture, const JobMessageSink& messages) {
  if (!picture.isValid()) return messages(kInvalidPicture);
  if (!printer.isValid()) return messages(kNoPrinterDc);
  // Page coordinates from the paper's corner, so the margins chosen in the
  // page setup are the margins printed.
  printer.setFullPage(true);
  const PageMetrics page = MetricsOf(printer);
  if (page.device.cx <= 0 || page.device.cy <= 0) return messages(kDeviceCaps);
  RECT placed{};
  const SIZE size{static_cast<LONG>(picture.getWidth()), static_cast<LONG>(picture.getHeight())};
  const PrintPlacement placement = PlacePictureOnPage(page, size, &placed);
  if (placement == PrintPlacement::kNoDeviceSize) return messages(kDeviceCaps);
  if (placement != PrintPlacement::kPlaced) return messages(kImageSize);

  // Scaled down to the placed size; a picture smaller than that is enlarged
  // by the printer rather than turned into a page-sized bitmap first.
  const LONG width = placed.right - placed.left, height = placed.bottom - placed.top;
  if (size.cx > width && size.cy > height) {
    // The resampler does not survive short memory: it is asked first.
    FIBITMAP* scaled = RescaleBitmap(picture, width, height, FILTER_BICUBIC);
    if (!scaled) return messages(kImageSize);
    picture = scaled;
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

bool CImagePrinter::Print(std::shared_ptr<fipImage> picture, HWND owner) {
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
  if (!StartJobThread([printer, picture, messages] { PrintPicturePage(*printer, *picture, messages); })) {
    messages_(kStartDoc);
  }
  return true;
}

}  // namespace LM
