/*
 * Tests for printing: PlacePictureOnPage fits a picture inside a page's margins, and CImagePrinter
 * runs its dialogs, then writes the page on a job thread and reports any failure through a message
 * sink. Every Print test calls JoinJobThreads before it checks anything, because the page and its
 * messages are produced on the job thread.
 */
#include "render/output/image_printer.h"

#include <FreeImage.h>
#include <FreeImagePlus.h>

#include <QApplication>
#include <QDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/base/logging.h"
#include "render/output/job_threads.h"
#include "render/output/print_layout.h"
#include "render/tests/picture_fixtures.h"
#include "render/tests/qt_app_fixture.h"
#include "tests/support/test_env.h"

namespace LM {
namespace {

TEST(PrintLayoutTest, PictureFitsInsideTheMarginsCentred) {
  struct Case {
    PageMetrics page;
    SIZE picture;
    PrintPlacement result;
    RECT placed;
  };
  // Paper 1000x2000 units printed on 100x200 device pixels; margins of 100
  // units are 10 pixels.
  const PageMetrics portrait{{1000, 2000}, {100, 100, 100, 100}, {100, 200}};
  const PageMetrics landscape{{2000, 1000}, {100, 100, 100, 100}, {200, 100}};
  const Case cases[] = {
      {portrait, {400, 200}, PrintPlacement::kPlaced, {10, 80, 90, 120}},  // wide: full width
      {portrait, {100, 400}, PrintPlacement::kPlaced, {27, 10, 72, 190}},  // tall: full height
      {landscape, {300, 600}, PrintPlacement::kPlaced, {80, 10, 120, 90}},  // portrait on landscape
      {PageMetrics{{1000, 1000}, {500, 0, 500, 0}, {100, 100}}, {10, 10},
       PrintPlacement::kMarginsTooLarge, {}},
      {PageMetrics{{1000, 1000}, {0, 0, 0, 0}, {0, 100}}, {10, 10}, PrintPlacement::kNoDeviceSize, {}},
      {portrait, {0, 10}, PrintPlacement::kNoPicture, {}},
  };
  for (const Case& c : cases) {
    RECT placed{};
    ASSERT_EQ(PlacePictureOnPage(c.page, c.picture, &placed), c.result)
        << c.picture.cx << "x" << c.picture.cy;
    // Only a placed picture has a rectangle worth comparing; the other results leave it
    // unspecified.
    if (c.result != PrintPlacement::kPlaced) continue;
    EXPECT_EQ(placed.left, c.placed.left);
    EXPECT_EQ(placed.top, c.placed.top);
    EXPECT_EQ(placed.right, c.placed.right);
    EXPECT_EQ(placed.bottom, c.placed.bottom);
  }
}

class ImagePrinterTest : public render_test::WidgetsAppTest {
 protected:

  // Dialogs that choose a PDF file with the given margins (millimetres).
  PrintDialogs PdfDialogs(double margin) {
    // Counts each dialog shown so tests can prove a dialog ran or was skipped. Returning true
    // stands for the user's OK.
    return [this, margin](QPrinter& printer, QWidget*) {
      ++dialogsShown_;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(pdf_.string()));
      printer.setPageSize(QPageSize(QPageSize::A4));
      printer.setPageMargins(QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter);
      return true;
    };
  }
  JobMessageSink Messages() {
    // The sink is called from the job thread, so the vector is guarded.
    return [this](const std::wstring& text) {
      std::lock_guard lock(mutex_);
      messages_.push_back(text);
    };
  }
  static std::shared_ptr<const fipImage> Picture() {
    auto picture = std::make_shared<fipImage>();
    *picture = lumo::test::MakePicture(60, 40, 24, lumo::test::Distinct);
    return picture;
  }

