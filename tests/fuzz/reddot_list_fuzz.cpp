// The red-dot list a server hands the viewer: read as a packed file and, so
// that the fuzzer reaches the XML without building packed headers, as the
// XML text itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dui/reddot_list.h"

namespace {

void Check(LM::ReddotListFailure failure, const LM::ReddotList& list) {
  if (failure != LM::ReddotListFailure::kNone) {
    // A refused list leaves the caller's list as it was.
    if (!list.items.empty() || list.section) __builtin_trap();
    return;
  }
  if (list.items.size() > LM::kMaxReddotListItems) __builtin_trap();
  for (const LM::ReddotListItem& item : list.items) {
    if (item.related.size() > LM::kMaxReddotListItems || item.state != 1) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LM::ReddotList packed;
  Check(LM::ParseReddotList(data, size, &packed), packed);
  LM::ReddotList text;
  Check(LM::ParseReddotListXml(std::string_view(reinterpret_cast<const char*>(data), size), &text),
        text);
  return 0;
}
