/*
 * Drives RunDataCommand in-process, with string streams standing in for standard output and
 * standard error, so no child process is needed. A table of calls checks each call's status, its
 * handled flag and its exact output. Further tests build their inputs in a scoped temporary
 * folder: a DatLib-packed file for kpdf, archives from the Make7z fixture for unpack, and two
 * machine-id calls that are compared.
 */
#include "tests/tools/net_tool/data_commands.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/dat_lib.h"
#include "common/tests/seven_zip_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using lumo::test::Item;
using lumo::test::ScopedTempDir;

// 48 characters. The cases show that the same run in lower case, or with one extra character, is
// refused with 2.
const std::string kRun = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Result {
  int status;
  bool handled;
  std::string out;
  std::string err;
};

// Result{} starts handled as false. RunDataCommand writes into the two local streams, which are
// then copied out as text.
Result RunTool(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  Result result{};
  result.status = RunDataCommand(args, &result.handled, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

TEST(NetToolDataCommands, CallsAndCipherRuns) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool handled;
    std::string out;
  } const cases[] = {
      {{"get", "https://127.0.0.1/"}, 2, false, ""},  // the program's own
      {{}, 2, false, ""},
      {{"kpdf"}, 2, true, ""},
      {{"unpack", "a.7z"}, 2, true, ""},
      {{"machine-id", "extra"}, 2, true, ""},
      // openssl enc -aes-256-cbc -K <hex of the key characters> -iv <hex of the vector characters>
      {{"encrypt", kRun, "abc"}, 0, true, "87WIsupmEOAnZqqc1Fy2GQ==\n"},
      {{"decrypt", kRun, "87WIsupmEOAnZqqc1Fy2GQ=="}, 0, true, "abc\n"},
      {{"encrypt", "0123456789abcdef0123456789abcdef0123456789abcdef", "abc"}, 2, true, ""},
      {{"encrypt", kRun + "0", "abc"}, 2, true, ""},
      {{"decrypt", kRun, "87WIsupmEOAnZqqc1Fy2GQ"}, 1, true, ""},
      {{"decrypt", kRun, "not base64 at all!"}, 1, true, ""},
      {{"decrypt", kRun, std::string(70000, 'A')}, 1, true, ""},
  };
  for (const Case& c : cases) {
    const Result result = RunTool(c.args);
    std::string call;
    // Each argument is cut to 60 characters, so the 70000-character case still gives a readable
    // failure label.
    for (const std::string& arg : c.args) call += arg.substr(0, 60) + " ";
    EXPECT_EQ(result.status, c.status) << call;
    EXPECT_EQ(result.handled, c.handled) << call;
    EXPECT_EQ(result.out, c.out) << call;
    // The key run is never echoed.
    EXPECT_EQ(result.err.find(kRun), std::string::npos) << call;
  }
}

// The payload carries non-ASCII UTF-8 bytes, so kpdf's output must match it byte for byte. A plain
// file that was never packed gives 1, nothing on standard output and some error text.
TEST(NetToolDataCommands, PackedFilePayload) {
  ScopedTempDir dir;
  const std::string payload = "<list>\xe4\xb8\xad</list>";
  LM::DatLibDescription description;
  description.payload = payload.data();
  description.payload_size = static_cast<std::uint32_t>(payload.size());
  description.key = 0x5A;
  const fs::path packed = dir.path() / "qr.dat";
  ASSERT_TRUE(LM::DatLib::WriteFile(packed.wstring(), description));
  Result result = RunTool({"kpdf", packed.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, payload);

  result = RunTool({"kpdf", dir.WriteFile("plain.dat", "<list/>").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err, "");
}

// The good archive holds a nested file and an empty one, and both count toward "2 files".
TEST(NetToolDataCommands, UnpackWritesNothingOutsideTheFolder) {
  ScopedTempDir dir;
  const fs::path good = dir.WriteFile(
      "good.7z", lumo::test::Make7z({{Item::kFile, "skin/a.xml", "<a/>"}, {Item::kFile, "b", ""}}));
  Result result = RunTool({"unpack", good.string(), (dir.path() / "out").string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2 files\n");
  std::ifstream file(dir.path() / "out/skin/a.xml");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "<a/>");

  // The "../x" entry must make the whole unpack fail. Neither x beside the folder nor the bad
  // folder itself, including the harmless "ok", may be left behind.
  const fs::path bad = dir.WriteFile(
      "bad.7z", lumo::test::Make7z({{Item::kFile, "ok", "ok"}, {Item::kFile, "../x", "out"}}));
  result = RunTool({"unpack", bad.string(), (dir.path() / "bad").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  EXPECT_FALSE(fs::exists(dir.path() / "bad"));

  result = RunTool({"unpack", dir.WriteFile("text.7z", "no archive").string(),
                (dir.path() / "text").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("not a 7z archive"), std::string::npos);
}

// 33 bytes: 32 lower-case hex digits and a newline, which is why the first non-hex character sits
// at 32. Two calls must agree.
TEST(NetToolDataCommands, MachineIdIsStable) {
  const Result first = RunTool({"machine-id"});
  const Result second = RunTool({"machine-id"});
  EXPECT_EQ(first.status, 0);
  ASSERT_EQ(first.out.size(), 33u);
  EXPECT_EQ(first.out.find_first_not_of("0123456789abcdef"), 32u);
  EXPECT_EQ(first.out, second.out);
}

}  // namespace
