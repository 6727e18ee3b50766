#pragma once
// Rule files made in the test: XML packed the way the server sends it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/dat_lib.h"
#include "tests/support/test_env.h"

namespace lumo::test {

inline std::string PackedRules(const std::string& xml) {
  ScopedTempDir dir;
  const std::filesystem::path path = dir.path() / "pl.dat";
  LM::DatLibDescription packed;
  packed.payload = xml.data();
  packed.payload_size = static_cast<std::uint32_t>(xml.size());
  packed.key = 0x5A;
  EXPECT_TRUE(LM::DatLib::WriteFile(path.wstring(), packed));
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace lumo::test
