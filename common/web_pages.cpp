/*
 * Reads the two page addresses from the profile and opens web addresses, either through a
 * replaceable opener held in a mutex-guarded global or through the desktop's default application.
 */
#include "common/web_pages.h"

#include <mutex>
#include <utility>

#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "common/web_address.h"
#include "platform/win/shell/file_manager.h"

namespace LM {
namespace {

std::mutex g_opener_mutex;
WebPageOpener g_opener;

std::wstring Setting(const char* key) {
  ProfileService* profile = ProfileService::GetInstance();
  // Without a profile instance, both addresses read as empty.
  return profile ? profile->ReadString(key) : std::wstring();
}

}  // namespace

std::wstring HomeUrl() { return Setting("HomeUrl"); }
std::wstring WebHost() { return Setting("WebHost"); }

bool IsWebAddress(const std::wstring& url) { return ParseWebAddress(url).has_value(); }

bool OpenWebPage(const std::wstring& url) {
  if (!IsWebAddress(url)) return false;
  const std::string utf8 = UnicodeToUTF8(url);
  WebPageOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_opener_mutex);
    // The opener is copied under the lock and called outside it, so an opener that blocks or calls
    // SetWebPageOpener cannot deadlock on the mutex.
    opener = g_opener;
  }
  return opener ? opener(utf8) : win::shell::OpenWithDefaultApplication(utf8);
}

void SetWebPageOpener(WebPageOpener opener) {
  std::lock_guard<std::mutex> lock(g_opener_mutex);
  g_opener = std::move(opener);
}

}  // namespace LM
