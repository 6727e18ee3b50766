/*
 * Builds a QFont from a comma-separated key:value description. It starts from a copy of `base` and
 * overrides only the keys that appear and parse. Items without a colon and unknown keys are
 * skipped, and keys match without regard to ASCII case.
 */
#include "platform/soui/font_description.h"

#include "platform/soui/attr_values.h"
#include "platform/soui/s_layout_size.h"
#include "platform/soui/toolkit_text.h"

namespace SOUI {

QFont FontFromDescription(const std::wstring& description, const QFont& base, int scale) {
  QFont font = base;
  for (const std::wstring& item : SplitTrimmed(description, L',')) {
    size_t colon = item.find(L':');
    if (colon == std::wstring::npos) continue;
    std::wstring key = ToLowerAscii(TrimBlanks(item.substr(0, colon)));
    std::wstring value = TrimBlanks(item.substr(colon + 1));
    if (key == L"face") {
      if (!value.empty()) font.setFamily(ToQString(value));
    } else if (key == L"size") {
      SLayoutSize size;
      if (SLayoutSize::Parse(value, &size)) {
        // The size is scaled as a percentage, then made whole pixels at 100 %: size 14 at scale
        // 150 gives 21.0 before conversion. A result of zero or less leaves the base font's size.
        int pixels = SLayoutSize(size.value() * static_cast<float>(scale) / 100.0f,
                                 SLayoutSize::Unit::Px)
                         .ToPixels(100);
        if (pixels > 0) font.setPixelSize(pixels);
      }
    } else if (key == L"bold") {
      font.setBold(BoolFromString(value));
    } else if (key == L"italic") {
      font.setItalic(BoolFromString(value));
    } else if (key == L"underline") {
      font.setUnderline(BoolFromString(value));
    } else if (key == L"strike") {
      font.setStrikeOut(BoolFromString(value));
    }
  }
  return font;
}

}  // namespace SOUI
