#pragma once
// Printing the shown picture on one page. The printer and page dialogs run on
// the UI thread; the page is painted on a job thread of its own from a copy
// of the picture as the view shows it; failures end in a message box on the
// UI thread, while success and a cancelled dialog show nothing. The printer
// and page chosen are remembered for the next print of the same view.
//
// The job thread owns copies of everything it needs (picture, printer) and
// never touches the view, so a view released while a page prints is no
// concern.

#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>

#include "platform/win/win_types.h"
#include "render/output/error_message.h"
#include "render/output/picture_hand_over.h"

class QPrinter;
class QWidget;
class fipImage;

namespace LM {

// The document name of every print.
inline constexpr wchar_t kPrintDocumentName[] = L"Swiftpane";

// Lets the user choose printer and page on the printer handed in; false when
// cancelled. Runs on the UI thread.
using PrintDialogs = std::function<bool(QPrinter& printer, QWidget* owner)>;

// The printer dialog, owned by the owner; its properties hold the page.
bool RunPrintDialogs(QPrinter& printer, QWidget* owner);

// Paints the picture on one page of the printer, reporting any failure to
// messages. Runs on a job thread; the picture is only read (it is the one
// the view shows), a smaller copy made where the page needs one.
void PrintPicturePage(QPrinter& printer, const fipImage& shown, const JobMessageSink& messages);

class CImagePrinter {
 public:
  explicit CImagePrinter(PrintDialogs dialogs = RunPrintDialogs,
                         JobMessageSink messages = ShowJobError);
  CImagePrinter(const CImagePrinter&) = delete;
  CImagePrinter& operator=(const CImagePrinter&) = delete;

  // UI thread. Shows the dialogs and starts the page's job, which takes the
  // picture, made there when the decoder hands over a frame to convert;
  // false only when there is no picture, or no GUI application to show or
  // print with.
  bool Print(PictureHandOver picture, HWND owner);

 private:
  PrintDialogs dialogs_;
  JobMessageSink messages_;
  QString printerName_;
  std::unique_ptr<QPageLayout> layout_;
};

}  // namespace LM
