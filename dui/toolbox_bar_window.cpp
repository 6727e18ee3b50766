/*
 * Fills a column of animated picture buttons, one per record that the recommend source hands out,
 * and reacts to their clicks. InitFromXml runs DownloadIcons, which makes each button through
 * AddSoftButton and CreateSoftButton: a decodable cached icon is applied at once, otherwise the
 * button is queued on the icon worker, which starts only after every button has been added. A
 * click on a web record opens its address; a click on a download record runs NeedDownload, whose
 * completion is posted back to the UI thread as OnDownloadEnded, and that hands the file over
 * through DeliverInstaller. The downloading_ set holds the buttons with a transfer in flight, and
 * the icon worker is stopped before the buttons are destroyed.
 */
#include "dui/toolbox_bar_window.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include "common/directory_ops.h"
#include "common/file_system_ops.h"
#include "common/path.h"
#include "common/string_conversion.h"
#include "common/web_address.h"
#include "dui/recommend_source.h"
#include "dui/s_anim_external_img_btn.h"
#include "dui/toolbox_icon_picture.h"
#include "dui/toolbox_owner.h"
#include "network/curlpp_download.h"
#include "platform/soui/s_application.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {
namespace {

// Gives an empty QUrl unless LM::ParseWebAddress accepts the text and Qt's strict parse is also
// valid; callers treat an empty result as a refusal.
QUrl WebAddress(const std::wstring& text) {
  if (!LM::ParseWebAddress(text)) return {};
  const QUrl url(ToQString(text), QUrl::StrictMode);
  return url.isValid() ? url : QUrl();
}

// The installer keeps the program's name and the address's extension.
std::wstring InstallerName(const LM::query::RecommendSofter& record, const QUrl& url) {
  // The suffix is kept only when it is 1 to 8 ASCII letters or digits. For example,
  // "/dl/setup.exe" gives FileName + ".exe", "/dl/a.tar.gz" gives ".gz", and "/dl/file" gives the
  // bare name.
  std::wstring name = record.FileName;
  const QString suffix = QFileInfo(url.path()).suffix();
  bool plain = !suffix.isEmpty() && suffix.size() <= 8;
  for (QChar c : suffix) plain = plain && c.isLetterOrNumber() && c.unicode() < 128;
  if (plain) name += L"." + FromQString(suffix);
  return name;
}

// The static document is built on the first call only, so every button starts from the same
// attribute-less element and is then shaped by SetAttribute.
pugi::xml_node EmptyButtonNode() {
  static pugi::xml_document doc;
  if (!doc.first_child()) doc.append_child("animextimgbtn");
  return doc.first_child();
}

}  // namespace

// These defaults show the file in the file manager and open the address in the desktop browser;
// tests replace them through SetRevealer and SetUrlOpener.
ToolboxBarWindow::ToolboxBarWindow()
    : reveal_([](const std::wstring& path) { return LM::Path(path).ShowInExplorer(); }),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

ToolboxBarWindow::~ToolboxBarWindow() { downloader_.Stop(); }

void ToolboxBarWindow::OnDestroy() {
  // The worker reports to these buttons: it must be gone before they are.
  downloader_.Stop();
  SWindow::OnDestroy();
}

BOOL ToolboxBarWindow::InitFromXml(pugi::xml_node node) {
  // The base class reads the layout first, and its result is returned whatever the icon setup
  // does.
  const BOOL result = SWindow::InitFromXml(node);
  DownloadIcons();
  return result;
}

void ToolboxBarWindow::DownloadIcons() {
  // With no recommend source, no buttons are added, but the worker still starts.
  if (LM::IRecommendSource* source = LM::GetRecommendSource())
    source->FillToolbar([this](const LM::query::RecommendSofter* record) { AddSoftButton(record); });
  UpdateChildrenPosition();
  // Started after AddSoftButton has queued every button that has no cached icon.
  downloader_.start();
}

