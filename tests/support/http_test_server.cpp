#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

namespace lumo::test {
namespace {

// Turns a failed set-up step into an exception naming that step, so the constructor stops before
// the listener thread starts.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test server: ") + what);
}

// Builds one X.509v3 extension from its text form and appends it last (-1); the issuer goes into
// the context because "hash" and "keyid" values are derived from the certificates.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr && X509_add_ext(cert, ext, -1) == 1, "extension");
  X509_EXTENSION_free(ext);
}

X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, long serial) {
  X509* cert = X509_new();
  // Version value 2 means X.509 v3, which the extensions below need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  AddExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert, signer, NID_authority_key_identifier, "keyid");
    AddExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    // The subject alternative name carries the address that Url() puts in every link, so a client
    // checking the host name against it matches.
    AddExtension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  Check(X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// One-shot compression: 16 + MAX_WBITS asks zlib for a gzip wrapper, and sizing the output by
// deflateBound lets a single Z_FINISH call finish the stream before it is cut to total_out.
std::string Gzip(const std::string& bytes) {
  z_stream z{};
  Check(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK, "zlib");
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  Check(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other status gets the placeholder phrase; the status line still carries the real code.
    default: return "Status";
  }
}

// One connection, plain or TLS.
class Channel {
 public:
  // With a null ctx the channel is the raw socket. Otherwise an SSL object is bound to fd. Either
  // way the channel owns fd and closes it on destruction.
  Channel(int fd, SSL_CTX* ctx) : fd_(fd) {
    if (ctx != nullptr) {
      ssl_ = SSL_new(ctx);
      SSL_set_fd(ssl_, fd);
    }
  }
  ~Channel() {
    if (ssl_ != nullptr) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    close(fd_);
  }
  // Runs the server side of the TLS handshake; a plain channel has nothing to negotiate and always
  // succeeds.
  bool Start() { return ssl_ == nullptr || SSL_accept(ssl_) == 1; }
  // Waits up to `ms` for the peer to send or close; true when it did.
  bool PeerStirs(int ms) {
    // Bytes already decrypted inside the SSL object do not show up when the socket is polled, so
    // they are checked first.
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
    // POLLRDHUP also reports a peer that has shut down its sending side, not just one that sends
    // data.
    pollfd watch{fd_, POLLIN | POLLRDHUP, 0};
    return poll(&watch, 1, ms) > 0;
  }
  long Read(char* buffer, int size) {
    return ssl_ != nullptr ? SSL_read(ssl_, buffer, size) : recv(fd_, buffer, size, 0);
  }
  bool Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      // Writes at most 64 KiB per call so the count always fits the int that SSL_write takes.
      const int chunk = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 16));
      const long n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data() + done, chunk)
                                     : send(fd_, bytes.data() + done, chunk, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  SSL* ssl_ = nullptr;
};

// Reads until the blank line, and any bytes past it start the body. Method and path are split from
// the first line at spaces. Header names are lowered, and a repeated name keeps its last value.
// Content-Length then decides how much more body to read; without it, the body is just what
// arrived with the head. Returns false if the peer closes or fails first.
bool ReadRequest(Channel& channel, HttpTestRequest* request) {
  std::string data;
  char buffer[4096];
  size_t end = std::string::npos;
  while ((end = data.find("\r\n\r\n")) == std::string::npos) {
    const long n = channel.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    data.append(buffer, static_cast<size_t>(n));
  }
  const std::string head = data.substr(0, end);
  request->body = data.substr(end + 4);
  size_t line_end = head.find("\r\n");
  const std::string first = head.substr(0, line_end);
  const size_t sp1 = first.find(' ');
  const size_t sp2 = first.find(' ', sp1 + 1);
  request->method = first.substr(0, sp1);
  request->path = first.substr(sp1 + 1, sp2 - sp1 - 1);
  // Each pass starts just past the previous CRLF; the last header line has no CRLF after it, so
  // find returns npos, substr takes the rest, and the loop ends.
  while (line_end != std::string::npos) {
    const size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end - start);
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    request->headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
  }
  const auto length = request->headers.find("content-length");
  const size_t want = length != request->headers.end() ? std::stoul(length->second) : 0;
  const auto expect = request->headers.find("expect");
  // An Expect header of any value gets 100 Continue, but only while body bytes are still owed,
  // since such a client may hold back its body until it sees that reply.
  if (expect != request->headers.end() && request->body.size() < want &&
      !channel.Write("HTTP/1.1 100 Continue\r\n\r\n")) {
    return false;
  }
  // Content-Length 10 with 4 body bytes already read: the loop reads until at least 10 bytes are
  // held.
  while (request->body.size() < want) {
    const long n = channel.Read(buffer, sizeof buffer);
    if (n <= 0) return false;
    request->body.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

HttpTestServer::HttpTestServer(bool tls) : tls_(tls) {
  // Proxies from the environment must not take the tests' loopback traffic.
  setenv("no_proxy", "127.0.0.1", 1);
  setenv("NO_PROXY", "127.0.0.1", 1);
  // A client that gives up mid-reply must not end the test program.
  std::signal(SIGPIPE, SIG_IGN);
  if (tls_) {
    EVP_PKEY* ca_key = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Check(ca_key != nullptr && key != nullptr, "key");
    X509* ca = MakeCert(ca_key, "Loopback Test CA", nullptr, nullptr, 1);
    X509* cert = MakeCert(key, "127.0.0.1", ca, ca_key, 2);
    // The CA file lives in the server's own temporary folder, dir_.
    FILE* out = std::fopen(ca_file().c_str(), "w");
    Check(out != nullptr && PEM_write_X509(out, ca) == 1, "ca file");
    std::fclose(out);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    Check(ctx != nullptr && SSL_CTX_use_certificate(ctx, cert) == 1 &&
              SSL_CTX_use_PrivateKey(ctx, key) == 1,
          "tls context");
    // The context is held as void* and cast back to SSL_CTX* wherever it is used.
    ssl_ctx_ = ctx;
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(ca_key);
  }
  // The zeroed address leaves the port at 0, so bind lets the kernel pick a free port, and
  // getsockname then reads it back into port_.
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  Check(listen_fd_ >= 0 &&
            bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listen_fd_, 64) == 0 &&
            getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0,
        "listen");
  port_ = ntohs(address.sin_port);
  // The listener starts last, once port_ and ssl_ctx_ hold their final values.
  listener_ = std::thread([this] { Serve(); });
}

