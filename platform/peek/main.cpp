#include <cstdio>

#include <QCoreApplication>

#include "platform/peek/peek_bounds.h"
#include "platform/peek/peek_thumbnail.h"

int main(int argc, char** argv) {
  // Before anything is read: whatever the file, a preview or a refusal
  // within the time and the address space of a thumbnailer.
  LM::BoundPeekProcess(LM::kPeekAddressSpaceBytes, LM::kPeekWallMilliseconds);
  // Qt finds its picture plug-ins through the application object.
  QCoreApplication app(argc, argv);
  const LM::PeekResult result = LM::RunPeek(argc, argv);
  if (result == LM::PeekResult::kWritten) return 0;
  std::fprintf(stderr, "Lumopeek: refused: %s\n", LM::PeekResultText(result));
  return 1;
}
