/*
 * Tests the image-info dialog, first fed a hand-built record directly and then opened from a live
 * preview view over real files written to temporary folders. Each test registers a callback with
 * WhenShown that runs while the modal dialog is up. The callback copies control texts and
 * visibility into locals and then ends the dialog, and the assertions run after DoModal or
 * ShowImageInfo returns. The second half builds a JPEG carrying a hand-assembled little-endian
 * EXIF block, so the tag grid has known values to show. Setup order matters: the language table is
 * loaded once per suite, then each test gets a fresh app in English, and the view fixture builds
 * on that.
 */
#include "viewer/view/image_info_wnd.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/file_time.h"
#include "common/lang_manager.h"
#include "common/user_config.h"
#include "platform/soui/s_property_grid.h"
#include "platform/win/ui/window_messages.h"
#include "render/views/image_file_info.h"
#include "tests/support/test_env.h"
#include "viewer/pipeline/disc_files.h"
#include "viewer/view/tests/dialog_test_support.h"

namespace {

namespace fs = std::filesystem;
using dialog_test::RunningDialog;
using dialog_test::Click;
using dialog_test::WhenShown;
using LM::CImageInfoWnd;

// Returns a marker naming the absent control instead of an empty string, so a renamed control
// fails the comparison instead of matching an expected empty value.
std::wstring TextOf(const SOUI::SHostWnd* dialog, const wchar_t* name) {
  SOUI::SWindow* control = dialog->FindChildByName(name);
  return control ? control->GetWindowText() : L"<missing " + std::wstring(name) + L">";
}

// Looks the value up by tag key in the grid named img_property; a missing grid yields a marker
// that no expected value can equal.
std::wstring ExifValue(const SOUI::SHostWnd* dialog, const wchar_t* tag) {
  auto* grid = dialog->FindChildByName2<SOUI::SPropertyGrid>(L"img_property");
  return grid ? grid->GetItemValue(tag) : L"<no grid>";
}

// A missing control and a hidden one both count as not visible.
bool Visible(const SOUI::SHostWnd* dialog, const wchar_t* name) {
  SOUI::SWindow* control = dialog->FindChildByName(name);
  return control && control->IsVisible();
}

class ImageInfoWndTest : public ::testing::Test {
 protected:
  // Loads the language files once for the whole suite from the source tree's res/lang folder; an
  // assertion failure here fails every test in the suite.
  static void SetUpTestSuite() {
    ASSERT_TRUE(LM::CLangManager::GetInstance()->InitFromFolder(
        L"lang_idx.xml", (fs::path(dialog_test::SourceDir()) / "res" / "lang").wstring()));
  }
  // The language is reset on each test because a later test switches it to Chinese and back.
  void SetUp() override {
    app_ = dialog_test::MakeViewerApp();
    LM::SetCurrentLanguage("English");
  }

