#pragma once
// A GET into memory for the online services' small files.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace LM::assist {

using FetchCallback = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// Downloads `url`; false when the transfer failed, the status was not 200 or
// `cancel` was raised. Otherwise, when bytes arrived and `callback` is set,
// calls it once with them, then returns true. An exception thrown inside is
// logged and gives false.
bool FetchToMemory(const std::wstring& url, const FetchCallback& callback,
                   const std::atomic<bool>* cancel = nullptr);

}  // namespace LM::assist
