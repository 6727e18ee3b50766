#pragma once
// The identify reply of an ATA drive (256 words), asked of the kernel's block
// device. Opening a whole disk needs more than a user's rights on most
// systems, so callers take a refusal as the ordinary answer.

#include <cstdint>
#include <string>

namespace LM::win {

constexpr int kIdentifyWords = 256;

// The reply of the drive at `device_path` (such as "/dev/sda"). 0 on success,
// else an errno value: the device cannot be opened (EACCES, ENOENT, ...), is no
// block device (ENOTBLK), or does not answer the identify request (ENOTTY,
// EINVAL, ...). `words` is zeroed on failure.
int ReadDriveIdentify(const std::string& device_path, std::uint16_t words[kIdentifyWords]);

}  // namespace LM::win
