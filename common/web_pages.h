#pragma once
// The product's web pages. Their addresses come from Config.ini
// [ProConfig]: HomeUrl (the home page and the About dialog's link) and
// WebHost (the base the other pages are found under). An empty address
// switches its menu item off; only http and https addresses are opened, so
// a changed ini cannot make the viewer start a local file or program.

#include <functional>
#include <string>

namespace LM {

std::wstring HomeUrl();
std::wstring WebHost();

// An http:// or https:// address with a host.
bool IsWebAddress(const std::wstring& url);

// Opens the address in the desktop's browser; false for an empty or
// non-web address, or when the desktop could not open it.
bool OpenWebPage(const std::wstring& url);

// Replaces the desktop's browser (tests); empty restores it. Gets the
// UTF-8 address.
using WebPageOpener = std::function<bool(const std::string& url)>;
void SetWebPageOpener(WebPageOpener opener);

}  // namespace LM
