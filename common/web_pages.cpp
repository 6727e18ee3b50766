#include "common/web_pages.h"

#include <mutex>
#include <utility>

#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "platform/win/shell/file_manager.h"

namespace LM {
namespace {

std::mutex g_opener_mutex;
WebPageOpener g_opener;

std::wstring Setting(const char* key) {
  ProfileService* profile = ProfileService::GetInstance();
  return profile ? profile->ReadString(key) : std::wstring();
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::wstring HomeUrl() { return Setting("HomeUrl"); }
std::wstring WebHost() { return Setting("WebHost"); }

bool IsWebAddress(const std::wstring& url) {
  std::wstring rest;
  if (StartsWith(url, L"https://")) {
    rest = url.substr(8);
  } else if (StartsWith(url, L"http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest[0] == L'/' || rest[0] == L'?' || rest[0] == L'#') return false;
  for (wchar_t c : url) {
    if (c <= L' ' || c == 0x7f) return false;
  }
  return true;
}

bool OpenWebPage(const std::wstring& url) {
  if (!IsWebAddress(url)) return false;
  const std::string utf8 = UnicodeToUTF8(url);
  WebPageOpener opener;
  {
    std::lock_guard<std::mutex> lock(g_opener_mutex);
    opener = g_opener;
  }
  return opener ? opener(utf8) : win::shell::OpenWithDefaultApplication(utf8);
}

void SetWebPageOpener(WebPageOpener opener) {
  std::lock_guard<std::mutex> lock(g_opener_mutex);
  g_opener = std::move(opener);
}

}  // namespace LM