  lumo::test::ScopedTempDir dir_;
  std::filesystem::path pdf_ = dir_.path() / "page.pdf";
  int dialogsShown_ = 0;
  std::mutex mutex_;
  std::vector<std::wstring> messages_;
};

TEST_F(ImagePrinterTest, PrintsThePictureToAPdfPage) {
  CImagePrinter printer(PdfDialogs(10), Messages());
  ASSERT_TRUE(printer.Print(Picture(), nullptr));
  JoinJobThreads();
  EXPECT_TRUE(messages_.empty());
  ASSERT_TRUE(std::filesystem::exists(pdf_));
  EXPECT_GT(std::filesystem::file_size(pdf_), 100u);
  EXPECT_EQ(lumo::test::ReadBytes(pdf_).substr(0, 5), "%PDF-");
}

// A picture handed over to be made where it is read (a frame of Qt's
// readers) is made on the page's job thread, after the dialogs, never on
// the window's; one that cannot be made (memory) ends in a message.
TEST_F(ImagePrinterTest, APictureToMakeIsMadeOnThePagesThread) {
  const std::thread::id window = std::this_thread::get_id();
  // Starting at the window's id makes the later check fail if the factory never ran.
  std::thread::id madeOn = window;
  // It stays -1 unless the factory runs; it must read 1 to show the picture was made after the
  // dialog.
  int dialogsBefore = -1;
  CImagePrinter printer(PdfDialogs(10), Messages());
  ASSERT_TRUE(printer.Print(PictureHandOver::MadeWhereRead([&] {
                              madeOn = std::this_thread::get_id();
                              dialogsBefore = dialogsShown_;
                              return Picture();
                            }),
                            nullptr));
  JoinJobThreads();
  EXPECT_NE(madeOn, window);
  EXPECT_EQ(dialogsBefore, 1);
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(std::filesystem::exists(pdf_));

  // Removed so the next check sees only what the failing run writes.
  std::filesystem::remove(pdf_);
  // A factory that throws bad_alloc stands for a picture that cannot be made; the job must end in
  // the message rather than a page.
  ASSERT_TRUE(printer.Print(PictureHandOver::MadeWhereRead([]() -> std::shared_ptr<const fipImage> {
                              throw std::bad_alloc();
                            }),
                            nullptr));
  JoinJobThreads();
  EXPECT_EQ(messages_, std::vector<std::wstring>{L"Print failed,: file valid error !"});
  EXPECT_FALSE(std::filesystem::exists(pdf_));
}

TEST_F(ImagePrinterTest, FailuresEndInTheirMessageAndACancelInNone) {
  struct Case {
    PrintDialogs dialogs;
    std::shared_ptr<const fipImage> picture;
    std::vector<std::wstring> messages;
  };
  // A cancelled dialog gives no message. An empty fipImage gives the file error. Margins of 150 mm
  // on each side exceed A4's 210 mm width and give the size error.
  const Case cases[] = {
      {[](QPrinter&, QWidget*) { return false; }, Picture(), {}},
      {PdfDialogs(10), std::make_shared<fipImage>(), {L"Print failed,: file valid error !"}},
      {PdfDialogs(150), Picture(), {L"Print failed: print image size error !"}},
  };
  for (const Case& c : cases) {
    messages_.clear();
    CImagePrinter printer(c.dialogs, Messages());
    EXPECT_TRUE(printer.Print(c.picture, nullptr));
    JoinJobThreads();
    EXPECT_EQ(messages_, c.messages);
  }
  // None of the three cases may have written a page.
  EXPECT_FALSE(std::filesystem::exists(pdf_));
  CImagePrinter printer(PdfDialogs(10), Messages());
  // An empty hand-over is refused before any dialog. The count of 2 comes only from the two
  // PdfDialogs cases, since the cancelling lambda does not count.
  EXPECT_FALSE(printer.Print(PictureHandOver(), nullptr)) << "no picture, no dialog";
  EXPECT_EQ(dialogsShown_, 2);
}

TEST_F(ImagePrinterTest, TheSecondPrintStartsFromTheFirstChoice) {
  QPageLayout seen;
  CImagePrinter printer(
      [&](QPrinter& p, QWidget* owner) {
        // The layout is captured before this call changes it, so on the second call it shows what
        // the first call left behind.
        seen = p.pageLayout();
        if (dialogsShown_ == 0) p.setPageOrientation(QPageLayout::Landscape);
        return PdfDialogs(10)(p, owner);
      },
      Messages());
  ASSERT_TRUE(printer.Print(Picture(), nullptr));
  JoinJobThreads();
  ASSERT_TRUE(printer.Print(Picture(), nullptr));
  JoinJobThreads();
  EXPECT_EQ(seen.orientation(), QPageLayout::Landscape);
}

// The print dialog's OK prints: no page set-up follows it (which Qt
// refuses for every printer but the native ones, with a warning, and the
// page was written only after its OK).
TEST_F(ImagePrinterTest, ThePrintDialogsOkPrintsWithNoSecondDialog) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf_.string()));
  int printShown = 0, otherShown = 0;
  // Polls every 20 ms for the active modal dialog while RunPrintDialogs blocks. It accepts the
  // print dialog and rejects and counts any other dialog.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
      ++printShown;
      print->accept();
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
      ++otherShown;
      other->reject();
    }
  });
  answer.start(20);
  const bool chosen = RunPrintDialogs(printer, nullptr);
  answer.stop();
  EXPECT_TRUE(chosen);
  EXPECT_EQ(printShown, 1);
  EXPECT_EQ(otherShown, 0) << "a second dialog after the print dialog's OK";
}

}  // namespace
}  // namespace LM