// Returns null without an application or a record, and deletes a created window that is not an
// SAnimExternalImgBtn. The record pointer is stored as user data without being owned, so it must
// outlive the button for RecordOf to read it back.
SAnimExternalImgBtn* ToolboxBarWindow::CreateSoftButton(const LM::query::RecommendSofter* record) {
  SApplication* app = SApplication::getSingletonPtr();
  if (!app || !record) return nullptr;
  SWindow* window = app->CreateWindowByName(SAnimExternalImgBtn::GetClassName());
  auto* button = dynamic_cast<SAnimExternalImgBtn*>(window);
  if (!button) {
    delete window;
    return nullptr;
  }
  InsertChild(button);
  button->InitFromXml(EmptyButtonNode());
  button->SetWindowText(record->DisplayName);
  button->SetUserData(reinterpret_cast<std::uintptr_t>(record));
  button->subscribeEvent(EVT_CMD, [this](EventArgs* event) { return OnSoftButtonClick(event); });
  return button;
}

QImage ToolboxBarWindow::LoadCachedIcon(const LM::query::RecommendSofter* record) const {
  const std::wstring path = LM::AsynchDownDisplayIcon::GetIconPath(record->FileName);
  if (path.empty() || !LM::FileExists(path)) return {};
  // Anyone with the user's rights may have written the file: it is read as
  // strictly as the fetched bytes were.
  return LM::LoadCachedToolboxIcon(path);
}

void ToolboxBarWindow::AddSoftButton(const LM::query::RecommendSofter* record) {
  SAnimExternalImgBtn* button = CreateSoftButton(record);
  if (!button) return;
  LM::IRecommendSource* source = LM::GetRecommendSource();
  // The red dot shows when the source has no count for the file, and also when there is no source
  // at all.
  const bool clicked = source && source->GetRecommendCount(record->FileName) != 0;
  button->SetAttribute(L"redSkin", kRedDotSkin, FALSE);
  button->SetAttribute(L"redicon-x", L"105", FALSE);
  button->SetAttribute(L"redicon-y", L"2", FALSE);
  button->SetAttribute(L"displayRedDot", clicked ? L"0" : L"1", FALSE);
  button->SetAttribute(L"colorText", L"#333333", FALSE);
  button->SetAttribute(L"text-x", L"15", FALSE);
  button->SetAttribute(L"cursor", L"hand", FALSE);
  button->SetAttribute(L"font", L"face:微软雅黑,size:15", FALSE);
  button->SetAttribute(L"tip", record->Discript, FALSE);
  // Only the first button gets the fixed top offset of 10. Each later one uses the "[" form, which
  // places it 5 below the previous sibling, with a size of 130 × 40.
  const wchar_t* pos = buttonCount_ == 0 ? L"5,10,@130,@40" : L"5,[5,@130,@40";
  button->SetAttribute(L"pos", pos, FALSE);
  button->SetAttribute(L"skin", kBackgroundSkin, FALSE);
  // A cached file that does not decode counts as missing, so it is fetched
  // again instead of leaving the button blank for good.
  const QImage cached = LoadCachedIcon(record);
  if (!cached.isNull()) {
    button->SetAttribute(L"externalImg", L"1", FALSE);
    button->SetAttribute(L"aniSkin", L"", FALSE);
    ApplyIcon(cached, button);
  } else {
    button->SetAttribute(L"externalImg", L"0", FALSE);
    button->SetAttribute(L"aniSkin", kPlaceholderSkin, FALSE);
    // The worker later delivers the fetched icon through ApplyIcon.
    downloader_.Add(button, record);
  }
  // The count is used only to choose the first button's position.
  ++buttonCount_;
}

// Does not check ownership itself; OnSoftButtonClick tests IsOwnButton before calling it.
const LM::query::RecommendSofter* ToolboxBarWindow::RecordOf(SWindow* button) {
  if (!button) return nullptr;
  return reinterpret_cast<const LM::query::RecommendSofter*>(button->GetUserData());
}

