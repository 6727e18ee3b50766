// Shared main of every test program: a private HOME and XDG tree first, so
// that nothing under test reads or writes the developer's own settings.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

int main(int argc, char** argv) {
  lumo::test::InitSandbox();
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  lumo::test::RemoveSandbox();
  return result;
}
