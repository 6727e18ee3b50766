#pragma once
// A value, or the reason there is none: what the decoding steps of the render
// library hand back, so a caller (and the log) can tell a refused file from a
// damaged one.

#include <optional>
#include <utility>

#include "render/shared/image_failure.h"

namespace LM {

template <class T>
class PictureResult {
 public:
  PictureResult(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  PictureResult(ImageFailure failure)                   // NOLINT: implicit by design
      : failure_(failure == ImageFailure::kNone ? ImageFailure::kDamaged : failure) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // kNone when there is a value.
  ImageFailure failure() const { return failure_; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  std::optional<T> TakeOptional() && { return std::move(value_); }

 private:
  std::optional<T> value_;
  ImageFailure failure_ = ImageFailure::kNone;
};

// Of the reasons two decoders gave for one file, the one that tells the user
// more: a refused file over a budget, a decode short of memory or time, or
// a kind of file no decoder here reads, over damage over an unknown format.
inline ImageFailure MoreTelling(ImageFailure a, ImageFailure b) {
  auto rank = [](ImageFailure f) {
    switch (f) {
      case ImageFailure::kNone: return 0;
      case ImageFailure::kNotAPicture: return 1;
      case ImageFailure::kOverPixelBudget: return 3;
      case ImageFailure::kOverFileBudget: return 3;
      case ImageFailure::kOutOfMemory: return 3;
      case ImageFailure::kTookTooLong: return 3;
      case ImageFailure::kUnsupportedKind: return 3;
      case ImageFailure::kMachineBusy: return 3;
      case ImageFailure::kUnreadable: return 4;
      case ImageFailure::kNotRegularFile: return 5;
      default: return 2;
    }
  };
  return rank(b) > rank(a) ? b : a;
}

}  // namespace LM
