#pragma once
// Reads one named section of an ELF file (program, shared library or object,
// 32 or 64 bits, either byte order). Nothing in the file is trusted: every
// offset, size and count is checked against the file before use, so a
// damaged or hostile file only makes the read fail.

#include <cstddef>
#include <string>

namespace LM {

// The bytes of the first section named `name` that holds data in the file.
// False when the file is no ELF file, is damaged, has no such section, or
// the section is larger than maxBytes.
bool ReadElfSection(const std::string& nativePath, const std::string& name, std::size_t maxBytes,
                    std::string& bytes);

}  // namespace LM
