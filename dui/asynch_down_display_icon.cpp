/*
 * Downloads the icons queued with Add on a worker thread, one record at a time. RunTable builds
 * each record's cache path, fetches the icon address with a tick suffix, decodes the body off the
 * UI thread, posts an EventUpdateFootbarExtBtn to the notify centre and, when the bytes decoded,
 * replaces the cache file. start stops any earlier worker, resets the flags and posts Run. Stop
 * sets stop_, which the fetch watches to abort, and drops the worker. The cache folder is a test
 * folder set under g_folderMutex, or else the profile's user folder.
 */
#include "dui/asynch_down_display_icon.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string_view>

#include <QImage>

#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "dui/event_update_footbar_ext_btn.h"
#include "dui/icon_fetch.h"
#include "dui/toolbox_icon_picture.h"
#include "platform/base/logging.h"
#include "platform/base/thread.h"
#include "platform/soui/s_notify_center.h"
#include "platform/win/os/file_replace.h"

namespace LM {
namespace {

// Guards g_folderForTesting, which a test may set while a worker reads the folder through
// GetIconPath.
std::mutex g_folderMutex;
std::wstring g_folderForTesting;

std::wstring IconFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    // A non-empty test folder wins; the lock is released before the profile service is asked.
    if (!g_folderForTesting.empty()) return g_folderForTesting;
  }
  ProfileService* profile = ProfileService::GetInstance();
  // With no profile service the folder is empty, GetIconPath then gives no path, and RunTable
  // skips the record.
  return profile ? profile->GetUserFolder() : std::wstring();
}

}  // namespace

std::wstring IconRequestTick() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // The count is cut to its low 32 bits and read as signed, so the text can be negative:
  // 3000000000 ms gives -1294967296.
  return std::to_wstring(static_cast<std::int32_t>(static_cast<std::uint32_t>(ms)));
}

AsynchDownDisplayIcon::AsynchDownDisplayIcon() = default;

AsynchDownDisplayIcon::~AsynchDownDisplayIcon() { Stop(); }

void AsynchDownDisplayIcon::Add(SOUI::SAnimExternalImgBtn* button,
                                const query::RecommendSofter* record) {
  // A null button or record is ignored; adding the same button again replaces its record.
  if (button && record) pending_[button] = record;
}

void AsynchDownDisplayIcon::start() {
  try {
    Stop();
    // Both flags are reset only after Stop has dealt with an earlier worker, so that worker's run
    // sees stop_ set.
    stop_ = false;
    finished_ = false;
    auto worker = std::make_unique<base::Thread>(kThreadName);
    // If the thread cannot start, worker_ stays empty and finished_ stays false.
    if (!worker->Start()) return;
    worker_ = std::move(worker);
    worker_->PostTask(FROM_HERE, [this] { Run(); });
  } catch (const std::exception&) {
    // No thread: the placeholders stay, as with no network.
  }
}

void AsynchDownDisplayIcon::Stop() {
  stop_ = true;
  worker_.reset();
}

bool AsynchDownDisplayIcon::IsPlainFileName(const std::wstring& fileName) {
  if (fileName.empty() || fileName == L"." || fileName == L"..") return false;
  if (fileName.find_first_of(std::wstring_view(L"/\\\0", 3)) != std::wstring::npos) return false;
  return UnicodeToUTF8(fileName).size() <= kMaxFileNameBytes;
}

std::wstring AsynchDownDisplayIcon::GetIconPath(const std::wstring& fileName) {
  if (!IsPlainFileName(fileName)) return {};
  std::wstring folder = IconFolder();
  if (folder.empty()) return {};
  if (folder.back() != L'/') folder += L'/';
  return folder + fileName + L".png";
}

void AsynchDownDisplayIcon::SetIconFolderForTesting(const std::wstring& folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  g_folderForTesting = folder;
}

void AsynchDownDisplayIcon::Run() {
  RunTable();
  // finished_ becomes true only when the loop was not stopped part way.
  finished_ = !stop_;
}

void AsynchDownDisplayIcon::RunTable() {
  for (const auto& [button, record] : pending_) {
    // Checked before each record, so a Stop between two records ends the loop.
    if (stop_) return;
    const std::wstring path = GetIconPath(record->FileName);
    if (path.empty()) continue;
    ByteBlock body;
    // The tick makes each request address differ. stop_ is passed so a Stop cuts a running
    // transfer short; that result, kAborted, is not logged.
    const IconFetchResult fetched = FetchIcon(record->Icon + L"?" + IconRequestTick(), &stop_, body);
    if (fetched != IconFetchResult::kOk) {
      if (fetched != IconFetchResult::kAborted) {
        LOG(WARNING) << "Toolbox icon " << record->Icon << " not fetched: "
                     << IconFetchResultText(fetched);
      }
      continue;
    }
    // Decoded here, where waiting costs the UI nothing; QImage (unlike a
    // pixmap) may be made off the UI thread. What is not a PNG or JPEG
    // within the budget counts as no picture and is not kept.
    QImage picture;
    DecodeToolboxIcon(
        QByteArray(reinterpret_cast<const char*>(body.data()), static_cast<qsizetype>(body.size())),
        &picture);
    // The event is sent even when the picture is null, so the UI hears of every fetched body;
    // Release follows FireEventAsync to drop this function's hold on it.
    auto* event = new EventUpdateFootbarExtBtn();
    event->picture = picture;
    event->button = button;
    if (SOUI::SNotifyCenter* center = SOUI::SNotifyCenter::getSingletonPtr())
      center->FireEventAsync(event);
    event->Release();
    // Only bytes that decoded to a picture are kept in the cache.
    if (picture.isNull()) continue;
    // Written aside and renamed in: a crash never leaves a cut icon that
    // would be taken as cached.
    win::ReplaceFileContents(
        UnicodeToUTF8(path),
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()),
        win::kNewFileModeFromUmask);
  }
}

}  // namespace LM
