#pragma once
// The footer tool bar: one animated picture button per recommended
// program, in one column. A click opens the program's web address, or, for
// programs marked for download, fetches its installer through the download
// manager and hands the finished file to the user in the download folder
// (shown in the file manager, never run). Icons come from the per-user
// cache; the missing ones are fetched by the bar's icon downloader and
// arrive through the toolbox popup (ApplyIcon). UI thread, except the
// download manager's completion call, which only posts back.

#include <functional>
#include <set>
#include <string>

#include <QImage>
#include <QUrl>

#include "dui/asynch_down_display_icon.h"
#include "dui/recommend_softer.h"
#include "platform/soui/s_window.h"

namespace curlppwrapper {
class CurlppDownload;
}

namespace LM {
class IToolboxOwner;
}

namespace SOUI {

class SAnimExternalImgBtn;

class ToolboxBarWindow : public SWindow {
  SOUI_CLASS_NAME(ToolboxBarWindow, SWindow, L"pictoolbarwnd")
 public:
  static constexpr const wchar_t* kBackgroundSkin = L"skin.btn.bkcol";
  static constexpr const wchar_t* kPlaceholderSkin = L"_skin.main.footerbar.default.icon";
  static constexpr const wchar_t* kDownloadSkin = L"_skin.main.footerbar.download.anim";
  static constexpr const wchar_t* kRedDotSkin = L"skin.red.tips";

  ToolboxBarWindow();
  ~ToolboxBarWindow() override;

  BOOL InitFromXml(pugi::xml_node node) override;

  void DownloadIcons();
  void AddSoftButton(const LM::query::RecommendSofter* record);
  SAnimExternalImgBtn* CreateSoftButton(const LM::query::RecommendSofter* record);
  bool OnSoftButtonClick(EventArgs* event);
  void NeedDownload(SAnimExternalImgBtn* button, const LM::query::RecommendSofter* record);
  void SetDownloadAnimation(SAnimExternalImgBtn* button, bool on);
  // Only the bar's own buttons take the picture; a null picture is ignored.
  void ApplyIcon(const QImage& picture, SAnimExternalImgBtn* button);
  void SetOwner(LM::IToolboxOwner* owner) { owner_ = owner; }

  // The record a button of this bar stands for, or null.
  static const LM::query::RecommendSofter* RecordOf(SWindow* button);
  bool IsDownloading(SAnimExternalImgBtn* button) const { return downloading_.count(button) != 0; }
  LM::AsynchDownDisplayIcon& Downloader() { return downloader_; }

  // Where finished installers go: $XDG_DOWNLOAD_DIR, else the desktop's
  // download folder (~/Downloads).
  static std::wstring DownloadFolder();

  // Seams for tests: the download manager (null: the process's), and how a
  // delivered file is shown (default: the file manager).
  void SetDownloadManager(curlppwrapper::CurlppDownload* manager) { manager_ = manager; }
  void SetRevealer(std::function<bool(const std::wstring&)> reveal) { reveal_ = std::move(reveal); }
  // How a web address is opened (default: the desktop's browser).
  void SetUrlOpener(std::function<bool(const QUrl&)> open) { openUrl_ = std::move(open); }

 protected:
  void OnDestroy() override;

 private:
  // UI thread, posted by the completion call; `folder` is the private
  // download folder, `file` the installer inside it.
  void OnDownloadEnded(SAnimExternalImgBtn* button, const LM::query::RecommendSofter* record,
                       const std::wstring& folder, const std::wstring& file, bool finished);
  // Moves the finished installer to the download folder, replacing nothing,
  // readable by all and executable by none, and shows it. The path, or empty.
  std::wstring DeliverInstaller(const std::wstring& file, const std::wstring& name);
  bool IsOwnButton(SWindow* button) const;
  // The cached icon of a record, or a null picture when it is missing or
  // does not decode (then it counts as missing).
  QImage LoadCachedIcon(const LM::query::RecommendSofter* record) const;

  LM::AsynchDownDisplayIcon downloader_;
  LM::IToolboxOwner* owner_ = nullptr;
  int buttonCount_ = 0;
  std::set<SAnimExternalImgBtn*> downloading_;
  curlppwrapper::CurlppDownload* manager_ = nullptr;
  std::function<bool(const std::wstring&)> reveal_;
  std::function<bool(const QUrl&)> openUrl_;
};

}  // namespace SOUI