  // Declared before app_, so app_ is destroyed first, since members are destroyed in reverse
  // order.
  view_test::AppGuard guard_;
  std::unique_ptr<SOUI::SApplication> app_;
};

TEST_F(ImageInfoWndTest, NormalTabShowsTheRecordWhole) {
  LM::ImageFileInfo record;
  // A path past the old 260-character buffers.
  const std::wstring path = L"/pictures/" + std::wstring(300, L'p') + L"/sunset.jpg";
  // The text fields go in the order size, width, height, name, path, type, created, modified, as
  // the expected rows show; width and height come back joined, as "1920 * 1080".
  record.text = {L"1.50 KB", L"1920", L"1080", L"sunset.jpg", path, L"JPG file",
                 L"2021-03-04 05:06:07", L"2022-01-02 03:04:05"};
  std::vector<std::pair<std::wstring, std::wstring>> rows;
  std::wstring nameCaption, nameTip;
  // Each flag starts at the opposite of its expected value, so a callback that never runs fails
  // both checks.
  bool normalShown = false, exifShown = true;
  // The dialog is gone once DoModal returns, so everything is copied out inside the callback.
  WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
    for (const wchar_t* name :
         {L"edit_image_name", L"edit_image_type", L"edit_image_size", L"edit_image_dimension",
          L"edit_image_create_time", L"edit_image_modify_time", L"edit_image_path"})
      rows.emplace_back(name, TextOf(dialog, name));
    nameCaption = TextOf(dialog, L"lab_image_name");
    nameTip = dialog->FindChildByName(L"lab_image_name")->GetToolTipText();
    normalShown = Visible(dialog, L"wnd_normal");
    exifShown = Visible(dialog, L"wnd_exif");
    // The OK click ends the modal loop, which is what lets DoModal return IDOK.
    Click(dialog->FindChildByName(L"btn_ok"));
  });
  CImageInfoWnd dialog(&record);
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);

  const std::vector<std::pair<std::wstring, std::wstring>> expected = {
      {L"edit_image_name", L"sunset.jpg"},
      {L"edit_image_type", L"JPG file"},
      {L"edit_image_size", L"1.50 KB"},
      {L"edit_image_dimension", L"1920 * 1080"},
      {L"edit_image_create_time", L"2021-03-04 05:06:07"},
      {L"edit_image_modify_time", L"2022-01-02 03:04:05"},
      {L"edit_image_path", path},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(nameCaption, L"Name:");
  EXPECT_EQ(nameTip, L"Name:");
  EXPECT_TRUE(normalShown);
  EXPECT_FALSE(exifShown);
}

TEST_F(ImageInfoWndTest, TabsSwitchAndButtonsEndTheDialog) {
  struct Case {
    std::vector<const wchar_t*> clicks;
    std::intptr_t result;
    bool exifShownAtEnd;
  };
  // The close button ends the dialog with IDOK, like OK, and only cancel gives IDCANCEL.
  const Case cases[] = {
      {{L"option_exif", L"btn_ok"}, IDOK, true},
      {{L"option_exif", L"option_normal", L"btn_cancel"}, IDCANCEL, false},
      {{L"option_exif", L"btn_close"}, IDOK, true},
  };
  for (const Case& c : cases) {
    LM::ImageFileInfo record;
    bool exifShown = false, normalShown = true;
    WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
      // Every click but the last one switches tabs; visibility is read before the last click,
      // which ends the dialog.
      for (std::size_t i = 0; i + 1 < c.clicks.size(); ++i)
        Click(dialog->FindChildByName(c.clicks[i]));
      exifShown = Visible(dialog, L"wnd_exif");
      normalShown = Visible(dialog, L"wnd_normal");
      Click(dialog->FindChildByName(c.clicks.back()));
    });
    CImageInfoWnd dialog(&record);
    EXPECT_EQ(dialog.DoModal(nullptr), c.result) << c.clicks.back();
    EXPECT_EQ(exifShown, c.exifShownAtEnd);
    // Exactly one pane is visible, so the normal pane's state must be the opposite of the EXIF
    // pane's.
    EXPECT_NE(normalShown, c.exifShownAtEnd);
  }
}

