#pragma once
// Fonts as layouts describe them: "face:宋体,size:14,bold:1,italic:1,
// underline:1,strike:1". Size is in pixels at 100 % scale; keys not given
// keep the values of the base font. Unknown keys are ignored.

#include <string>

#include <QFont>

namespace SOUI {

QFont FontFromDescription(const std::wstring& description, const QFont& base, int scale);

}  // namespace SOUI
