/*
 * HttpClient requests run on the calling thread or on a fresh registry thread. processRequest
 * dispatches by request type to one perform method, which builds a Transfer that owns the handle,
 * header list and upload file. The perform method configures it through configureHandle and ends
 * in performAndReadCode, or in complete directly when set-up fails. complete fills in the failure
 * code and error text and copies the handle's cookies into the shared jar. The CA file and the
 * cookie path are read under their mutexes for each request, so a change applies to requests
 * started after it.
 */
#include "network/http_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "common/curl_setup.h"
#include "common/string_conversion.h"
#include "common/system_folders.h"
#include "platform/base/logging.h"
#include "platform/base/thread_registry.h"

namespace network {
namespace {

// Used by useCookieJar when it gets an empty name.
constexpr char kDefaultCookieFile[] = "cookieFile.txt";

// Serves both the body and the headers. Returning less than size*count makes libcurl end the
// transfer with a write error once the cap would be passed, for example 1×16384 more bytes onto a
// nearly full body.
size_t AppendCapped(char* bytes, size_t size, size_t count, void* client) {
  auto* target = static_cast<std::vector<char>*>(client);
  const size_t total = size * count;
  if (!LM::FitsHttpBodyCap(target->size(), total)) return 0;
  target->insert(target->end(), bytes, bytes + total);
  return total;
}

// A return of 0 with no stream error means end of file and ends the upload normally; a read error
// aborts the transfer instead.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* client) {
  FILE* file = static_cast<FILE*>(client);
  const size_t n = std::fread(buffer, size, count, file);
  if (n == 0 && std::ferror(file)) return CURL_READFUNC_ABORT;
  return n;
}

// An absolute name is kept. A relative one is appended directly to the user data folder with no
// separator added, or kept relative to the working folder when no folder is found.
std::string CookiePathFor(const std::string& fileName) {
  const std::string name = fileName.empty() ? kDefaultCookieFile : fileName;
  if (name[0] == '/') return name;
  std::wstring folder;
  LM::GetUserDataFolder(L"LumoImagebox", folder);
  if (folder.empty()) return name;
  return LM::UnicodeToUTF8(folder) + name;
}

// libcurl rewrites the jar keeping the mode of the file it finds, so the
// file is made private before the first transfer writes cookies into it.
void MakePrivateFile(const std::string& path) {
  // O_NOFOLLOW refuses a symbolic link at the last path component. A new file is created with mode
  // 0600, and fchmod below tightens an existing regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    LOG(WARNING) << "Cookie file " << path << " cannot be made: " << std::strerror(errno);
    return;
  }
  struct stat info{};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) fchmod(fd, 0600);
  close(fd);
}

}  // namespace

// Holds everything one request allocates, so every return path of the perform methods frees it in
// the destructor. curl_easy_cleanup is also the point where libcurl writes the cookie jar file.
struct HttpClient::Transfer {
  Transfer(std::string ca_file, const std::atomic<bool>* abort, int total_seconds)
      : setup(std::move(ca_file), abort,
              total_seconds > 0 ? total_seconds : LM::kHttpClientTimeoutSeconds) {}
  ~Transfer() {
    if (curl != nullptr) curl_easy_cleanup(curl);
    curl_slist_free_all(header_list);
    if (upload != nullptr) std::fclose(upload);
  }

  LM::CurlSetup setup;
  CURL* curl = nullptr;
  curl_slist* header_list = nullptr;
  FILE* upload = nullptr;
  // Zero-filled, so an empty buffer after a failure means libcurl wrote no message.
  char error[CURL_ERROR_SIZE] = {};
};

HttpClient* HttpClient::getInstance() {
  // Never deleted: a transfer of another thread may still use it at exit.
  static HttpClient* instance = new HttpClient;
  return instance;
}

HttpClient::HttpClient() : pool_("HttpThreadPool") {
  pool_.start();
  LM::EnsureCurlGlobalInit();
}

HttpClient::~HttpClient() { pool_.stop(); }

// Always synchronous, like submit with asynchronous false.
void HttpClient::sendNow(const RequestPtr& request) {
  processRequest(request, std::make_shared<HttpResponse>());
}

