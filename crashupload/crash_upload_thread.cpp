/*
 * Finds crash reports in the dump folders and posts them as multipart forms to the crash server on
 * a worker thread, renaming each one sent so it is not found again. Run lists .dmp then .zip
 * files, reads each under ownership and size checks, and makes at most kMaxUploadsPerRun attempts
 * with a pause between them. The machine id sent with every report is an MD5 of one network
 * adapter's address from the sys tree. The thread uses this object, so Join must run before it
 * goes away.
 */
#include "crashupload/crash_upload_thread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <curl/curl.h>

#include "common/curl_setup.h"
#include "common/md5.h"
#include "common/sys_tree.h"

namespace internal {
namespace {

struct Report {
  std::string name;
  std::string path;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  // The name must be strictly longer than the tail, so a file called just ".dmp" is not a report.
  return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<Report> ReportsWith(const std::vector<std::string>& folders, const std::string& tail) {
  std::vector<Report> reports;
  for (const std::string& folder : folders) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (EndsWith(name, tail)) reports.push_back({name, folder + name});
    }
    closedir(dir);
  }
  // Sorted by file name, then by path, so the order does not depend on what readdir returns and
  // one name in two folders keeps a fixed order.
  std::sort(reports.begin(), reports.end(), [](const Report& a, const Report& b) {
    return a.name != b.name ? a.name < b.name : a.path < b.path;
  });
  return reports;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

enum class ReadOutcome { kRead, kRefused, kTooLarge };

// A regular file of ours, never through a link, at most kMaxReportBytes.
ReadOutcome ReadReport(const std::string& path, std::string* bytes) {
  // O_NOFOLLOW refuses a link as the last path part and O_NONBLOCK keeps the open of a FIFO from
  // waiting for a writer; both end as kRefused.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ReadOutcome::kRefused;
  struct stat info {};
  // Only a regular file owned by the effective user is read, so devices, folders and other users'
  // files are left out.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return ReadOutcome::kRefused;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxReportBytes) {
    close(fd);
    return ReadOutcome::kTooLarge;
  }
  bytes->clear();
  char chunk[16384];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return ReadOutcome::kRefused;
    }
    if (got == 0) break;
    bytes->append(chunk, static_cast<size_t>(got));
    // The size is checked again while reading, since the file can grow after fstat.
    if (bytes->size() > kMaxReportBytes) {
      close(fd);
      return ReadOutcome::kTooLarge;
    }
  }
  close(fd);
  return ReadOutcome::kRead;
}

// Takes every response byte without keeping it; without this callback libcurl would write the
// server's answer to standard output.
size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// "aa:bb:cc:dd:ee:ff" into "AA:BB:CC:DD:EE:FF"; empty unless six bytes.
std::string MacText(const std::string& address) {
  unsigned bytes[6];
  char tail = 0;
  // A seventh match means characters after the sixth byte, and the length of 17 rejects short
  // fields such as "a:b:c:d:e:f"; "aa:bb:cc:dd:ee:ff" passes and prints as "AA:BB:CC:DD:EE:FF".
  if (std::sscanf(address.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2],
                  &bytes[3], &bytes[4], &bytes[5], &tail) != 6 ||
      address.size() != 17) {
    return {};
  }
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

void Note(const std::string& text) { std::fprintf(stderr, "Lumofault: %s\n", text.c_str()); }

}  // namespace

std::vector<std::string> ListCrashReports(const std::vector<std::string>& folders) {
  std::vector<std::string> paths;
  for (const char* tail : {".dmp", ".zip"}) {
    for (const Report& report : ReportsWith(folders, tail)) paths.push_back(report.path);
  }
  return paths;
}

std::string MachineIdFromSysTree(const std::string& sys_root) {
  const std::string net = LM::SysTreePath(sys_root, "sys/class/net");
  std::vector<std::pair<long, std::string>> adapters;
  if (DIR* dir = opendir(net.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string index;
      if (!LM::ReadSysAttribute(net + "/" + name + "/ifindex", &index)) continue;
      adapters.emplace_back(std::strtol(index.c_str(), nullptr, 10), name);
    }
    closedir(dir);
  }
  // Adapters are tried in ifindex order, name breaking ties, so the same machine gives the same id
  // on every run; an ifindex that does not parse becomes 0.
  std::sort(adapters.begin(), adapters.end());
  for (const auto& [index, name] : adapters) {
    const std::string base = net + "/" + name;
    std::string type, address;
    if (!LM::ReadSysAttribute(base + "/type", &type) || type != "1") continue;
    // Skips adapters with no device entry and those showing wireless or phy80211 entries; lstat
    // sees these entries without following links.
    if (!Exists(base + "/device") || Exists(base + "/wireless") || Exists(base + "/phy80211")) {
      continue;
    }
    if (!LM::ReadSysAttribute(base + "/address", &address)) continue;
    const std::string mac = MacText(address);
    if (!mac.empty()) return cMD5().GetStringMD5(mac.c_str());
  }
  return "unknowmac";
}

