// Bytes as they arrive on the instance channel: a message header and its
// payload, or a reply. What decodes must encode back to the same bytes, or a
// relay would change the message on the way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/os/channel_message.h"

using namespace LM::win;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= kChannelHeaderSize) {
    size_t payload_size = 0;
    if (auto message = DecodeChannelHeader(data, &payload_size)) {
      if (payload_size > kMaxChannelPayload) __builtin_trap();
      const std::size_t available = size - kChannelHeaderSize;
      if (payload_size <= available) {
        message->payload.assign(data + kChannelHeaderSize,
                                data + kChannelHeaderSize + payload_size);
        IsAcceptedChannelMessage(*message);
        const std::vector<BYTE> again = EncodeChannelMessage(*message);
        if (again.size() != kChannelHeaderSize + payload_size ||
            !std::equal(again.begin(), again.end(), data)) {
          __builtin_trap();
        }
      }
    }
  }
  if (size >= kChannelReplySize) {
    ChannelStatus status{};
    LRESULT result = 0;
    if (DecodeChannelReply(data, &status, &result)) {
      const std::vector<BYTE> again = EncodeChannelReply(status, result);
      if (again.size() != kChannelReplySize || !std::equal(again.begin(), again.end(), data)) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
