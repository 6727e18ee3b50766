// The crash uploader. With the switch "dump" ("--dump" or "-dump") it sends
// the crash trap's reports to [ProConfig] CrashServer; without it, or
// without that setting, it sends nothing. Exit code 0 in every case.

#include <cstdlib>
#include <string>

#include "common/profile_service.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "crashupload/crash_upload_thread.h"
#include "crashupload/report_folders.h"

int main(int argc, char** argv) {
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dump" || arg == "-dump") dump = true;
  }
  if (!dump) return 0;
  ProfileService::GetInstance()->Init();
  internal::CrashUploadOptions options;
  options.server_base = LM::UnicodeToUTF8(LM::CrashServer().base);
  options.dump_folders = internal::CrashReportFolders();
  internal::CrashUploadThread thread(options);
  thread.Start();
  thread.Join();
  return 0;
}
