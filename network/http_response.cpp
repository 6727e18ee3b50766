/*
 * Turns the received body bytes into a string, or a fixed message when none arrived.
 */
#include "network/http_response.h"

namespace network {

std::string HttpResponse::bodyText() const {
  if (body_.empty()) return "receive data is empty!";
  return std::string(body_.begin(), body_.end());
}

}  // namespace network
