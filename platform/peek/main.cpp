#include <cstdio>
#include <cstring>
#include <new>

#include <QCoreApplication>

#include "platform/peek/peek_bounds.h"
#include "platform/peek/peek_thumbnail.h"

int main(int argc, char** argv) {
  // Asked how to run it, it says so and succeeds: the question is no
  // refusal of a file.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s\n", LM::PeekResultText(LM::PeekResult::kBadArguments));
    return 0;
  }
  // Before anything is read: whatever the file, a preview or a refusal
  // within the time and the address space of a thumbnailer.
  LM::BoundPeekProcess(LM::kPeekAddressSpaceBytes, LM::kPeekCpuMilliseconds, LM::kPeekWallMilliseconds);
  LM::PeekResult result = LM::PeekResult::kNoMemory;
  // Past the address-space bound, even Qt's start may throw: a refusal too.
  try {
    // Qt finds its picture plug-ins through the application object.
    QCoreApplication app(argc, argv);
    result = LM::RunPeek(argc, argv);
  } catch (const std::bad_alloc&) {
    result = LM::PeekResult::kNoMemory;
  } catch (...) {
    result = LM::PeekResult::kUnreadable;
  }
  if (result == LM::PeekResult::kWritten) return 0;
  std::fprintf(stderr, "Lumopeek: refused: %s\n", LM::PeekResultText(result));
  return 1;
}
