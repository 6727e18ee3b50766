/*
 * Keeps a stack of reference-counted skin pools and resolves skin names against it from the top
 * down. The first manager constructed registers itself as the process-wide instance, and it clears
 * that slot when it is destroyed.
 */
#include "platform/soui/s_skin_pool_mgr.h"

#include <algorithm>

namespace SOUI {
namespace {
SSkinPoolMgr* g_skinPoolMgr = nullptr;
}

SSkinPoolMgr::SSkinPoolMgr() {
  // A second manager does not replace the first; getSingletonPtr keeps returning the first until
  // it is destroyed.
  if (!g_skinPoolMgr) g_skinPoolMgr = this;
}

SSkinPoolMgr::~SSkinPoolMgr() {
  if (g_skinPoolMgr == this) g_skinPoolMgr = nullptr;
}

SSkinPoolMgr* SSkinPoolMgr::getSingletonPtr() { return g_skinPoolMgr; }

void SSkinPoolMgr::PushSkinPool(SSkinPool* pool) {
  if (pool) pools_.emplace_back(pool);
}

bool SSkinPoolMgr::PopSkinPool(SSkinPool* pool) {
  if (pools_.empty()) return false;
  if (!pool) {
    pools_.pop_back();
    return true;
  }
  auto found = std::find_if(pools_.begin(), pools_.end(),
                            [pool](const SAutoRefPtr<SSkinPool>& p) { return p.get() == pool; });
  if (found == pools_.end()) return false;
  pools_.erase(found);
  return true;
}

SSkinObjBase* SSkinPoolMgr::GetSkin(const std::wstring& name, int scale) const {
  // Walks from the newest pool to the oldest, so the first pool that yields a skin wins; the
  // result is null when no pool does.
  for (auto it = pools_.rbegin(); it != pools_.rend(); ++it) {
    if (SSkinObjBase* skin = (*it)->GetSkin(name, scale)) return skin;
  }
  return nullptr;
}

}  // namespace SOUI
