#include "common/critical_section.h"

#include <new>

namespace LM {

// The section lives apart from the object, as the system's wrapper allocates
// it; a failed allocation leaves the wrapper inert instead of throwing.
CCriticalSection::CCriticalSection() : section_(new (std::nothrow) std::recursive_mutex) {}

CCriticalSection::~CCriticalSection() = default;

void CCriticalSection::Enter() {
  if (section_) section_->lock();
}

void CCriticalSection::Leave() {
  if (section_) section_->unlock();
}

bool CCriticalSection::TryEnter() { return section_ && section_->try_lock(); }

}  // namespace LM