// Only direct children count, so senders and pointers from outside the bar are refused.
bool ToolboxBarWindow::IsOwnButton(SWindow* button) const {
  return button && button->GetParent() == this;
}

// Always returns true, even when nothing is done. A second click on a button that is already
// downloading is ignored.
bool ToolboxBarWindow::OnSoftButtonClick(EventArgs* event) {
  auto* button = event ? dynamic_cast<SAnimExternalImgBtn*>(event->sender) : nullptr;
  const LM::query::RecommendSofter* record = IsOwnButton(button) ? RecordOf(button) : nullptr;
  if (!record) return true;
  if (record->IsDownload) {
    if (IsDownloading(button)) return true;
    NeedDownload(button, record);
    if (owner_) owner_->ClearToolboxRedDot();
    return true;
  }
  // Only web addresses: the list comes from a file and must not start
  // local programs or documents through the URL handler.
  const QUrl url = WebAddress(record->Url);
  if (!url.isEmpty() && openUrl_) openUrl_(url);
  return true;
}

void ToolboxBarWindow::NeedDownload(SAnimExternalImgBtn* button,
                                    const LM::query::RecommendSofter* record) {
  // The red dot and the stored count of 1 are set before the address and file name are checked, so
  // they are cleared even when the download is refused.
  if (!button || !record) return;
  button->SetAttribute(L"displayRedDot", L"0", FALSE);
  button->Invalidate();
  if (LM::IRecommendSource* source = LM::GetRecommendSource())
    source->SetRecommendCount(record->FileName, 1);
  const QUrl url = WebAddress(record->Url);
  if (url.isEmpty() || !LM::AsynchDownDisplayIcon::IsPlainFileName(record->FileName)) return;
  curlppwrapper::CurlppDownload* manager =
      manager_ ? manager_ : curlppwrapper::CurlppDownload::GetInstance();
  if (!manager) return;
  // A private folder whose name nobody can guess: nothing waits there to be
  // appended to or swapped in.
  std::wstring folder;
  if (!LM::CreateUniqueFolder(L"lumo-installer-", L"", folder)) return;
  // OnDownloadEnded gets the installer's name back as file.substr(folder.size()).
  const std::wstring file = folder + InstallerName(*record, url);
  SetDownloadAnimation(button, true);
  // The button is marked before AddTask, so that a refused task, which ends through
  // OnDownloadEnded, finds it and erases it.
  downloading_.insert(button);
  manager->Start();
  // The posted lambda checks the guard. If the bar is gone, only the private folder is removed,
  // and the button pointer is never used.
  QPointer<ToolboxBarWindow> guard(this);
  const bool queued = manager->AddTask(
      url.toString(QUrl::FullyEncoded).toStdString(), LM::UnicodeToUTF8(file),
      [guard, button, record, folder, file](std::int32_t, std::int32_t, std::int32_t state) {
        // Progress reports are ignored. Any other state ends the transfer, and only
        // kDownloadFinished counts as success.
        if (state == curlppwrapper::kDownloadInProgress) return;
        const bool finished = state == curlppwrapper::kDownloadFinished;
        // Worker thread: the bar and its buttons are only touched on the UI
        // thread, and only while the bar still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, button, record, folder, file, finished] {
              if (guard) guard->OnDownloadEnded(button, record, folder, file, finished);
              else LM::RemoveDirectoryTree(folder);
            },
            Qt::QueuedConnection);
      });
  // A task the manager refuses ends at once as a failure, which removes the folder and restores
  // the button.
  if (!queued) OnDownloadEnded(button, record, folder, file, false);
}

