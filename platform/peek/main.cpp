#include <QCoreApplication>

#include "platform/peek/peek_thumbnail.h"

int main(int argc, char** argv) {
  // Qt finds its picture plug-ins through the application object.
  QCoreApplication app(argc, argv);
  return LM::RunPeek(argc, argv) == LM::PeekResult::kWritten ? 0 : 1;
}
