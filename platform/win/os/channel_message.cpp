/*
 * Encodes and decodes the channel's little-endian frames: a 40-byte header followed by the payload
 * for messages, and a 16-byte reply. Put and Get move an unsigned value one byte at a time, lowest
 * byte first, so the layout doesn't depend on the host's byte order. IsAcceptedChannelMessage is
 * the shape check that both the sender and the serving end apply.
 */
#include "platform/win/os/channel_message.h"

namespace LM::win {
namespace {

constexpr std::uint32_t kMessageMagic = 0x4D434D4C;  // "LMCM"
constexpr std::uint32_t kReplyMagic = 0x52434D4C;    // "LMCR"

// Appends the low `bytes` bytes of `value`, lowest first. For example, 0x0102 with bytes 2 appends
// 0x02 and then 0x01.
void Put(std::vector<BYTE>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::uint64_t Get(const BYTE* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

bool IsAcceptedChannelMessage(const ChannelMessage& message) {
  switch (message.kind) {
    case WM_COPYDATA:
      // For WM_COPYDATA, wParam and dwData may be anything; only lParam must be 0, because it
      // isn't carried.
      return message.payload.size() <= kMaxChannelPayload && message.lParam == 0;
    case WM_SYSCOMMAND:
      return message.wParam == SC_RESTORE && message.lParam == 0 &&
             message.copy_data_kind == 0 && message.payload.empty();
    case kMsgRestoreAndRaise:
    case kMsgConfigRefresh:
      return message.wParam == 0 && message.lParam == 0 && message.copy_data_kind == 0 &&
             message.payload.empty();
    default:
      return false;
  }
}

// Header offsets: magic 0, kind 4, wParam 8, lParam 16, dwData 24, payload length 32, and a zero
// word at 36, making 40 bytes.
std::vector<BYTE> EncodeChannelMessage(const ChannelMessage& message) {
  std::vector<BYTE> out;
  // An oversized payload yields an empty vector rather than a truncated frame.
  if (message.payload.size() > kMaxChannelPayload) return out;
  out.reserve(kChannelHeaderSize + message.payload.size());
  Put(out, kMessageMagic, 4);
  Put(out, message.kind, 4);
  Put(out, message.wParam, 8);
  Put(out, static_cast<std::uint64_t>(message.lParam), 8);
  Put(out, message.copy_data_kind, 8);
  Put(out, message.payload.size(), 4);
  Put(out, 0, 4);
  out.insert(out.end(), message.payload.begin(), message.payload.end());
  return out;
}

// Reads exactly kChannelHeaderSize bytes from `header`. The returned message has an empty payload,
// and the caller sizes and fills it from `payload_size`.
std::optional<ChannelMessage> DecodeChannelHeader(const BYTE* header, size_t* payload_size) {
  // The word at offset 36 must be zero, as EncodeChannelMessage writes it.
  if (Get(header, 4) != kMessageMagic || Get(header + 36, 4) != 0) return std::nullopt;
  const std::uint64_t size = Get(header + 32, 4);
  if (size > kMaxChannelPayload) return std::nullopt;
  ChannelMessage message;
  message.kind = static_cast<UINT>(Get(header + 4, 4));
  message.wParam = static_cast<WPARAM>(Get(header + 8, 8));
  message.lParam = static_cast<LPARAM>(Get(header + 16, 8));
  message.copy_data_kind = Get(header + 24, 8);
  *payload_size = static_cast<size_t>(size);
  return message;
}

std::vector<BYTE> EncodeChannelReply(ChannelStatus status, LRESULT result) {
  std::vector<BYTE> out;
  Put(out, kReplyMagic, 4);
  Put(out, static_cast<std::uint32_t>(status), 4);
  Put(out, static_cast<std::uint64_t>(result), 8);
  return out;
}

bool DecodeChannelReply(const BYTE* reply, ChannelStatus* status, LRESULT* result) {
  if (Get(reply, 4) != kReplyMagic) return false;
  const std::uint64_t code = Get(reply + 4, 4);
  // Codes above kRefused are rejected, so the cast below always yields a listed status.
  if (code > static_cast<std::uint32_t>(ChannelStatus::kRefused)) return false;
  *status = static_cast<ChannelStatus>(code);
  *result = static_cast<LRESULT>(Get(reply + 8, 8));
  return true;
}

}  // namespace LM::win
