#include "platform/peek/icon_choice.h"

#include <algorithm>

namespace LM {

namespace {

struct IconCandidate {
  long long side = 0;  // the longer side
  int bits = 0;
};

IconCandidate CandidateOf(const IconEntry& entry) {
  // A PNG entry carries colour and alpha at its best.
  return {std::max<long long>(entry.width, entry.height), entry.form == IconEntryForm::kPng ? 32 : entry.bitCount};
}

// Whether `candidate` makes a better preview of `side` pixels than `best`.
bool BetterIcon(const IconCandidate& candidate, const IconCandidate& best, int side) {
  const bool candidateCovers = candidate.side >= side, bestCovers = best.side >= side;
  if (candidateCovers != bestCovers) return candidateCovers;
  if (candidate.side != best.side)
    return candidateCovers ? candidate.side < best.side : candidate.side > best.side;
  return candidate.bits > best.bits;
}

}  // namespace

std::size_t NearestIconImage(const IconDirectory& directory, int side) {
  std::size_t chosen = 0;
  IconCandidate best;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const IconCandidate candidate = CandidateOf(directory.entries[i]);
    if (i == 0 || BetterIcon(candidate, best, side)) {
      best = candidate;
      chosen = i;
    }
  }
  return chosen;
}

}  // namespace LM
