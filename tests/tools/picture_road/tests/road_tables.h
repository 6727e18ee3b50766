#pragma once
// The files of the variant tables kept beside the main one, so that its
// coverage check sees a type whose rows there are gone.

#include <string>
#include <vector>

namespace road_tables {

// The TIFF table's rows (independent_reader_tiff_test.cpp), by file name.
std::vector<std::string> TiffTableFiles();

}  // namespace road_tables