void HttpClient::submit(const RequestPtr& request, bool asynchronous) {
  auto response = std::make_shared<HttpResponse>();
  if (!asynchronous) {
    processRequest(request, response);
    return;
  }
  // The lambda holds copies of both shared pointers, keeping the request and response alive until
  // the thread finishes.
  const base::ThreadRegistry::Id id = base::ThreadRegistry::Start(
      "HttpSubmit", [this, request, response] { processRequest(request, response); });
  if (id == 0) {
    // No thread to be had: the caller still learns the outcome.
    LOG(WARNING) << "HttpClient: no thread for an asynchronous request; run in place";
    processRequest(request, response);
  }
}

void HttpClient::processRequest(const RequestPtr& request, const ResponsePtr& response) {
  // A null request or response returns without a callback.
  if (!request || !response) return;
  switch (request->getType()) {
    case HttpRequest::kGet:
      performGet(*request, *response);
      break;
    case HttpRequest::kPost:
      performPost(*request, *response);
      break;
    case HttpRequest::kPut:
      performPut(*request, *response);
      break;
    case HttpRequest::kDelete:
      performDelete(*request, *response);
      break;
    // An unknown type performs no transfer, but the callback still runs with the fresh response.
    default:
      break;
  }
  if (const HttpRequest::Callback callback = request->getCallback()) callback(request, response);
}

void HttpClient::setCaFile(const std::string& path) {
  std::lock_guard guard(ca_mutex_);
  ca_file_ = path;
}

void HttpClient::setCaFile(std::string&& path) {
  std::lock_guard guard(ca_mutex_);
  ca_file_ = std::move(path);
}

std::string HttpClient::getCaFile() const {
  std::lock_guard guard(ca_mutex_);
  return ca_file_;
}

// The file is made private before its path is published, so no transfer writes the jar into a file
// with wider access. Each call replaces the jar with an empty one.
void HttpClient::useCookieJar(const std::string& fileName) {
  const std::string path = CookiePathFor(fileName);
  MakePrivateFile(path);
  std::lock_guard guard(cookie_mutex_);
  cookie_file_ = path;
  cookie_jar_ = std::make_shared<HttpCookie>();
  cookies_enabled_ = true;
}

std::string HttpClient::getCookieFile() const {
  std::lock_guard guard(cookie_mutex_);
  return cookie_file_;
}

std::shared_ptr<HttpCookie> HttpClient::cookieJar() const {
  std::lock_guard guard(cookie_mutex_);
  return cookie_jar_;
}

bool HttpClient::configureHandle(Transfer& transfer, const HttpRequest& request,
                                 HttpResponse& response) {
  CURL* curl = transfer.curl = curl_easy_init();
  // On failure the handle stays in transfer, so the destructor cleans it up.
  if (curl == nullptr || !transfer.setup.Apply(curl)) return false;
  bool ok = true;
  // The first failing setopt sticks: later calls still run, but ok stays false.
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  // COOKIEFILE loads the cookies at perform time and COOKIEJAR writes them back when the handle is
  // cleaned up.
  const std::string cookie_file = getCookieFile();
  if (!cookie_file.empty()) {
    set(curl_easy_setopt(curl, CURLOPT_COOKIEFILE, cookie_file.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookie_file.c_str()));
  }
  set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout_)));
  for (const std::string& line : request.getHeaders()) {
    // On failure libcurl returns null and leaves the old list intact; it is still held in transfer
    // and freed there.
    curl_slist* grown = curl_slist_append(transfer.header_list, line.c_str());
    if (grown == nullptr) return false;
    transfer.header_list = grown;
  }
  if (transfer.header_list != nullptr) {
    set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.header_list));
  }
  set(curl_easy_setopt(curl, CURLOPT_URL, request.getUrl().c_str()));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendCapped));
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body()));
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendCapped));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers()));
  set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, transfer.error));
  return ok;
}

