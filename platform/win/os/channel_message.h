#pragma once
// The messages that cross the instance channel between two of our processes,
// and their wire form. Only these kinds are accepted:
//  - WM_COPYDATA: the COPYDATASTRUCT's dwData and bytes (at most
//    kMaxChannelPayload); wParam is the sender window, lParam is not carried
//    (it was a pointer);
//  - WM_SYSCOMMAND with wParam SC_RESTORE and no payload;
//  - kMsgRestoreAndRaise: what SetForegroundWindow on another process's
//    window becomes: that process restores and raises the window itself;
//  - kMsgConfigRefresh (2029): the shared settings changed, wParam and
//    lParam 0.
// A message of any other shape is refused before anyone sees it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win/win_types.h"

namespace LM::win {

constexpr UINT WM_COPYDATA = 0x004A;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr UINT kMsgConfigRefresh = 2029;
constexpr UINT kMsgRestoreAndRaise = 0x8000 + 0x0100;  // in the WM_APP range

constexpr size_t kMaxChannelPayload = 64 * 1024;

struct ChannelMessage {
  UINT kind = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::uint64_t copy_data_kind = 0;  // COPYDATASTRUCT::dwData
  std::vector<BYTE> payload;         // COPYDATASTRUCT bytes
};

// Whether `message` is one of the accepted kinds with its parameter rules.
bool IsAcceptedChannelMessage(const ChannelMessage& message);

// Wire form, little-endian: a fixed header (magic "LMCM", kind, wParam,
// lParam, dwData, payload length) followed by the payload.
constexpr size_t kChannelHeaderSize = 40;
std::vector<BYTE> EncodeChannelMessage(const ChannelMessage& message);
// Reads a header; the payload length comes back in `payload_size` and is
// already checked against kMaxChannelPayload. Nullopt for a bad header.
std::optional<ChannelMessage> DecodeChannelHeader(const BYTE* header, size_t* payload_size);

// The reply: magic "LMCR", a status, and the LRESULT when handled.
enum class ChannelStatus : std::uint32_t { kHandled = 0, kRefused = 1 };
constexpr size_t kChannelReplySize = 16;
std::vector<BYTE> EncodeChannelReply(ChannelStatus status, LRESULT result);
bool DecodeChannelReply(const BYTE* reply, ChannelStatus* status, LRESULT* result);

}  // namespace LM::win
