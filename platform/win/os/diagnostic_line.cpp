/*
 * Keeps the installed writer in one process-wide atomic pointer, so any thread may install it or
 * write a line.
 */
#include "platform/win/os/diagnostic_line.h"

#include <atomic>

namespace LM::win {
namespace {

std::atomic<DiagnosticWriter> g_diagnostic_writer{nullptr};

}  // namespace

void SetDiagnosticWriter(DiagnosticWriter writer) { g_diagnostic_writer.store(writer); }

void WriteDiagnosticLine(std::string_view line) {
  if (const DiagnosticWriter writer = g_diagnostic_writer.load()) writer(line);
}

}  // namespace LM::win
