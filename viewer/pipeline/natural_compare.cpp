#include "viewer/pipeline/natural_compare.h"

#include <QChar>

namespace LM {

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t FoldCase(wchar_t c) {
  if (c < 0x80) return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
  // Qt's Unicode tables rather than towlower: the order must not depend on
  // the process locale.
  return static_cast<wchar_t>(QChar::toLower(static_cast<char32_t>(c)));
}

// Compares the digit runs starting at i and j by value, without converting
// them: a run of any length (a 30-digit camera counter) compares correctly.
// Advances both positions past their runs.
int CompareNumbers(std::wstring_view a, std::size_t& i, std::wstring_view b, std::size_t& j) {
  while (i < a.size() && a[i] == L'0') ++i;
  while (j < b.size() && b[j] == L'0') ++j;
  const std::size_t startA = i;
  const std::size_t startB = j;
  while (i < a.size() && IsDigit(a[i])) ++i;
  while (j < b.size() && IsDigit(b[j])) ++j;
  const std::size_t lengthA = i - startA;
  const std::size_t lengthB = j - startB;
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  for (std::size_t k = 0; k < lengthA; ++k) {
    if (a[startA + k] != b[startB + k]) return a[startA + k] < b[startB + k] ? -1 : 1;
  }
  return 0;
}

}  // namespace

int NaturalCompare(std::wstring_view a, std::wstring_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const int numbers = CompareNumbers(a, i, b, j);
      if (numbers != 0) return numbers;
      continue;
    }
    const wchar_t ca = FoldCase(a[i]);
    const wchar_t cb = FoldCase(b[j]);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool NaturalLess(std::wstring_view a, std::wstring_view b) {
  const int natural = NaturalCompare(a, b);
  if (natural != 0) return natural < 0;
  return a < b;
}

}  // namespace LM
