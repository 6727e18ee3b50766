#pragma once
// The system's attribute word of a file or folder, read from and written to
// POSIX metadata.
//
// How the bits map here:
// - directory: the entry is a folder (a symbolic link counts by its target);
// - reparse point: the entry is a symbolic link (set also when the target is
//   missing or a loop; the other bits then describe the link itself);
// - hidden: the name starts with "." (and is not "." or "..");
// - read-only: the permission class the current user falls in (owner, group
//   or others, the super-user included) lacks the write bit;
// - system and device: FIFOs, sockets and device nodes; nothing reads them;
// - normal: a file with none of the bits above (a plain folder has only the
//   directory bit);
// - archive, temporary, compressed, encrypted: never set.

#include <string>

#include "platform/win/win_types.h"

struct stat;

namespace LM {

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_SPARSE_FILE = 0x200;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_ATTRIBUTE_COMPRESSED = 0x800;
constexpr DWORD FILE_ATTRIBUTE_ENCRYPTED = 0x4000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Bits that describe what an entry is rather than a setting of it; writing
// attributes leaves them out.
constexpr DWORD kAttributeKindBits = 0x4E50;
// The kind bits plus read-only: what deleting code clears before it deletes.
constexpr DWORD kAttributeKindAndReadOnlyBits = 0x4E51;

// The attribute word of a native path and the name it is shown under. link is
// the entry itself (lstat); target is what the link leads to, or null when it
// does not resolve or the entry is no link.
DWORD AttributesFromStat(const std::string& name, const struct stat& link,
                         const struct stat* target);

// The attribute word of the path exactly as given (no quote or separator
// cleaning); INVALID_FILE_ATTRIBUTES when nothing is there. A symbolic link
// whose target is missing still has attributes.
DWORD GetPathAttributes(const std::wstring& path);

// Applies the settable bits: read-only removes every write bit, its absence
// gives the owner the write bit back. Hidden follows the name and cannot be
// set. A symbolic link is left alone, so its target is never touched.
bool WritePathAttributes(const std::wstring& path, DWORD attributes);

}  // namespace LM