TEST_F(ImageInfoWndTest, ExifTabShowsKnownTagsOnly) {
  LM::ImageFileInfo record;
  // ImageUniqueID has no row in the layout's grid, so it is expected to stay unlisted while the
  // three other tags get values.
  record.metadataCopy = {{L"Make", L"LumoCam"},
                         {L"ISOSpeedRatings", L"200"},
                         {L"FileSrc", L"camera"},
                         {L"ImageUniqueID", L"0123"}};
  std::wstring make, iso, fileSrc, model, group;
  bool unknownListed = true, rawGroupLeft = true;
  WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
    make = ExifValue(dialog, L"Make");
    iso = ExifValue(dialog, L"ISOSpeedRatings");
    fileSrc = ExifValue(dialog, L"FileSrc");
    model = ExifValue(dialog, L"Model");
    auto* grid = dialog->FindChildByName2<SOUI::SPropertyGrid>(L"img_property");
    if (grid) {
      unknownListed = grid->HasItem(L"ImageUniqueID");
      // The group's raw key must be gone, replaced by its translated name as checked below.
      rawGroupLeft = grid->FindGroup(L"property_baseinfo") >= 0;
      group = grid->GetGroupName(0);
    }
    // Ended directly instead of by a click, since this test has no button to press.
    dialog->EndDialog(IDOK);
  });
  CImageInfoWnd dialog(&record);
  EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
  EXPECT_EQ(make, L"LumoCam");
  EXPECT_EQ(iso, L"200");
  EXPECT_EQ(fileSrc, L"camera");
  EXPECT_EQ(model, L"") << "a tag the picture lacks keeps the layout's value";
  EXPECT_FALSE(unknownListed);
  EXPECT_FALSE(rawGroupLeft);
  EXPECT_EQ(group, L"Basic information");
}

// --- From the image view --------------------------------------------------

void PutU16(std::string& out, std::uint16_t v) {
  // Little-endian, low byte first: 0x0112 is written as 0x12 then 0x01.
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, std::uint32_t v) {
  // The low half goes first, so 8 becomes the bytes 08 00 00 00.
  PutU16(out, static_cast<std::uint16_t>(v & 0xffff));
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
}

// One 12-byte directory entry: tag, type and count take 8 bytes, and the value or its offset takes
// the other 4.
struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
  std::uint32_t count;
  std::string value;   // raw little-endian bytes
};

IfdEntry Ascii(std::uint16_t tag, const std::string& text) {
  // The count includes the terminating NUL: "LumoCam" gives 8 bytes, too long to sit inside the
  // entry.
  return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}
IfdEntry Short(std::uint16_t tag, std::uint16_t v) {
  std::string bytes;
  PutU16(bytes, v);
  return {tag, 3, 1, bytes};
}
IfdEntry Long(std::uint16_t tag, std::uint32_t v) {
  std::string bytes;
  PutU32(bytes, v);
  return {tag, 4, 1, bytes};
}

// One directory placed at `offset` of the TIFF block, its long values after it.
std::string Ifd(std::uint32_t offset, const std::vector<IfdEntry>& entries) {
  std::string head, data;
  // Data starts after the 2-byte entry count, the 12-byte entries and the 4-byte next-directory
  // link: five entries at offset 8 give 8 + 2 + 60 + 4 = 74.
  const std::uint32_t dataStart = offset + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  PutU16(head, static_cast<std::uint16_t>(entries.size()));
  for (const IfdEntry& e : entries) {
    PutU16(head, e.tag);
    PutU16(head, e.type);
    PutU32(head, e.count);
    // Values of up to four bytes sit in the entry itself, padded with zeros; longer ones go in the
    // data area, and the entry holds their offset instead.
    if (e.value.size() <= 4) {
      std::string inline_value = e.value;
      inline_value.resize(4, '\0');
      head += inline_value;
    } else {
      PutU32(head, dataStart + static_cast<std::uint32_t>(data.size()));
      data += e.value;
      // Each data value is padded to an even length so the next one starts on a word boundary.
      if (data.size() % 2) data.push_back('\0');
    }
  }
  // A zero link marks this as the last directory in its chain.
  PutU32(head, 0);
  return head + data;
}

