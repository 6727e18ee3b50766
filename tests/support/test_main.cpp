// Shared main of every test program: a private HOME and XDG tree first, so
// that nothing under test reads or writes the developer's own settings; then
// the cases of the test file asked for (tests/support/test_files.h).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include "tests/support/test_files.h"

int main(int argc, char** argv) {
  lumo::test::InitSandbox();
  const std::vector<std::string> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  int result = lumo::test::RunChosenTestFiles(original, argc, argv);
  if (result < 0) result = RUN_ALL_TESTS();
  lumo::test::RemoveSandbox();
  return result;
}
