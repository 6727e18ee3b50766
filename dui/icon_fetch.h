#pragma once
// The footer's icon transfer: a GET with the suite's curl set-up, held to
// tighter bounds since icons are small and the bar's owner may be closing:
// 10 s to connect, an abort below 1 KiB/s held for 15 s, at most 2 MiB, and
// an abort flag checked several times a second.

#include <atomic>
#include <cstdint>
#include <string>

#include "common/byte_block.h"

namespace LM {

constexpr std::uint64_t kMaxIconBytes = 2ull * 1024 * 1024;
constexpr long kIconConnectTimeoutSeconds = 10;
constexpr long kIconLowSpeedSeconds = 15;

enum class IconFetchResult {
  kOk,
  kBadAddress,
  kTransferFailed,
  kNotFound,
  kTooLarge,
  kAborted,
  kTimedOut,  // the server did not answer within the time limits
};

// `body` gets the bytes of a 200 answer only. The whole transfer is bounded
// like any answer held in memory (LM::kHttpBodyTimeoutSeconds).
IconFetchResult FetchIcon(const std::wstring& url, const std::atomic<bool>* abort, ByteBlock& body);

// A short English reason for the log.
const char* IconFetchResultText(IconFetchResult result);

}  // namespace LM
