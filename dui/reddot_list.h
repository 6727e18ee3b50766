#pragma once
// The red-dot list: which main-window features carry a "new" badge. A packed
// data file holding UTF-8 XML:
//   <Redbar>
//     <RedbarIdentifies appDefName="section of the seen states"/>
//     <Data>
//       <Item identifiesName="btn_x" expirationTimer="0">
//         <Related identifiesName="btn_y"/>
//       </Item>
//     </Data>
//   </Redbar>
// Inside Data, the first "Item" and every element after it is an item;
// inside an item, the first "Related" and every element after it names a
// related item. Names are case-sensitive; a missing attribute reads empty.
//
// The list comes from a server, so it is read with limits: a damaged or
// hostile answer is refused whole and leaves nothing half read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml_nesting.h"

namespace LM {

struct ReddotListItem {
  std::wstring name;
  std::int32_t state = 1;
  // Kept with the item; nothing reads it.
  std::int64_t expirationTimer = 0;
  std::vector<std::wstring> related;
};

struct ReddotList {
  // The application name of "RedbarIdentifies", when the list has one.
  std::optional<std::wstring> section;
  std::vector<ReddotListItem> items;
};

enum class ReddotListFailure {
  kNone,
  kEmpty,
  kTooLarge,      // over kMaxReddotListBytes
  kNotPacked,     // not a valid packed data file
  kTooDeep,       // elements nested over kMaxReddotListNesting levels
  kNotXml,
  kNoList,        // no "Redbar" root
  kTooManyItems,  // over kMaxReddotListItems items, or related names of one item
};

inline constexpr std::size_t kMaxReddotListBytes = kMaxServerListBytes;
inline constexpr int kMaxReddotListNesting = kMaxServerListNesting;
inline constexpr std::size_t kMaxReddotListItems = kMaxServerListItems;

// Reads the packed bytes into `list`; `list` is touched only on success.
ReddotListFailure ParseReddotList(const void* bytes, std::size_t size, ReddotList* list);
// The same for the XML text inside the packed file.
ReddotListFailure ParseReddotListXml(std::string_view xml, ReddotList* list);

const char* ReddotListFailureText(ReddotListFailure failure);

}  // namespace LM
