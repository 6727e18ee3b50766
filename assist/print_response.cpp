/*
 * Logs a successful server answer, with its body made printable and cut to kLoggedResponseBytes.
 */
#include "assist/print_response.h"

#include <algorithm>
#include <cstdio>

#include "network/http_response.h"
#include "platform/base/logging.h"

namespace LM::assist {

std::string ResponseLogText(const network::HttpResponse& response) {
  const std::string body = response.bodyText();
  const std::size_t shown = std::min(body.size(), kLoggedResponseBytes);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    // Printable ASCII stays as it is. Every other byte, and the backslash itself, becomes \xHH, so
    // a newline shows as \x0A and a literal backslash as \x5C, which keeps escapes unambiguous.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      text += escaped;
    }
  }
  if (shown < body.size()) text += "...";
  return text;
}

void PrintResponse(const network::HttpResponse& response) {
  if (!response.isSucceeded()) return;
  LOG(INFO) << "Server answered " << response.responseCode() << ": " << ResponseLogText(response);
}

}  // namespace LM::assist
