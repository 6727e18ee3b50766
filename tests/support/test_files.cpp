#include "tests/support/test_files.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/test_skip.h"

namespace lumo::test {
namespace {

constexpr std::string_view kFileFlag = "--lumo_test_file=";

struct Case {
  std::string name;  // Suite.Case, as a filter names it
  std::string file;  // the file name of the source that defines it
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  const testing::UnitTest* unit = testing::UnitTest::GetInstance();
  for (int s = 0; s < unit->total_test_suite_count(); ++s) {
    const testing::TestSuite* suite = unit->GetTestSuite(s);
    for (int t = 0; t < suite->total_test_count(); ++t) {
      const testing::TestInfo* info = suite->GetTestInfo(t);
      cases.push_back({std::string(suite->name()) + "." + info->name(),
                       std::filesystem::path(info->file()).filename().string()});
    }
  }
  return cases;
}

bool GlobMatches(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool AnyGlobMatches(std::string_view patterns, std::string_view name) {
  for (size_t start = 0; start <= patterns.size();) {
    const size_t end = std::min(patterns.find(':', start), patterns.size());
    if (end > start && GlobMatches(patterns.substr(start, end - start), name)) return true;
    start = end + 1;
  }
  return false;
}

std::string ChosenFile(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kFileFlag.size()) == kFileFlag) return std::string(arg.substr(kFileFlag.size()));
  }
  return {};
}

// Narrows the run to the cases of one file that also pass the filter given.
int ChooseFile(const std::string& file) {
  const std::string filter = GTEST_FLAG_GET(filter);
  std::string chosen;
  bool known = false;
  for (const Case& c : AllCases()) {
    if (c.file != file) continue;
    known = true;
    if (!PassesFilter(filter, c.name)) continue;
    if (!chosen.empty()) chosen += ':';
    chosen += c.name;
  }
  if (!known) {
    std::fprintf(stderr, "This program holds no test file named \"%s\".\n", file.c_str());
    return 1;
  }
  if (chosen.empty()) chosen = "-*";
  GTEST_FLAG_SET(filter, chosen);
  return -1;
}

// Starts this program once for each of its files, one after the other, with
// the command line it was given; the failed files are named at the end.
int RunEachFileApart(const std::vector<std::string>& original) {
  std::set<std::string> files;
  for (const Case& c : AllCases()) files.insert(c.file);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> failed, skipped;
  for (const std::string& file : files) {
    std::vector<std::string> args{self, std::string(kFileFlag) + file};
    args.insert(args.end(), original.begin() + 1, original.end());
    std::fflush(stdout);
    const pid_t pid = StartProcess(args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
      failed.push_back(file);
    } else if (WEXITSTATUS(status) == kSkippedExitCode) {
      skipped.push_back(file);
    } else if (WEXITSTATUS(status) != 0) {
      failed.push_back(file);
    }
  }
  std::printf("[ FILES    ] %zu test files ran, each in a process of its own; %zu failed, "
              "%zu had skipped cases.\n",
              files.size(), failed.size(), skipped.size());
  for (const std::string& file : skipped) std::printf("[ SKIPPED  ] %s\n", file.c_str());
  for (const std::string& file : failed) std::printf("[  FAILED  ] %s\n", file.c_str());
  if (!failed.empty()) return 1;
  return skipped.empty() ? 0 : kSkippedExitCode;
}

}  // namespace

bool PassesFilter(const std::string& filter, const std::string& name) {
  const size_t dash = filter.find('-');
  std::string positive = filter.substr(0, dash);
  const std::string negative = dash == std::string::npos ? "" : filter.substr(dash + 1);
  if (positive.empty()) positive = "*";
  return AnyGlobMatches(positive, name) && !AnyGlobMatches(negative, name);
}

int RunChosenTestFiles(const std::vector<std::string>& original, int argc, char** argv) {
  const std::string file = ChosenFile(argc, argv);
  if (!file.empty()) return ChooseFile(file);
  // A filter, a listing or a death test's child run stays in this process:
  // a case that starts this program again for one case of its own asks for
  // that case by its filter.
  if (GTEST_FLAG_GET(filter) != "*" || GTEST_FLAG_GET(list_tests) ||
      !GTEST_FLAG_GET(internal_run_death_test).empty()) {
    return -1;
  }
  std::set<std::string> files;
  for (const Case& c : AllCases()) files.insert(c.file);
  if (files.size() < 2) return -1;
  return RunEachFileApart(original);
}

}  // namespace lumo::test
