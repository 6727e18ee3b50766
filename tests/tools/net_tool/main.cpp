// net_tool: the network core from the command line, for end-to-end tests.
//
//   net_tool [--cafile=PATH] get URL            body to standard output
//   net_tool [--cafile=PATH] fetch URL FILE     one blocking download
//   net_tool [--cafile=PATH] download URL FILE  through the download manager;
//                                               a line "state total now" per report
//
// Exit status 0 on success, 1 on failure, 2 for a wrong command line.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/http_download.h"
#include "common/profile_service.h"
#include "common/string_conversion.h"
#include "network/curlpp_download.h"
#include "network/http_client.h"
#include "tests/tools/net_tool/data_commands.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCaFileSwitch[] = "--cafile=";

// Returns 2, the status for a wrong command line; the text also lists the data commands, which
// RunDataCommand handles before this is reached.
int Usage() {
  std::cerr << "usage: net_tool [--cafile=PATH] get URL | fetch URL FILE | download URL FILE\n"
               "       net_tool kpdf FILE | unpack ARCHIVE DIR | encrypt RUN TEXT | decrypt RUN B64 | machine-id\n";
  return 2;
}

// The transfers learn of an extra CA from Config.ini, so the tool gives them
// one of its own in a private folder.
class ConfiguredCa {
 public:
  // mkdtemp fills in the trailing XXXXXX in place, which is why it gets the string's own buffer.
  // If it fails, folder_ stays empty and ready_ stays false, so main stops with status 1. The data
  // folder is only passed to Init, not created here.
  explicit ConfiguredCa(const std::string& ca_file) {
    std::string pattern = (fs::temp_directory_path() / "net_tool.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    fs::create_directories(folder_ / "program");
    std::ofstream(folder_ / "program" / "Config.ini")
        << "[ProConfig]\nCaFile=" << fs::absolute(ca_file).string() << "\n";
    // ready_ is only what ProfileService's Init reports, so a Config.ini that was written but
    // never read in still counts as not ready.
    ready_ = ProfileService::GetInstance()->Init((folder_ / "data").wstring(),
                                                 (folder_ / "program").wstring(), L"");
  }
  // Removes only a folder that mkdtemp actually made. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~ConfiguredCa() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool ready() const { return ready_; }

 private:
  fs::path folder_;
  bool ready_ = false;
};

// result starts at 1 and is read right after sendNow returns. A 0 can therefore only come from a
// callback that ran before sendNow came back.
int Get(const std::string& url, const std::string& ca_file) {
  network::HttpClient client;
  // The CA path also goes straight to this client, besides the Config.ini entry; without --cafile
  // it is empty.
  client.setCaFile(ca_file);
  auto request = std::make_shared<network::HttpRequest>();
  request->setType(network::HttpRequest::kGet);
  request->setUrl(url);
  int result = 1;
  request->setCallback([&result](const network::HttpClient::RequestPtr&,
                                 const network::HttpClient::ResponsePtr& response) {
    if (!response->isSucceeded()) {
      std::cerr << "net_tool: " << response->errorText() << "\n";
      return;
    }
    const auto& body = response->body();
    // The body is written whatever the status, so a 404 still prints its body, then "status 404",
    // and returns 1.
    std::fwrite(body.data(), 1, body.size(), stdout);
    std::fflush(stdout);
    const int status = response->responseCode();
    if (status >= 200 && status <= 299) {
      result = 0;
    } else {
      std::cerr << "net_tool: status " << status << "\n";
    }
  });
  client.sendNow(request);
  return result;
}

int Fetch(const std::string& url, const std::string& file) {
  return LM::HttpDownloadToFile(LM::UTF8ToUnicode(url), LM::UTF8ToUnicode(file)) ? 0 : 1;
}

// The callback gets (total, now, state) but prints "state total now". The first report whose state
// is no longer in progress fulfils the promise, and the main thread waits on it. Only
// kDownloadFinished gives 0.
int Download(const std::string& url, const std::string& file) {
  curlppwrapper::CurlppDownload downloads;
  std::promise<std::int32_t> ended;
  downloads.Start();
  const bool queued = downloads.AddTask(
      url, file, [&ended](std::int32_t total, std::int32_t now, std::int32_t state) {
        std::printf("%d %d %d\n", state, total, now);
        std::fflush(stdout);
        if (state != curlppwrapper::kDownloadInProgress) ended.set_value(state);
      });
  if (!queued) return 1;
  const std::int32_t state = ended.get_future().get();
  // Stop is called only after the final report has arrived.
  downloads.Stop();
  return state == curlppwrapper::kDownloadFinished ? 0 : 1;
}

}  // namespace

// --cafile may appear anywhere, and the last one wins. The other arguments keep their order, so
// "get --cafile=ca.pem URL" gives args {"get", "URL"} and ca_file "ca.pem".
int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::string ca_file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(kCaFileSwitch, 0) == 0) {
      ca_file = arg.substr(sizeof kCaFileSwitch - 1);
    } else {
      args.push_back(arg);
    }
  }
  // The unique_ptr holds the private folder for as long as the transfers run, and removes it when
  // main returns.
  std::unique_ptr<ConfiguredCa> configured;
  if (!ca_file.empty()) {
    configured = std::make_unique<ConfiguredCa>(ca_file);
    if (!configured->ready()) {
      std::cerr << "net_tool: cannot set up the CA file\n";
      return 1;
    }
  }

  // Packed data, archives, the cipher and the device id.
  if (!args.empty()) {
    // The data commands are tried first. When handled comes back false, the arguments fall through
    // to get, fetch and download, and the returned status is ignored.
    bool handled = false;
    const int data_result = RunDataCommand(args, &handled);
    if (handled) return data_result;
  }

  if (args.empty()) return Usage();
  const std::string& command = args[0];
  // Each network command needs exactly its own number of arguments; any other count prints the
  // usage.
  if (command == "get" && args.size() == 2) return Get(args[1], ca_file);
  if (command == "fetch" && args.size() == 3) return Fetch(args[1], args[2]);
  if (command == "download" && args.size() == 3) return Download(args[1], args[2]);
  return Usage();
}
