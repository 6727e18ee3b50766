#pragma once
// Reference counting of toolkit objects. A new object starts with a count of
// one, owned by its creator; the Release that brings the count to zero calls
// OnFinalRelease, which deletes the object.

#include <atomic>
#include <utility>

namespace SOUI {

class IObjRef {
 public:
  virtual long AddRef() = 0;
  virtual long Release() = 0;
  virtual void OnFinalRelease() = 0;

 protected:
  virtual ~IObjRef() = default;
};

// Implements the count on top of an interface (or any base with a virtual
// destructor). The count is atomic: async events are released on other
// threads than the one that made them.
template <class T>
class TObjRefImpl : public T {
 public:
  TObjRefImpl() = default;
  TObjRefImpl(const TObjRefImpl&) = delete;
  TObjRefImpl& operator=(const TObjRefImpl&) = delete;

  long AddRef() override { return ++refCount_; }
  long Release() override {
    long left = --refCount_;
    if (left == 0) OnFinalRelease();
    return left;
  }
  void OnFinalRelease() override { delete this; }
  long GetRefCount() const { return refCount_; }

 protected:
  ~TObjRefImpl() override = default;

 private:
  std::atomic<long> refCount_{1};
};

// The same with the final release going to the concrete class T2, for
// objects that implement an interface and delete themselves as T2.
template <class T, class T2>
class TObjRefImpl2 : public TObjRefImpl<T> {
 public:
  void OnFinalRelease() override { delete static_cast<T2*>(this); }
};

// Holds one reference; adopting a fresh object does not add one.
template <class T>
class SAutoRefPtr {
 public:
  SAutoRefPtr() = default;
  SAutoRefPtr(T* object, bool addRef = true) : p_(object) {  // NOLINT: implicit by design
    if (p_ && addRef) p_->AddRef();
  }
  SAutoRefPtr(const SAutoRefPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  SAutoRefPtr(SAutoRefPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~SAutoRefPtr() {
    if (p_) p_->Release();
  }
  SAutoRefPtr& operator=(const SAutoRefPtr& other) {
    if (this != &other) Reset(other.p_);
    return *this;
  }
  SAutoRefPtr& operator=(SAutoRefPtr&& other) noexcept {
    if (this != &other) {
      if (p_) p_->Release();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  void Reset(T* object = nullptr, bool addRef = true) {
    if (object && addRef) object->AddRef();
    T* old = p_;
    p_ = object;
    if (old) old->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }  // NOLINT: reads like the raw pointer it stands for

 private:
  T* p_ = nullptr;
};

}  // namespace SOUI
