#pragma once
// Holds the render library's factory for the length of one use, so the
// library is never unloaded under the call.

#include "viewer/pipeline/render_factory_source.h"

namespace LM {

class CRenderFactoryLease {
 public:
  explicit CRenderFactoryLease(IRenderFactorySource* source)
      : source_(source), factory_(source ? source->AcquireFactory() : nullptr) {}
  ~CRenderFactoryLease() {
    if (factory_) source_->ReleaseFactory();
  }
  CRenderFactoryLease(const CRenderFactoryLease&) = delete;
  CRenderFactoryLease& operator=(const CRenderFactoryLease&) = delete;

  ILumoblit* operator->() const { return factory_; }
  explicit operator bool() const { return factory_ != nullptr; }

 private:
  IRenderFactorySource* source_;
  ILumoblit* factory_;
};

}  // namespace LM
