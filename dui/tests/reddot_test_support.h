#pragma once
// Red-dot lists for the tests: packed data files made in the test.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/dat_lib.h"
#include "common/native_path.h"
#include "tests/support/test_env.h"

namespace reddot_test {

// The bytes of a packed data file holding `xml`.
inline std::string Packed(const std::string& xml) {
  lumo::test::ScopedTempDir dir;
  const std::filesystem::path path = dir.path() / "list.dat";
  LM::DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<std::uint32_t>(xml.size());
  packed.key = 0x5a;
  if (!LM::DatLib::WriteFile(LM::FromNativePath(path.string()), packed)) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A list of `items`, which are written inside <Data> as they are.
inline std::string List(const std::string& items, const std::string& section = "app") {
  const std::string identifies =
      section.empty() ? "" : "<RedbarIdentifies appDefName=\"" + section + "\"/>";
  return "<Redbar>" + identifies + "<Data>" + items + "</Data></Redbar>";
}

inline std::string Item(const std::string& name, const std::string& inner = "") {
  return "<Item identifiesName=\"" + name + "\">" + inner + "</Item>";
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace reddot_test