// An APP1 EXIF segment with a few main and EXIF-directory tags.
std::string ExifSegment() {
  // The main directory's size does not depend on the pointer value it holds, so it is built once
  // with 0 to measure it and again with the real offset.
  auto main = [](std::uint32_t exifOffset) {
    return Ifd(8, {Ascii(0x010F, "LumoCam"), Ascii(0x0110, "Model-7"), Short(0x0112, 1),
                   Ascii(0x013B, "A. Tester"), Long(0x8769, exifOffset)});
  };
  // The main directory is 66 bytes of head plus 8 + 8 + 10 bytes of strings, 92 in all, so the
  // EXIF directory starts at 8 + 92 = 100.
  const std::uint32_t exifOffset = 8 + static_cast<std::uint32_t>(main(0).size());
  // "II" marks little-endian byte order, 42 is the TIFF magic number, and 8 is the offset of the
  // first directory, right after this 8-byte header.
  std::string tiff = "II";
  PutU16(tiff, 42);
  PutU32(tiff, 8);
  tiff += main(exifOffset);
  tiff += Ifd(exifOffset, {Short(0x8827, 200)});
  const std::string payload = std::string("Exif\0\0", 6) + tiff;
  // The segment length counts its own two bytes and the payload but not the FF E1 marker, and it
  // is stored big-endian, unlike the TIFF block.
  const std::size_t length = payload.size() + 2;
  std::string segment = "\xFF\xE1";
  segment.push_back(static_cast<char>(length >> 8));
  segment.push_back(static_cast<char>(length & 0xff));
  return segment + payload;
}

// A small JPEG with the EXIF segment after its JFIF header.
bool WriteExifJpeg(const fs::path& path) {
  if (!view_test::WritePicture(path, 16, 12, QColor(200, 40, 40))) return false;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // A JPEG must begin with the FF D8 start marker.
  if (bytes.size() < 4 || bytes.compare(0, 2, "\xFF\xD8") != 0) return false;
  std::size_t at = 2;
  // If a JFIF APP0 segment follows the start marker, the EXIF segment goes after it; its
  // big-endian length counts its own two bytes, so it ends at 4 + length. Otherwise the EXIF
  // segment goes straight after the start marker.
  if (static_cast<unsigned char>(bytes[2]) == 0xFF && static_cast<unsigned char>(bytes[3]) == 0xE0)
    at = 4 + ((static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]));
  bytes.insert(at, ExifSegment());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The stream's state after writing reports whether the rewrite failed.
  return static_cast<bool>(out);
}

class ImageInfoFromViewTest : public ImageInfoWndTest {
 protected:
  void SetUp() override {
    ImageInfoWndTest::SetUp();
    // Every test here needs the built render library to show real pictures.
    ASSERT_TRUE(view_test::RenderLibrary().IsLoaded()) << "libLumoblit.so not found";
    config_.Init();
    config_.ClearFirstUse();
    LM::PreviewViewServices services;
    services.renderSource = &view_test::RenderLibrary();
    services.loadWaitMs = view_test::kInHandWaitMs;
    services.popups = &popups_;
    services.config = &config_;
    view_ = std::make_unique<LM::CImagePreviewView>(&host_, services);
    host_.view = view_.get();
    // Create must succeed before the widget is shown and laid out.
    ASSERT_NE(view_->Create(&host_.widget, L"PreviewView"), nullptr);
    host_.widget.show();
    view_->show();
    view_->UpdateLayout();
    // Lets the initial layout and any queued paint work finish before the test starts.
    view_test::PumpPending();
  }
  void TearDown() override {
    // The view goes first, and the pending events its destruction queues are run before the next
    // test.
    view_.reset();
    view_test::PumpPending();
  }

  bool Open(const fs::path& path) {
    // Closing first means a failed open cannot leave the previous picture loaded.
    view_->CloseCurrent();
    auto list = std::make_unique<LM::CDiscFiles>();
    if (!list->Open(path.wstring())) return false;
    list->AddPatterns(L"*.png *.jpg");
    // Succeeds only if the list was taken and the picture actually loaded.
    return view_->SetFiles(std::move(list), path.wstring()) && view_->IsLoaded();
  }

  view_test::FakeHost host_;
  view_test::RecordingPopups popups_;
  LM::CUserConfig config_;
  std::unique_ptr<LM::CImagePreviewView> view_;
  // Two folders, so a test can switch the view to another folder while the dialog is open.
  lumo::test::ScopedTempDir first_, second_;
};

