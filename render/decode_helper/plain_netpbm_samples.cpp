#include "render/decode_helper/plain_netpbm_samples.h"

#include <string>

namespace LM {

namespace {

bool IsBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Decimal numbers among blanks and comments (from '#' to the line's end).
class PlainNumbers {
 public:
  PlainNumbers(const std::vector<std::uint8_t>& bytes, std::size_t at) : bytes_(bytes), at_(at) {}

  // The next number, at most `most` (larger ones are held there); false at
  // the end or on a character that is none of these.
  bool Next(std::uint32_t most, std::uint32_t* value) {
    const std::size_t size = bytes_.size();
    for (;;) {
      while (at_ < size && IsBlank(bytes_[at_])) ++at_;
      if (at_ < size && bytes_[at_] == '#') {
        while (at_ < size && bytes_[at_] != '\n' && bytes_[at_] != '\r') ++at_;
        continue;
      }
      break;
    }
    if (at_ >= size || bytes_[at_] < '0' || bytes_[at_] > '9') return false;
    std::uint64_t number = 0;
    while (at_ < size && bytes_[at_] >= '0' && bytes_[at_] <= '9') {
      if (number <= most) number = number * 10 + (bytes_[at_] - '0');
      ++at_;
    }
    *value = static_cast<std::uint32_t>(number > most ? most : number);
    return true;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_;
};

bool IsPlainGreyOrColour(const std::uint8_t* bytes, std::size_t size) {
  return size >= 2 && bytes[0] == 'P' && (bytes[1] == '2' || bytes[1] == '3');
}

}  // namespace

bool NetpbmHasPlainSamples(HeaderBytes& in) {
  base::ByteReader head = in.At(0, 2);
  return head.size() == 2 && IsPlainGreyOrColour(head.current(), 2);
}

bool BinaryPlainSamples(std::vector<std::uint8_t>& input, FREE_IMAGE_FORMAT* fif) {
  if (!IsPlainGreyOrColour(input.data(), input.size())) return true;
  const bool colour = input[1] == '3';
  PlainNumbers numbers(input, 2);
  std::uint32_t width = 0, height = 0, maximum = 0;
  // Sides past 2^31 - 1 are held there, and then found short of samples.
  constexpr std::uint32_t kMostSide = 0x7FFFFFFF;
  if (!numbers.Next(kMostSide, &width) || !numbers.Next(kMostSide, &height) || !numbers.Next(65535, &maximum) ||
      width == 0 || height == 0 || maximum == 0) {
    return false;
  }
  const std::uint64_t samples = std::uint64_t{width} * height * (colour ? 3 : 1);
  const unsigned sampleBytes = maximum > 255 ? 2 : 1;
  // Every sample takes two bytes of the text at least (a digit and a
  // blank, but for the last): a count past that is a file cut short, and
  // the binary copy is never larger than the text.
  if (samples > input.size() / 2 + 1) return false;
  const std::string header = std::string(colour ? "P6\n" : "P5\n") + std::to_string(width) + " " +
                             std::to_string(height) + "\n" + std::to_string(maximum) + "\n";
  std::vector<std::uint8_t> binary;
  binary.reserve(header.size() + static_cast<std::size_t>(samples) * sampleBytes);
  binary.assign(header.begin(), header.end());
  for (std::uint64_t i = 0; i < samples; ++i) {
    std::uint32_t sample = 0;
    if (!numbers.Next(maximum, &sample)) return false;
    if (sampleBytes == 2) binary.push_back(static_cast<std::uint8_t>(sample >> 8));
    binary.push_back(static_cast<std::uint8_t>(sample));
  }
  input = std::move(binary);
  *fif = colour ? FIF_PPMRAW : FIF_PGMRAW;
  return true;
}

}  // namespace LM
