#include "network/curlpp_download.h"

namespace curlppwrapper {

CurlppDownload* CurlppDownload::GetInstance() {
  // Holds no thread and no resource, so a function-local static that dies at
  // process exit is enough.
  static CurlppDownload instance;
  return &instance;
}

}  // namespace curlppwrapper
