// The program the shell starts to open a picture: it has no window of its
// own; it finds the viewer library and hands it the file. Failures go to
// debug.log; the exit code is 0, or kExitViewerFailed when the viewer was
// called but could not start (or the launcher itself stopped).

#include <dlfcn.h>

#include <cstdio>
#include <exception>
#include <string>

#include "common/native_path.h"
#include "launcher/first_look_start.h"
#include "launcher/main_loader.h"
#include "launcher/start_file.h"
#include "platform/base/at_exit.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"

namespace {

constexpr int kExitViewerFailed = 1;

}  // namespace

int main(int argc, char** argv) {
  base::AtExitManager at_exit;
  base::CommandLine::Init(argc, argv);
  int exit_code = 0;
  try {
    // The viewer's instance handle: the loader handle of this program.
    HINSTANCE instance = dlopen(nullptr, RTLD_NOW);
    // The file travels as the bytes it was given, so a name that is not
    // valid UTF-8 still reaches its file.
    const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
    const std::string start_file = LM::StartFile(command_line);
    const std::wstring file = LM::FromNativePath(start_file);
    if (const std::size_t left_out = LM::StartFilesLeftOut(command_line); left_out > 0) {
      // A person who named several pictures is told which one is shown and
      // how to reach the others, on the terminal and in the log alike.
      const std::string told = "Opening " + start_file + " only (" + std::to_string(left_out) +
                               " more given): the viewer shows one picture at a time; Left and "
                               "Right step through its folder";
      std::fprintf(stderr, "Imagebox: %s\n", told.c_str());
      LOG(INFO) << told;
    }
    // Before the viewer library: loading it takes several times as long as
    // the first look, and both at once slow the first look down most.
    LM::FirstLookStart first_look;
    first_look.Show(file);
    LM::RecoverDllLoader loader;
    // The loader's own outcomes (no library, no entry) are positive; the
    // viewer's failure is a failing HRESULT.
    if (FAILED(loader.Launch(instance, file))) exit_code = kExitViewerFailed;
    first_look.Finish();
    loader.RelaunchIfNeeded();
  } catch (const std::exception& error) {
    LOG(ERROR) << "Launcher stopped: " << error.what();
    exit_code = kExitViewerFailed;
  } catch (...) {
    LOG(ERROR) << "Launcher stopped by an unknown exception";
    exit_code = kExitViewerFailed;
  }
  return exit_code;
}
