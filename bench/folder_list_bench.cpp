// Filling the viewer's folder list from a folder of 50,000 pictures, and
// finding pictures in it, against a plain std::filesystem listing sorted with
// strverscmp and a binary search over that.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/native_path.h"
#include "viewer/pipeline/disc_files.h"

namespace {

namespace fs = std::filesystem;

// FolderListFill fails the run unless exactly this many files are listed. Every fourth name ends
// in ".JPG", so the count holds only if "*.jpg" also matches upper case.
constexpr int kPictureCount = 50000;
constexpr int kLookups = 1000;
// The space-separated patterns given to AddPatterns; together they must cover every extension
// PictureName makes.
const wchar_t* const kPatterns = L"*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp";

struct Fixture {
  fs::path folder;
  // LookupNames picks from this by index.
  std::vector<std::string> names;  // in the order they were made
};

// There are four name shapes by i % 4, for example 4 gives "IMG_00004.jpg", 5 gives "DSC5.JPG", 6
// gives "holiday 6 (6).png" and 7 gives "scan-0-page7.tif". The numbers inside names make version
// order differ from plain text order.
std::string PictureName(int i) {
  char name[64];
  switch (i % 4) {
    case 0: std::snprintf(name, sizeof name, "IMG_%05d.jpg", i); break;
    case 1: std::snprintf(name, sizeof name, "DSC%d.JPG", i); break;
    case 2: std::snprintf(name, sizeof name, "holiday %d (%d).png", i % 97, i); break;
    default: std::snprintf(name, sizeof name, "scan-%d-page%d.tif", i / 10, i % 10); break;
  }
  return name;
}

Fixture& TheFixture() {
  // Built once, on the first call. main calls it before any benchmark, so making 50,000 files is
  // not timed.
  static Fixture fixture = [] {
    Fixture made;
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used when set and non-empty, otherwise /tmp; mkdtemp fills in the X's in place,
    // and failure aborts.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumo-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    made.folder = pattern;
    for (int i = 0; i < kPictureCount; ++i) {
      made.names.push_back(PictureName(i));
      // The temporary stream creates an empty file and closes it at the end of the statement.
      std::ofstream(made.folder / made.names.back());
    }
    std::atexit([] { fs::remove_all(TheFixture().folder); });
    return made;
  }();
  return fixture;
}

std::vector<std::string> LookupNames() {
  const Fixture& fixture = TheFixture();
  // A fixed seed gives both lookup benchmarks the same 1000 names on every run; a name may be
  // picked twice.
  std::mt19937 random(7);
  std::vector<std::string> picked;
  for (int i = 0; i < kLookups; ++i) picked.push_back(fixture.names[random() % fixture.names.size()]);
  return picked;
}

// This is the baseline for FolderListFill. strverscmp compares runs of digits as numbers, so
// "DSC9.JPG" sorts before "DSC13.JPG", where strcmp would put it after.
void PlainListing(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  for (auto _ : state) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(fixture.folder)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
    benchmark::DoNotOptimize(names.data());
  }
}

void FolderListFill(benchmark::State& state) {
  // The list is opened on the path of the first picture made, and AddPatterns then fills it from
  // that folder.
  const std::wstring first = LM::FromNativePath((TheFixture().folder / TheFixture().names[0]).string());
  for (auto _ : state) {
    LM::CDiscFiles list;
    list.Open(first);
    if (list.AddPatterns(kPatterns) != S_OK) state.SkipWithError("listing failed");
    int count = 0;
    list.GetCount(&count);
    // A skipped run is marked as an error, so RatioReporter does not store it and no fill ratio is
    // printed.
    if (count != kPictureCount) state.SkipWithError("wrong count");
  }
}

void PlainLookups(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  std::vector<std::string> sorted = fixture.names;
  const auto less = [](const std::string& a, const std::string& b) {
    return strverscmp(a.c_str(), b.c_str()) < 0;
  };
  // Sorted once, outside the timed loop, so only the lookups are measured.
  std::sort(sorted.begin(), sorted.end(), less);
  const std::vector<std::string> wanted = LookupNames();
  for (auto _ : state) {
    for (const std::string& name : wanted) {
      // Full paths come in, as the view asks with them.
      const std::string path = (fixture.folder / name).string();
      const std::string leaf = path.substr(path.rfind('/') + 1);
      // lower_bound needs the same comparator the vector was sorted with, or the search is
      // invalid.
      benchmark::DoNotOptimize(std::lower_bound(sorted.begin(), sorted.end(), leaf, less));
    }
  }
}

void FolderListIndexOf(benchmark::State& state) {
  const Fixture& fixture = TheFixture();
  LM::CDiscFiles list;
  // The list is filled and the wide paths are built before timing, so each iteration measures only
  // the 1000 IndexOf calls.
  list.Open(LM::FromNativePath((fixture.folder / fixture.names[0]).string()));
  list.AddPatterns(kPatterns);
  std::vector<std::wstring> wanted;
  for (const std::string& name : LookupNames()) {
    wanted.push_back(LM::FromNativePath((fixture.folder / name).string()));
  }
  for (auto _ : state) {
    for (const std::wstring& path : wanted) {
      int index = -1;
      // IndexOf is treated as succeeding only when it returns 0.
      if (list.IndexOf(path, &index) != 0) state.SkipWithError("picture not found");
      benchmark::DoNotOptimize(index);
    }
  }
}

// Each ratio pair shares a unit, milliseconds or microseconds, so the printed ratios have no unit.
BENCHMARK(PlainListing)->Unit(benchmark::kMillisecond);
BENCHMARK(FolderListFill)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLookups)->Unit(benchmark::kMicrosecond);
BENCHMARK(FolderListIndexOf)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The base call still prints the table. Only per-iteration runs without errors are kept; with
  // repetitions, the last run of a name overwrites the earlier ones.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheFixture();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* ours, const char* plain) {
    const auto a = reporter.seconds.find(ours);
    const auto b = reporter.seconds.find(plain);
    // Nothing is printed when either benchmark was skipped or the baseline time is not positive.
    if (a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0) return;
    std::printf("ratio %s / %s: %.2f\n", ours, plain, a->second / b->second);
  };
  // A ratio above 1 means the viewer's folder list is slower than the plain listing.
  ratio("FolderListFill", "PlainListing");
  ratio("FolderListIndexOf", "PlainLookups");
  benchmark::Shutdown();
  return 0;
}