HttpTestServer::~HttpTestServer() {
  Stop();
  if (ssl_ctx_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

// The listener is joined first so no new worker can be added, and then the workers are joined. A
// second call finds nothing to join and listen_fd_ already at -1.
void HttpTestServer::Stop() {
  stopping_ = true;
  if (listener_.joinable()) listener_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The list is swapped out under the lock and joined outside it, because finishing workers take
    // mutex_ themselves.
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  listen_fd_ = -1;
}

// Replaces any earlier reply for the same path; paths are matched without their query.
void HttpTestServer::Route(const std::string& path, HttpTestReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(reply);
}

std::string HttpTestServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpTestRequest> HttpTestServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void HttpTestServer::Serve() {
  while (!stopping_) {
    pollfd watch{listen_fd_, POLLIN, 0};
    // A 50 ms poll timeout lets the loop see stopping_ within about 50 ms even when no client
    // connects.
    if (poll(&watch, 1, 50) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    workers_.emplace_back([this, fd] { Handle(fd); });
  }
}

std::vector<HttpTestHeld> HttpTestServer::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::vector<HttpTestHeld> HttpTestServer::WaitForHeld(size_t count,
                                                      std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits for the predicate or the bound, whichever comes first, and returns held_ as it stands
  // then; with count 0 it waits for the first entry.
  held_changed_.wait_for(lock, bound, [&] { return held_.size() > count; });
  return held_;
}

void HttpTestServer::Handle(int fd) {
  const auto accepted = std::chrono::steady_clock::now();
  Channel channel(fd, static_cast<SSL_CTX*>(ssl_ctx_));
  if (!channel.Start()) return;
  HttpTestRequest request;
  if (!ReadRequest(channel, &request)) return;
  HttpTestReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // "/a?x=1" is looked up as "/a", while the logged request keeps the full path.
    const auto route = routes_.find(request.path.substr(0, request.path.find('?')));
    if (route != routes_.end()) {
      // The reply is a copy, so the edits below never change the route itself.
      reply = route->second;
    } else {
      reply.status = 404;
      reply.body = "no such path";
    }
  }
  std::string body = reply.gzip ? Gzip(reply.body) : reply.body;
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                     "\r\nConnection: close\r\n";
  // A trickled body never ends, so it is always sent without a length.
  if (reply.trickle > 0) reply.no_length = true;
  if (!reply.no_length) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (reply.gzip) head += "Content-Encoding: gzip\r\n";
  if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "\r\n";
  if (!channel.Write(head)) return;
  if (reply.trickle > 0) {
    // A tenth of the rate every 100 ms: steady enough that no low-speed
    // limit at or below the rate ever trips.
    const std::string piece(static_cast<size_t>(std::max(1L, reply.trickle / 10)), 'x');
    while (!stopping_) {
      // Any byte from the client, or its close, ends the trickle; a failed write ends it too.
      if (channel.PeerStirs(100)) break;
      if (!channel.Write(piece)) break;
    }
    // A trickle ended by Stop leaves no record in held_.
    if (stopping_) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The held time runs from accept, so it includes the handshake and the reading of the
      // request.
      held_.push_back({request.path.substr(0, request.path.find('?')),
                       std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - accepted)});
    }
    held_changed_.notify_all();
    return;
  }
  if (reply.stall) {
    while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return;
  }
  // Body of 100 bytes with close_after 40: the header still declares 100, but only 40 are sent
  // before the close. A close_after at or beyond the body's size sends the whole body.
  if (reply.close_after >= 0 && static_cast<size_t>(reply.close_after) < body.size()) {
    body.resize(static_cast<size_t>(reply.close_after));
  }
  // A HEAD reply keeps the declared Content-Length but sends no body.
  if (request.method != "HEAD") channel.Write(body);
}

}  // namespace lumo::test
