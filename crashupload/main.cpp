// The crash uploader. With the switch "dump" ("--dump", "-DUMP", "--dump=1")
// it sends the crash trap's reports to [ProConfig] CrashServer; without it,
// or without that setting, it sends nothing. Exit code 0 in every case.

#include <cstdlib>
#include <string>

#include "common/profile_service.h"
#include "common/service_servers.h"
#include "common/string_conversion.h"
#include "crashupload/crash_upload_thread.h"
#include "crashupload/dump_switch.h"
#include "crashupload/report_folders.h"

int main(int argc, char** argv) {
  if (!internal::HasDumpSwitch(argc, argv)) return 0;
  ProfileService::GetInstance()->Init();
  internal::CrashUploadOptions options;
  options.server_base = LM::UnicodeToUTF8(LM::CrashServer().base);
  options.dump_folders = internal::CrashReportFolders();
  internal::CrashUploadThread thread(options);
  thread.Start();
  thread.Join();
  return 0;
}
