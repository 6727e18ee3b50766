#pragma once
// The check every add-on download and installed file must pass: its MD5
// digest equals the one the rule file gives, all 32 digits of it. A rule
// without a well-formed digest installs nothing, so a missing or shortened
// value can never wave a file through.

#include <string>

namespace LM::assist {

// True when `text` is exactly 32 hexadecimal digits (either case).
bool IsMd5Digest(const std::wstring& text);

// True when `path` is a regular file (not a link) whose digest equals
// `expected`, ignoring case; false when `expected` is no digest.
bool FileMatchesDigest(const std::wstring& path, const std::wstring& expected);

}  // namespace LM::assist