TEST_F(ImageInfoFromViewTest, NothingShownWithoutAPicture) {
  // Runs inside the dialog's loop if one was opened, else after the call.
  bool shown = false;
  // A zero-delay timer fires in whichever event loop runs next: the dialog's modal loop if
  // ShowImageInfo opened one, otherwise the PumpPending below.
  QTimer::singleShot(0, [&] {
    if (CImageInfoWnd* dialog = RunningDialog<CImageInfoWnd>()) {
      shown = true;
      dialog->EndDialog(IDOK);
    }
  });
  view_->ShowImageInfo();
  view_test::PumpPending();
  EXPECT_FALSE(shown);
}

// The dialog reads a record of its own: opening another folder while it is
// up frees the picture and its tags, yet the dialog keeps showing them and a
// queued end closes it.
TEST_F(ImageInfoFromViewTest, ShowsThePictureAndSurvivesAFolderChange) {
  const fs::path jpeg = first_.path() / "a.jpg";
  ASSERT_TRUE(WriteExifJpeg(jpeg));
  const fs::path other = second_.path() / "b.png";
  ASSERT_TRUE(view_test::WritePicture(other, 20, 10, QColor(20, 200, 20)));
  const std::int64_t modified = 1614834367;  // 2021-03-04 05:06:07 UTC
  utimbuf times{modified, modified};
  ASSERT_EQ(utime(jpeg.c_str(), &times), 0);
  const auto bytes = fs::file_size(jpeg);
  // The file is asserted to stay under 1024 bytes.
  ASSERT_LT(bytes, 1024u) << "the size text below is the plain byte count";
  ASSERT_TRUE(Open(jpeg));

  std::vector<std::wstring> rows, exif, exifAfterChange;
  std::size_t tagsAfterChange = 0;
  bool otherShown = false;
  WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
    for (const wchar_t* name : {L"edit_image_name", L"edit_image_type", L"edit_image_size",
                                L"edit_image_dimension", L"edit_image_modify_time",
                                L"edit_image_path"})
      rows.push_back(TextOf(dialog, name));
    for (const wchar_t* tag : {L"Make", L"Model", L"Artist", L"ISOSpeedRatings"})
      exif.push_back(ExifValue(dialog, tag));

    // Switching folders from inside the modal loop frees the view's record, but the dialog must
    // keep its own.
    otherShown = Open(other);
    view_test::PumpPending();
    for (const wchar_t* tag : {L"Make", L"Model", L"Artist", L"ISOSpeedRatings"})
      exifAfterChange.push_back(ExifValue(dialog, tag));
    // The dialog's own copy of the tags still holds Make after the switch.
    tagsAfterChange = dialog->Info()->metadataCopy.count(L"Make");
    // Queued so that EndDialog runs after this callback returns, back inside the modal loop.
    QMetaObject::invokeMethod(
        qApp, [dialog] { dialog->EndDialog(IDOK); }, Qt::QueuedConnection);
  });
  view_->ShowImageInfo();

  const std::vector<std::wstring> expectedRows = {
      L"a.jpg", L"JPG file", std::to_wstring(bytes), L"16 * 12", L"2021-03-04 05:06:07",
      jpeg.wstring()};
  EXPECT_EQ(rows, expectedRows);
  const std::vector<std::wstring> expectedExif = {L"LumoCam", L"Model-7", L"A. Tester", L"200"};
  EXPECT_EQ(exif, expectedExif);
  EXPECT_TRUE(otherShown);
  EXPECT_EQ(exifAfterChange, expectedExif);
  EXPECT_EQ(tagsAfterChange, 1u);
  // No dialog is left running once ShowImageInfo has returned.
  EXPECT_EQ(RunningDialog<CImageInfoWnd>(), nullptr);
  EXPECT_EQ(view_->GetCurrentPath(), other.wstring());
}

