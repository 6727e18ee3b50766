#pragma once
// One pass over a folder collecting the names of the pictures a folder list
// shows, in natural order.

#include <string>
#include <vector>

#include "viewer/pipeline/name_patterns.h"

namespace LM {

// Regular files only (a link counts by its target): a FIFO or a device given
// to the loader would block it or read without end. Hidden files are listed.
// `names` receives the names sorted by NaturalLess, each once. False, with
// `names` emptied, when the folder cannot be read.
bool ListPictureNames(const std::wstring& folder, const NamePatterns& patterns,
                      const NameFilter& filter, std::vector<std::wstring>& names);

// The index of the name in a list sorted by NaturalLess, or -1; the name
// must match exactly.
int FindSortedName(const std::vector<std::wstring>& names, const std::wstring& name);

// Inserts the name at its sorted place unless it is there already; returns
// its index, or -1 when it was there.
int InsertSortedName(std::vector<std::wstring>& names, const std::wstring& name);

}  // namespace LM