void HttpClient::performGet(const HttpRequest& request, HttpResponse& response) {
  // GET and DELETE follow redirects, while POST and PUT do not.
  Transfer transfer(getCaFile(), request.getAbortFlag(), transfer_timeout_);
  if (!configureHandle(transfer, request, response) ||
      curl_easy_setopt(transfer.curl, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK) {
    return complete(transfer, response, false);
  }
  performAndReadCode(transfer, response);
}

void HttpClient::performPost(const HttpRequest& request, HttpResponse& response) {
  Transfer transfer(getCaFile(), request.getAbortFlag(), transfer_timeout_);
  const std::vector<char>& body = request.getBody();
  // An empty body still gets a (zero-length) data pointer: without one
  // libcurl would read the body from standard input.
  if (!configureHandle(transfer, request, response) ||
      curl_easy_setopt(transfer.curl, CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
      curl_easy_setopt(transfer.curl, CURLOPT_POST, 1L) != CURLE_OK ||
      curl_easy_setopt(transfer.curl, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(body.size())) != CURLE_OK ||
      curl_easy_setopt(transfer.curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data()) !=
          CURLE_OK) {
    return complete(transfer, response, false);
  }
  performAndReadCode(transfer, response);
}

void HttpClient::performPut(const HttpRequest& request, HttpResponse& response) {
  Transfer transfer(getCaFile(), request.getAbortFlag(), transfer_timeout_);
  curl_off_t upload_size = 0;
  if (!request.getUploadFile().empty()) {
    // The "e" flag opens the file close-on-exec.
    transfer.upload = std::fopen(request.getUploadFile().c_str(), "rbe");
    struct stat info{};
    // Only a regular file is uploaded, because its size comes from st_size and is announced ahead
    // of the data.
    if (transfer.upload != nullptr &&
        (fstat(fileno(transfer.upload), &info) != 0 || !S_ISREG(info.st_mode))) {
      std::fclose(transfer.upload);
      transfer.upload = nullptr;
    }
    // A file that cannot be used does not fail the request: the PUT goes ahead and sends the
    // request body instead.
    if (transfer.upload == nullptr) {
      LOG(WARNING) << "PUT: upload file " << request.getUploadFile() << " cannot be read";
    } else {
      upload_size = static_cast<curl_off_t>(info.st_size);
    }
  }
  const std::vector<char>& body = request.getBody();
  bool ok = configureHandle(transfer, request, response);
  CURL* curl = transfer.curl;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  if (ok) {
    set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L));
    set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT"));
    if (transfer.upload != nullptr) {
      set(curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L));
      set(curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadUpload));
      set(curl_easy_setopt(curl, CURLOPT_READDATA, transfer.upload));
      set(curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, upload_size));
    } else {
      set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(body.size())));
      set(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data()));
    }
  }
  if (!ok) return complete(transfer, response, false);
  performAndReadCode(transfer, response);
}

void HttpClient::performDelete(const HttpRequest& request, HttpResponse& response) {
  Transfer transfer(getCaFile(), request.getAbortFlag(), transfer_timeout_);
  if (!configureHandle(transfer, request, response) ||
      curl_easy_setopt(transfer.curl, CURLOPT_CUSTOMREQUEST, "DELETE") != CURLE_OK ||
      curl_easy_setopt(transfer.curl, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK) {
    return complete(transfer, response, false);
  }
  performAndReadCode(transfer, response);
}

void HttpClient::performAndReadCode(Transfer& transfer, HttpResponse& response) {
  // Any HTTP status counts as success with its code recorded. Only a transport failure, or a
  // status that cannot be read, leaves succeeded false.
  const CURLcode code = curl_easy_perform(transfer.curl);
  bool succeeded = false;
  if (code == CURLE_OK) {
    long status = -1;
    const CURLcode read = curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (read == CURLE_OK) {
      response.setResponseCode(static_cast<std::int32_t>(status));
      succeeded = true;
    } else {
      LOG(WARNING) << "HttpClient: no status read: " << curl_easy_strerror(read);
    }
  } else if (transfer.error[0] == '\0') {
    // libcurl leaves its buffer empty for some failures; its code still tells.
    std::snprintf(transfer.error, sizeof transfer.error, "%s", curl_easy_strerror(code));
  }
  response.setSucceeded(succeeded);
  complete(transfer, response, true);
}

// prepared is false when set-up failed: the error text is then empty and cookies are not read from
// a handle that may be only partly configured.
void HttpClient::complete(Transfer& transfer, HttpResponse& response, bool prepared) {
  if (!response.isSucceeded()) {
    response.setResponseCode(-1);
    response.setErrorText(prepared ? std::string(transfer.error) : std::string());
  }
  std::shared_ptr<HttpCookie> jar;
  {
    std::lock_guard guard(cookie_mutex_);
    // The jar pointer is copied under the lock and updated outside it, so a slow update does not
    // block useCookieJar.
    if (cookies_enabled_) jar = cookie_jar_;
  }
  if (jar && prepared && transfer.curl != nullptr) {
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(transfer.curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      jar->updateFromCurl(list);
    }
  }
}

}  // namespace network
