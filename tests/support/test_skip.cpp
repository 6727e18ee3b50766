/*
 * Decides whether a missing tool is a skip or, in CI, a failure; ToolMissing and FailInCi both
 * defer to InCi.
 */
#include "tests/support/test_skip.h"

#include <cstdlib>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace lumo::test {

bool InCi() {
  const char* ci = std::getenv("CI");
  // Only the exact values "true" and "1" count; "TRUE" or "yes" do not.
  return ci != nullptr && (std::string_view(ci) == "true" || std::string_view(ci) == "1");
}

bool ToolMissing(const std::string& program) {
  if (OnPath(program)) return false;
  FailInCi(program + " is not on PATH");
  return true;
}

void FailInCi(const std::string& what) {
  if (!InCi()) return;
  ADD_FAILURE() << "CI=true, where scripts/install-deps.sh installs every tool the tests use, "
                   "so this is a failure, not a skip: "
                << what;
}

}  // namespace lumo::test
