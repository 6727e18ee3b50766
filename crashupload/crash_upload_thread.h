#pragma once
// Sends the crash trap's reports to the crash server, one multipart POST
// each, and sets a report aside (".old") only once the server answered 2xx;
// anything else leaves it for the next start. Only https with verified
// certificates, the suite's transfer limits and a bound per upload; at most
// kMaxUploadsPerRun uploads per start, kUploadPause apart; reports over
// kMaxReportBytes, links, other users' files and unfinished ".part" files
// are never sent.

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace internal {

inline constexpr std::size_t kMaxReportBytes = 4u * 1024 * 1024;
inline constexpr int kMaxUploadsPerRun = 5;
inline constexpr std::chrono::milliseconds kUploadPause{1000};
inline constexpr const char* kSoftName = "LumoImagebox";
inline constexpr const char* kSoftVersion = "1.0.1.2003";

// Form fields in the order they are sent.
using UploadFields = std::vector<std::pair<std::string, std::string>>;

struct CrashUploadOptions {
  std::string server_base;                // https://host[:port]; empty: nothing is sent
  std::vector<std::string> dump_folders;  // each ending with "/"
  std::string sys_root = "/";             // where /sys/class/net is read
  std::chrono::milliseconds pause = kUploadPause;
};

// The reports of the folders: every "*.dmp" (ordered by file name), then
// every "*.zip"; full paths. Folders that do not exist give nothing.
std::vector<std::string> ListCrashReports(const std::vector<std::string>& folders);

// MD5 (lower-case hex) of "AA:BB:CC:DD:EE:FF", the address of the first
// wired Ethernet adapter below `sys_root` by interface index: type 1, a
// "device" link, no "wireless" or "phy80211" entry. "unknowmac" when none.
std::string MachineIdFromSysTree(const std::string& sys_root);

class CrashUploadThread {
 public:
  explicit CrashUploadThread(CrashUploadOptions options) : options_(std::move(options)) {}
  ~CrashUploadThread() { Join(); }
  CrashUploadThread(const CrashUploadThread&) = delete;
  CrashUploadThread& operator=(const CrashUploadThread&) = delete;

  void Start();
  void Join();

  // Uploads the reports (the thread's body); returns how many were posted.
  int Run();
  // One POST of the fields and, for a non-empty report, its bytes as part
  // "file", bounded by LM::kCrashUploadTimeoutSeconds; true only for a 2xx
  // answer. Otherwise `why` (may be null) gets the reason in words.
  bool Upload(const std::string& url, const std::string& file_name, const std::string& bytes,
              const UploadFields& fields, std::string* why = nullptr) const;
  std::wstring GetMachineId() const;
  std::wstring GetOsName() const;

 private:
  CrashUploadOptions options_;
  std::thread thread_;
};

}  // namespace internal
