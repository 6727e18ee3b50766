/*
 * Stores a loaded header and a NUL-terminated payload, recording the payload's size without that
 * final NUL.
 */
#include "common/dat_lib_content.h"

#include <utility>

namespace LM {

void DatLibContent::Set(const DatLibHeader& header, std::vector<std::uint8_t> payload_with_nul) {
  header_ = header;
  payload_size_ = static_cast<std::uint32_t>(payload_with_nul.size() - 1);
  payload_ = std::move(payload_with_nul);
}

}  // namespace LM
