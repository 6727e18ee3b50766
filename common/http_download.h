#pragma once
// Two blocking downloads with the agent "BaseHTTP" and the transfer set-up of
// curl_setup.h (http and https only, certificates checked, time and size
// limits). Both succeed only on status 200.

#include <atomic>
#include <string>

#include "common/http_get_result.h"

namespace LM {

// Fetches `url` into result->body; the body of an error page is kept. True
// when result->Succeeded().
bool HttpGetToMemory(const std::wstring& url, HttpGetResult& result);
// The same; raising `abort` (from any thread) ends the transfer as a failure.
bool HttpGetToMemory(const std::wstring& url, HttpGetResult& result,
                     const std::atomic<bool>* abort);

// Fetches `url` into the file `path`, which is replaced only by a complete
// 200 body; on any failure an existing file is left as it was and no partial
// file remains.
bool HttpDownloadToFile(const std::wstring& url, const std::wstring& path);

}  // namespace LM
