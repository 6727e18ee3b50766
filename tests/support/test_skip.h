#pragma once
// How a test file tells that some of it did not run. A case skips (GTEST_SKIP)
// when the machine lacks what it needs; the shared test main then ends the
// program with kSkippedExitCode, which CTest reports as "Skipped"
// (SKIP_RETURN_CODE), so a machine without the test tools cannot pass for
// one where everything ran. In CI (CI=true in the environment) the tools are
// there by design (scripts/install-deps.sh installs them), so a skip for a
// missing tool is a failure there; a skip for what the machine itself lacks
// (a kernel feature, a second file system) stays a skip.

#include <string>

namespace lumo::test {

// The exit code of a test program in which no case failed and at least one
// skipped, even when others ran and passed (the output names them).
inline constexpr int kSkippedExitCode = 77;

// Whether the run is a CI run (CI=true, as CI services set it).
bool InCi();

// True when `program` is not on PATH. In CI it also fails the running case
// (or the program, outside a case): the skip that follows cannot hide it.
bool ToolMissing(const std::string& program);

// For a skip because a tool that the installer provides could not serve
// (Xvfb with Mesa's software GL gave no OpenGL context): fails the running
// case in CI, saying `what`; elsewhere does nothing.
void FailInCi(const std::string& what);

}  // namespace lumo::test