void ToolboxBarWindow::OnDownloadEnded(SAnimExternalImgBtn* button,
                                       const LM::query::RecommendSofter* record,
                                       const std::wstring& folder, const std::wstring& file,
                                       bool finished) {
  // The file is delivered only on success. The private folder is removed in every case, including
  // whatever the move left behind.
  if (finished && record)
    DeliverInstaller(file, file.substr(folder.size()));
  LM::RemoveDirectoryTree(folder);
  // erase returns 0 when there is a second ending for the same button, so that ending leaves the
  // button alone.
  if (!IsOwnButton(button) || !downloading_.erase(button)) return;
  SetDownloadAnimation(button, false);
  const QImage cached = LoadCachedIcon(record);
  // With no cached icon, SetDownloadAnimation has just set externalImg to 1, so the placeholder
  // skin is put back here.
  if (!cached.isNull()) ApplyIcon(cached, button);
  else button->SetAttribute(L"aniSkin", kPlaceholderSkin, FALSE);
  button->Invalidate();
}

std::wstring ToolboxBarWindow::DownloadFolder() {
  // Used only when the value is absolute; for example, "Downloads" is ignored. Otherwise Qt's
  // download location is used, or home + "/Downloads" when that is empty.
  if (const char* xdg = std::getenv("XDG_DOWNLOAD_DIR"); xdg && *xdg == '/')
    return LM::UTF8ToUnicode(xdg);
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                                 QLatin1String("/Downloads");
  return FromQString(folder);
}

std::wstring ToolboxBarWindow::DeliverInstaller(const std::wstring& file,
                                                const std::wstring& name) {
  if (!LM::FileExists(file)) return {};
  // Nothing vouches for the installer's content: the user gets it as a
  // plain download and decides, it is never started from here.
  QFile::setPermissions(ToQString(file), QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ReadGroup | QFile::ReadOther);
  std::wstring folder = DownloadFolder();
  if (folder.empty() || (!LM::IsDirectory(folder) && !LM::CreateDirectories(folder))) return {};
  if (folder.back() != L'/') folder += L'/';
  // In each attempt, an existing target is renamed by MakeUniqueFileName and then the move is
  // tried. If the move fails while the target exists, a clash appeared in between and the loop
  // tries again; any other failure, or an eighth clash, returns empty.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring target = folder + name;
    if (LM::PathExists(target) && !LM::MakeUniqueFileName(target)) return {};
    if (LM::MovePath(file, target)) {
      if (reveal_) reveal_(target);
      return target;
    }
    if (!LM::PathExists(target)) return {};  // failed for another reason than a clash
  }
  return {};
}

// Turning the animation off sets externalImg to 1 and clears aniSkin, which leaves the caller to
// put back the icon or the placeholder.
void ToolboxBarWindow::SetDownloadAnimation(SAnimExternalImgBtn* button, bool on) {
  if (!button) return;
  if (on) {
    button->SetAttribute(L"aniSkin", kDownloadSkin, FALSE);
    button->SetAttribute(L"skin", kBackgroundSkin, FALSE);
    button->SetAttribute(L"externalImg", L"0", FALSE);
    button->StartAnimation();
  } else {
    button->StopAnimation();
    button->SetAttribute(L"aniSkin", L"", FALSE);
    button->SetAttribute(L"skin", kBackgroundSkin, FALSE);
    button->SetAttribute(L"externalImg", L"1", FALSE);
  }
  button->Invalidate();
}

void ToolboxBarWindow::ApplyIcon(const QImage& picture, SAnimExternalImgBtn* button) {
  if (!IsOwnButton(button) || picture.isNull()) return;
  button->SetAttribute(L"skin", kBackgroundSkin, FALSE);
  button->SetAttribute(L"aniSkin", L"", FALSE);
  button->SetAttribute(L"externalImg", L"1", FALSE);
  // Four states, one for each picture in the side-by-side strip that the icon is made of.
  button->SetAttribute(L"states", L"4", FALSE);
  button->SetImage(picture, 0);
  button->Invalidate();
}

}  // namespace SOUI