void CrashUploadThread::Start() {
  // A second Start while the thread has not been joined starts nothing.
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void CrashUploadThread::Join() {
  if (thread_.joinable()) thread_.join();
}

std::wstring CrashUploadThread::GetMachineId() const {
  const std::string id = MachineIdFromSysTree(options_.sys_root);
  return std::wstring(id.begin(), id.end());
}

// The system table has no row for Linux; its row for an unknown system.
std::wstring CrashUploadThread::GetOsName() const { return L"unknow"; }

int CrashUploadThread::Run() {
  // Without an https server base nothing is listed or sent and 0 is returned.
  if (options_.server_base.rfind("https://", 0) != 0) {
    Note(options_.server_base.empty() ? "no CrashServer is set; nothing is sent"
                                      : "CrashServer is not https; nothing is sent");
    return 0;
  }
  const std::vector<std::string> reports = ListCrashReports(options_.dump_folders);
  if (reports.empty()) return 0;
  const std::wstring sid = GetMachineId();
  const std::wstring os = GetOsName();
  const UploadFields fields = {
      {"os", std::string(os.begin(), os.end())},
      {"sid", std::string(sid.begin(), sid.end())},
      {"softname", kSoftName},
      {"softver", kSoftVersion},
  };
  const std::string url = options_.server_base + "/recvCrashDump.php";
  int posted = 0;
  for (const std::string& path : reports) {
    // posted counts upload attempts, failed ones too, so a run never tries more than
    // kMaxUploadsPerRun reports; refused or oversized files do not count.
    if (posted == kMaxUploadsPerRun) break;
    std::string bytes;
    const ReadOutcome outcome = ReadReport(path, &bytes);
    if (outcome == ReadOutcome::kTooLarge) {
      Note("left out (over 4 MiB): " + path);
      continue;
    }
    if (outcome == ReadOutcome::kRefused) {
      Note("left out (not a regular file of ours): " + path);
      continue;
    }
    // The pause comes only between attempts, never before the first.
    if (posted > 0) std::this_thread::sleep_for(options_.pause);
    ++posted;
    std::string why;
    // A failed report keeps its name and is listed again on the next run.
    if (!Upload(url, BaseName(path), bytes, fields, &why)) {
      Note("not sent (" + why + "), kept for the next start: " + path);
      continue;
    }
    // Renaming to .old drops the .dmp or .zip tail, so ListCrashReports no longer finds the
    // report.
    if (std::rename(path.c_str(), (path + ".old").c_str()) != 0) {
      Note("sent but could not be set aside: " + path);
    }
  }
  // The result is the number of attempts, not of successful uploads.
  return posted;
}

bool CrashUploadThread::Upload(const std::string& url, const std::string& file_name,
                               const std::string& bytes, const UploadFields& fields,
                               std::string* why) const {
  std::string unused;
  // why may be null; the reason then goes to a local and is dropped.
  std::string& reason = why != nullptr ? *why : unused;
  reason = "the transfer could not be set up";
  const LM::CurlSetup setup({}, nullptr, LM::kCrashUploadTimeoutSeconds);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(
      LM::EnsureCurlGlobalInit() ? curl_easy_init() : nullptr, curl_easy_cleanup);
  if (!curl || !setup.Apply(curl.get())) return false;
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(curl.get()),
                                                             curl_mime_free);
  if (!form) return false;
  for (const auto& [name, value] : fields) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    if (!part || curl_mime_name(part, name.c_str()) != CURLE_OK ||
        curl_mime_data(part, value.data(), value.size()) != CURLE_OK) {
      return false;
    }
  }
  // An empty report is sent with the fields only, without a file part.
  if (!bytes.empty()) {
    curl_mimepart* part = curl_mime_addpart(form.get());
    if (!part || curl_mime_name(part, "file") != CURLE_OK ||
        curl_mime_data(part, bytes.data(), bytes.size()) != CURLE_OK ||
        curl_mime_filename(part, file_name.c_str()) != CURLE_OK ||
        curl_mime_type(part, "application/octet-stream") != CURLE_OK) {
      return false;
    }
  }
  // A redirected POST would be resent elsewhere as a GET: none is followed.
  if (curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, form.get()) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "ExceptionUpload") != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, DiscardBody) != CURLE_OK ||
      curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()) != CURLE_OK) {
    return false;
  }
  const CURLcode code = curl_easy_perform(curl.get());
  if (code == CURLE_OPERATION_TIMEDOUT) {
    reason = "timed out";
    return false;
  }
  if (code != CURLE_OK) {
    reason = curl_easy_strerror(code);
    return false;
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // Only a 2xx status counts as received; a 302, since redirects are not followed, fails as "the
  // server answered 302".
  if (status < 200 || status >= 300) {
    reason = "the server answered " + std::to_string(status);
    return false;
  }
  reason.clear();
  return true;
}

}  // namespace internal
