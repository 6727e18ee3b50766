#pragma once
// A line for the program's diagnostics from code that sits below the logging
// library (which needs Qt; these files do not). The logging library installs
// its writer when a program links it; without one the line is dropped, so a
// tool that keeps no log pays nothing.

#include <string_view>

namespace LM::win {

using DiagnosticWriter = void (*)(std::string_view line);

void SetDiagnosticWriter(DiagnosticWriter writer);

// Writes `line` as a warning through the installed writer, if any.
void WriteDiagnosticLine(std::string_view line);

}  // namespace LM::win
