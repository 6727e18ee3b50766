// Shared main of every test program: a private HOME and XDG tree first, so
// that nothing under test reads or writes the developer's own settings; then
// the cases of the test file asked for (tests/support/test_files.h). A run
// in which no case failed but some skipped ends with kSkippedExitCode
// (tests/support/test_skip.h), which CTest reports as skipped.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/test_files.h"
#include "tests/support/test_skip.h"

int main(int argc, char** argv) {
  lumo::test::InitSandbox();
  const std::vector<std::string> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  int result = lumo::test::RunChosenTestFiles(original, argc, argv);
  if (result < 0) {
    result = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (result == 0 && unit.skipped_test_count() > 0) {
      std::printf("[ SKIPPED  ] %d of %d cases skipped (named above, each with its reason); "
                  "the file is reported as skipped\n",
                  unit.skipped_test_count(), unit.test_to_run_count());
      result = lumo::test::kSkippedExitCode;
    }
  }
  lumo::test::RemoveSandbox();
  return result;
}
