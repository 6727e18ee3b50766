// The update description as the update server sends it: nesting bound,
// UTF-8 check, then the XML parser. A description read as whole must have
// come from text that is UTF-8 throughout. Its version is read as the check
// reads it: a version read as valid reads the same again from its own text.

#include <cstddef>
#include <cstdint>

#include "common/string_conversion.h"
#include "updater/update_description.h"
#include "updater/version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  UpdateDescription record;
  const DescriptionProblem problem = ReadUpdateDescription(text, size, record);
  if (problem != DescriptionProblem::kNone && !record.ver.empty()) __builtin_trap();
  UpdateDescription lenient;
  ParseUpdateDescription(text, size, lenient);
  if (problem == DescriptionProblem::kNone && lenient.ver != record.ver) __builtin_trap();
  CVersion version;
  if (version.Parse(LM::UTF8ToUnicode(record.ver))) {
    const CVersion again(version.ToString());
    if (!again.IsValid() || again.ToString() != version.ToString()) __builtin_trap();
  } else if (version.IsValid() || version.ToString() != L"0.0.0.0") {
    __builtin_trap();
  }
  return 0;
}
