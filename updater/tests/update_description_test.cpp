/*
 * Checks the two parsers the updater reads remote answers with. The first is
 * ParseUpdateDescription, called through the small Parse helper that pairs its boolean with the
 * filled record. The second is CVersion's parsing, display and comparison. Table-driven cases each
 * run under SCOPED_TRACE, so a failure names its case.
 */
#include "updater/update_description.h"

#include <string>

#include <gtest/gtest.h>

#include "updater/version.h"

namespace {

// Result of one lenient parse; record starts empty for each call, so an expected empty field means
// the text set nothing.
struct Parsed {
  bool ok;
  UpdateDescription record;
};

Parsed Parse(const std::string& text) {
  Parsed parsed;
  parsed.ok = ParseUpdateDescription(text.data(), text.size(), parsed.record);
  return parsed;
}

TEST(UpdateDescription, ReadsTheFields) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* ver;
    const char* appurl;
    const char* hash;
  } cases[] = {
      {"plain", "<update><ver>1.0.1.2004</ver><appurl>https://h/i.exe</appurl><hash>ab</hash></update>",
       true, "1.0.1.2004", "https://h/i.exe", "ab"},
      {"capital root is no root", "<Update><ver>2.0.0.0</ver></Update>", false, "", "", ""},
      {"mixed-case children", "<update><VER>3.1</VER><AppUrl>u</AppUrl><HaSh>h</HaSh></update>",
       true, "3.1", "u", "h"},
      {"not xml: empty record, still true", "this is not xml <<<", true, "", "", ""},
      {"CR LF and CR read as LF", "<update>\r\n<ver>\r\n1.5</ver>\r<hash>a\r\rb</hash></update>", true,
       "1.5", "", "a b"},
      {"the last element wins", "<update><ver>1.0</ver><ver>2.0</ver></update>", true, "2.0", "",
       ""},
      {"an empty element leaves the field", "<update><ver>1.5</ver><ver/><hash></hash></update>",
       true, "1.5", "", ""},
      {"other elements and attributes ignored",
       "<?xml version=\"1.0\"?><!-- c --><update a=\"1\"><x>9</x><ver>4.0</ver></update>", true,
       "4.0", "", ""},
  };
  // Among the cases: the root name must be exactly "update", while child names match in any letter
  // case. A text the parser cannot read still yields true with nothing set. In "a\r\rb" both CRs
  // become LFs, which come back as the single space of "a b". A repeated element overwrites, and
  // an empty one keeps the earlier value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = Parse(c.text);
    EXPECT_EQ(parsed.ok, c.ok);
    EXPECT_EQ(parsed.record.ver, c.ver);
    EXPECT_EQ(parsed.record.appurl, c.appurl);
    EXPECT_EQ(parsed.record.hash, c.hash);
  }
  UpdateDescription record;
  // A null buffer is the one input here refused before any reading.
  EXPECT_FALSE(ParseUpdateDescription(nullptr, 0, record));
}

TEST(UpdateDescription, NestingBeyondTheLimitIsRefused) {
  // Builds a description whose root counts as level one, followed by depth-1 nested <a> elements,
  // so nested(64) reaches exactly 64 levels.
  auto nested = [](int depth) {
    std::string text = "<update><ver>9.0</ver>";
    for (int i = 1; i < depth; ++i) text += "<a>";
    for (int i = 1; i < depth; ++i) text += "</a>";
    return text + "</update>";
  };
  // 64 levels pass and 65 are refused; the refusal comes before any field is read, so even the ver
  // that precedes the deep part stays empty.
  EXPECT_TRUE(Parse(nested(64)).ok);
  const Parsed deep = Parse(nested(65));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.record.ver, "");
}

TEST(UpdateDescription, LinuxMarksNeedBoth) {
  // The element name LinuxUrl fills the linuxurl field despite its capitals; an installer counts
  // only when both address and hash are present.
  Parsed both = Parse("<update><ver>2</ver><LinuxUrl>https://h/a.run</LinuxUrl>"
                      "<linuxhash>00ff</linuxhash></update>");
  EXPECT_EQ(both.record.linuxurl, "https://h/a.run");
  EXPECT_EQ(both.record.linuxhash, "00ff");
  EXPECT_TRUE(both.record.HasLinuxInstaller());
  EXPECT_FALSE(Parse("<update><linuxurl>u</linuxurl></update>").record.HasLinuxInstaller());
}

TEST(Version, ParsesAndCompares) {
  struct Case {
    const wchar_t* text;
    bool valid;
    const wchar_t* shown;
  } cases[] = {
      {L"1.0.1.2004", true, L"1.0.1.2004"},
      {L"2", true, L"2.0.0.0"},
      {L"2.1", true, L"2.1.0.0"},
      {L"1,2,3,4", true, L"1.2.3.4"},
      {L"65535.0.0.65535", true, L"65535.0.0.65535"},
      {L"UNVERSION", false, L"0.0.0.0"},
      {L"", false, L"0.0.0.0"},
      {L"1.65536", false, L"0.0.0.0"},
      {L"1.-1", false, L"0.0.0.0"},
      {L"1.2.3.4x", false, L"0.0.0.0"},
      {L"2.x", false, L"0.0.0.0"},
      {L"2.", false, L"0.0.0.0"},
      {L"２.0", false, L"0.0.0.0"},  // full-width digits are no digits
      {L"1.2.3.4.5", false, L"0.0.0.0"},
      {L"1..2", false, L"0.0.0.0"},
      {L"1.2,3", false, L"0.0.0.0"},
      {L"../x", false, L"0.0.0.0"},
      {L"000001.0", false, L"0.0.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    CVersion version;
    EXPECT_EQ(version.Parse(c.text), c.valid);
    EXPECT_EQ(version.IsValid(), c.valid);
    EXPECT_EQ(version.ToString(), c.shown);
  }

  struct Pair {
    const wchar_t* remote;
    const wchar_t* local;
    bool newer;
  } pairs[] = {
      {L"1.0.1.2004", L"1.0.1.2003", true}, {L"1.0.2.0", L"1.0.1.9999", true},
      {L"2", L"1.9.9.9", true},             {L"1.0.1.2003", L"1.0.1.2003", false},
      {L"1.0.1.2002", L"1.0.1.2003", false}, {L"1,0,1,2004", L"1.0.1.2003", true},
      {L"garbage", L"0.0.0.0", false},      {L"1.65536", L"1.0", false},
      {L"0.0.0.1", L"UNVERSION", true},  // an unreadable local version: anything is newer
  };
  // An unreadable remote is never newer, while an unreadable local version loses to any readable
  // remote.
  for (const Pair& p : pairs) {
    EXPECT_EQ(CVersion(p.remote).IsNewer(CVersion(p.local)), p.newer)
        << std::string(p.remote, p.remote + wcslen(p.remote));
  }
  EXPECT_EQ(CVersion().ToString(), L"1.0.0.0");
  EXPECT_EQ(CVersion(L"3.4.5.6").ToThreeParts(), L"3.4.5");
  EXPECT_EQ(CVersion(L"3.4.5.6").ToTwoParts(), L"3.4");
}

}  // namespace