// Another program removes the shown picture's file before the dialog is
// ever opened: it shows what the viewer read of the file while it was there,
// not blanks beside the size and folder.
TEST_F(ImageInfoFromViewTest, AFileRemovedMeanwhileKeepsWhatWasRead) {
  const fs::path jpeg = first_.path() / "a.jpg";
  ASSERT_TRUE(WriteExifJpeg(jpeg));
  const std::int64_t modified = 1614834367;  // 2021-03-04 05:06:07 UTC
  utimbuf times{modified, modified};
  ASSERT_EQ(utime(jpeg.c_str(), &times), 0);
  const auto bytes = fs::file_size(jpeg);
  ASSERT_LT(bytes, 1024u) << "the size text below is the plain byte count";
  ASSERT_TRUE(Open(jpeg));
  view_test::PumpPending();
  // The file is removed after the view has read it and before the dialog opens.
  ASSERT_TRUE(fs::remove(jpeg));

  std::vector<std::wstring> rows;
  std::wstring created;
  WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
    for (const wchar_t* name : {L"edit_image_name", L"edit_image_type", L"edit_image_size",
                                L"edit_image_modify_time", L"edit_image_path"})
      rows.push_back(TextOf(dialog, name));
    created = TextOf(dialog, L"edit_image_create_time");
    QMetaObject::invokeMethod(
        qApp, [dialog] { dialog->EndDialog(IDOK); }, Qt::QueuedConnection);
  });
  view_->ShowImageInfo();
  const std::vector<std::wstring> expected = {L"a.jpg", L"JPG file", std::to_wstring(bytes),
                                              L"2021-03-04 05:06:07", jpeg.wstring()};
  EXPECT_EQ(rows, expected);
  // Only presence is checked, since the creation time depends on the file system.
  EXPECT_FALSE(created.empty());
}

// The type row is in the interface's language like every other row.
TEST_F(ImageInfoFromViewTest, TheTypeIsInTheUsersLanguage) {
  const fs::path png = first_.path() / "c.png";
  ASSERT_TRUE(view_test::WritePicture(png, 8, 8, QColor(20, 20, 200)));
  ASSERT_TRUE(Open(png));
  // The same opened picture is shown once per language; the language is set before each dialog
  // opens, so the type row must follow the current choice.
  for (const auto& [language, expected] :
       {std::pair<const char*, const wchar_t*>{"Chinese", L"PNG 文件"}, {"English", L"PNG file"}}) {
    LM::SetCurrentLanguage(language);
    std::wstring type;
    WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
      type = TextOf(dialog, L"edit_image_type");
      QMetaObject::invokeMethod(
          qApp, [dialog] { dialog->EndDialog(IDOK); }, Qt::QueuedConnection);
    });
    view_->ShowImageInfo();
    EXPECT_EQ(type, expected) << language;
  }
}

// The type row says what the file is, not what its name claims: a PNG
// named .jpg, and one with no extension at all, are PNG files.
TEST_F(ImageInfoFromViewTest, TheTypeIsWhatTheContentIs) {
  LM::SetCurrentLanguage("English");
  const fs::path png = first_.path() / "real.png";
  ASSERT_TRUE(view_test::WritePicture(png, 8, 8, QColor(200, 20, 20)));
  for (const char* name : {"named.jpg", "noextension"}) {
    SCOPED_TRACE(name);
    const fs::path renamed = first_.path() / name;
    // overwrite_existing lets the loop reuse a name left over from an earlier pass.
    fs::copy_file(png, renamed, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(Open(renamed));
    std::wstring type;
    WhenShown<CImageInfoWnd>([&](CImageInfoWnd* dialog) {
      type = TextOf(dialog, L"edit_image_type");
      QMetaObject::invokeMethod(
          qApp, [dialog] { dialog->EndDialog(IDOK); }, Qt::QueuedConnection);
    });
    view_->ShowImageInfo();
    // Both names must give the PNG type, since the type comes from the content, not the name.
    EXPECT_EQ(type, L"PNG file");
  }
}

}  // namespace
