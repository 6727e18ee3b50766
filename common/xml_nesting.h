#pragma once
// A quick look at how deeply the elements of an XML text nest, taken before
// handing the text to a recursive parser: such parsers use stack for every
// level, and a damaged or hostile file nested a hundred thousand levels deep
// would crash the program instead of failing to load.

#include <cstddef>
#include <string_view>

namespace LM {

// False when some element lies more than `max_depth` levels deep. Comments,
// CDATA sections, processing instructions and quoted attribute values are
// skipped; text that is not well-formed is left for the parser to reject.
bool XmlNestingWithin(std::string_view text, int max_depth);

// What the suite takes from a server's XML list (version configuration,
// add-on rules, badge list) before refusing it whole.
inline constexpr std::size_t kMaxServerListBytes = 4u * 1024 * 1024;
inline constexpr int kMaxServerListNesting = 64;
inline constexpr std::size_t kMaxServerListItems = 4096;

}  // namespace LM
