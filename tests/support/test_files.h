#pragma once
// A test program holds the test files of one folder, yet each file's cases
// run in a process of their own, as they would if every file were a program:
// a file may set up what a process sets up once (the Qt application and the
// platform it talks to, GSettings' backend, an X server the application is
// bound to). ctest starts the program once per file with
// --lumo_test_file=<name>_test.cpp; started by hand without it, the program
// starts itself once for each of its files.

#include <string>
#include <vector>

namespace lumo::test {

// Called by the shared test main after GoogleTest took its own flags out of
// `argv`; `original` is the command line as it came. Returns -1 when the
// cases chosen are to run in this process (RUN_ALL_TESTS follows), else the
// exit code of the runs already made (or of a refused file name).
int RunChosenTestFiles(const std::vector<std::string>& original, int argc, char** argv);

// GoogleTest's filter syntax ("a*:b.?-c.*"): true when `name` passes.
bool PassesFilter(const std::string& filter, const std::string& name);

}  // namespace lumo::test
