// The red-dot list read from packed bytes: the item rules and the refusals.

#include "dui/reddot_list.h"

#include <gtest/gtest.h>

#include "dui/tests/reddot_test_support.h"

namespace LM {
namespace {

using reddot_test::Item;
using reddot_test::List;
using reddot_test::Packed;

// Checks ParseReddotList on bytes packed by the test support: which elements count as items and as
// related names, how numbers and sections are read, and which inputs are refused. ParseText packs
// an XML string into a data file and parses it into the given list. A refusal returns its failure
// and leaves the list, section included, as it was.
ReddotListFailure ParseText(const std::string& xml, ReddotList* list) {
  const std::string bytes = Packed(xml);
  return ParseReddotList(bytes.data(), bytes.size(), list);
}

TEST(ReddotList, ItemsAreTheFirstItemAndEverySiblingAfterIt) {
  ReddotList list;
  // Skip comes before the first Item and is ignored; from the first Item on, every element sibling
  // counts whatever its tag, but text between them does not. Inside an item the same rule picks
  // related names: Other comes before the first Related, the comment is skipped, and a nameless
  // Related gives an empty name.
  ASSERT_EQ(ParseText(List("<Skip identifiesName=\"before\"/>"
                           "<Item identifiesName=\"a\" expirationTimer=\"  -12abc\">"
                           "<Other identifiesName=\"not related\"/>"
                           "<Related identifiesName=\"r1\"/><!-- c --><Any identifiesName=\"r2\"/>"
                           "<Related/></Item>"
                           "<Other identifiesName=\"b\" expirationTimer=\"99999999999\"/>"
                           "text<Item/>"),
                      &list),
            ReddotListFailure::kNone);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.section, L"app");
  EXPECT_EQ(list.items[0].name, L"a");
  // Leading spaces are skipped and reading stops at the first non-digit, so -12abc gives -12.
  EXPECT_EQ(list.items[0].expirationTimer, -12);
  EXPECT_EQ(list.items[0].related, (std::vector<std::wstring>{L"r1", L"r2", L""}));
  EXPECT_EQ(list.items[1].name, L"b");
  EXPECT_EQ(list.items[1].expirationTimer, 2147483647) << "read as an int, clamped";
  EXPECT_EQ(list.items[2].name, L"");
  EXPECT_EQ(list.items[2].expirationTimer, 0) << "no expirationTimer";
  for (const ReddotListItem& item : list.items) EXPECT_EQ(item.state, 1);
}

TEST(ReddotList, SectionComesOnlyFromRedbarIdentifies) {
  ReddotList list;
  // An empty section argument leaves out RedbarIdentifies, so the section stays unset.
  ASSERT_EQ(ParseText(List(Item("a"), ""), &list), ReddotListFailure::kNone);
  EXPECT_FALSE(list.section.has_value());
  // The same list is reused; RedbarIdentifies without appDefName sets an empty section, and
  // without Data there are no items.
  ASSERT_EQ(ParseText("<Redbar><RedbarIdentifies/></Redbar>", &list), ReddotListFailure::kNone);
  EXPECT_EQ(list.section, L"") << "an empty name empties the section";
  EXPECT_TRUE(list.items.empty());
  // A UTF-8 byte order mark is accepted, and the UTF-8 name becomes the matching wide character.
  ASSERT_EQ(ParseText("\xEF\xBB\xBF<Redbar><RedbarIdentifies appDefName=\"\xE5\x9B\xBE\"/></Redbar>",
                      &list),
            ReddotListFailure::kNone);
  EXPECT_EQ(list.section, L"\u56FE");
}

TEST(ReddotList, DamagedAndHostileListsAreRefusedWhole) {
  std::string items;
  // i runs up to the limit inclusive, giving one item beyond it; the related names below are one
  // beyond as well.
  for (size_t i = 0; i <= kMaxReddotListItems; ++i) items += "<Item/>";
  std::string related;
  for (size_t i = 0; i <= kMaxReddotListItems; ++i) related += "<Related/>";
  // Redbar, Data and Item are three levels of their own.
  const auto nest = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) open += "<d>", close += "</d>";
    return open + close;
  };
  const std::string huge = Packed(List(Item("a", std::string(kMaxReddotListBytes, ' '))));
  // The huge payload alone fills kMaxReddotListBytes, so with its markup it is over the size
  // limit; the nested case puts levels minus 2 inside Item, which with the three outer levels is
  // one beyond the nesting limit.
  const struct Case {
    const char* what;
    std::string bytes;
    ReddotListFailure failure;
  } cases[] = {
      {"empty", "", ReddotListFailure::kEmpty},
      {"over 4 MiB", huge, ReddotListFailure::kTooLarge},
      {"plain XML", List(Item("a")), ReddotListFailure::kNotPacked},
      {"cut packed file", Packed(List(Item("a"))).substr(0, 90), ReddotListFailure::kNotPacked},
      {"nested 65 deep", Packed(List(Item("a", nest(kMaxReddotListNesting - 2)))),
       ReddotListFailure::kTooDeep},
      {"not XML", Packed("<Redbar><Data>"), ReddotListFailure::kNotXml},
      {"no Redbar", Packed("<List><Data><Item/></Data></List>"), ReddotListFailure::kNoList},
      {"4097 items", Packed(List(items)), ReddotListFailure::kTooManyItems},
      {"4097 related", Packed(List(Item("a", related))), ReddotListFailure::kTooManyItems},
  };
  for (const Case& c : cases) {
    ReddotList list;
    list.section = L"kept";
    EXPECT_EQ(ParseReddotList(c.bytes.data(), c.bytes.size(), &list), c.failure) << c.what;
    // Every refusal leaves the earlier section untouched.
    EXPECT_EQ(list.section, L"kept") << c.what;
  }
  // The limits themselves still read.
  ReddotList list;
  // Removes one seven-character <Item/>, leaving exactly the item limit.
  items.resize(items.size() - 7);
  EXPECT_EQ(ParseText(List(items), &list), ReddotListFailure::kNone);
  EXPECT_EQ(list.items.size(), kMaxReddotListItems);
  // Levels minus 3 plus the three outer levels meets the nesting limit exactly.
  EXPECT_EQ(ParseText(List(Item("a", nest(kMaxReddotListNesting - 3))), &list),
            ReddotListFailure::kNone);
}

}  // namespace
}  // namespace LM
