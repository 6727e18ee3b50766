#pragma once
// Base classes of the render library's counted objects.

namespace LM {

class LMNonCopyable {
 public:
  LMNonCopyable(const LMNonCopyable&) = delete;
  LMNonCopyable& operator=(const LMNonCopyable&) = delete;

 protected:
  LMNonCopyable() = default;
  ~LMNonCopyable() = default;
};

class LMRefCounted : public LMNonCopyable {
 public:
  virtual ~LMRefCounted() = default;

  // Deletes a counted object through its virtual destructor; null is allowed.
  static void Delete(LMRefCounted* object) { delete object; }
};

}  // namespace LM
