#pragma once
// The stack of skin pools that names are looked up in: the most recently
// pushed pool first, so a later package overrides an earlier one.

#include <string>
#include <vector>

#include "platform/soui/obj_ref.h"
#include "platform/soui/s_skin_pool.h"

namespace SOUI {

class SSkinPoolMgr {
 public:
  SSkinPoolMgr();
  ~SSkinPoolMgr();
  SSkinPoolMgr(const SSkinPoolMgr&) = delete;
  SSkinPoolMgr& operator=(const SSkinPoolMgr&) = delete;

  // The manager of the running application, or null.
  static SSkinPoolMgr* getSingletonPtr();

  // Takes a reference to the pool.
  void PushSkinPool(SSkinPool* pool);
  // Removes the pool (the top one when null) and drops its reference.
  bool PopSkinPool(SSkinPool* pool = nullptr);
  SSkinObjBase* GetSkin(const std::wstring& name, int scale) const;
  size_t GetPoolCount() const { return pools_.size(); }

 private:
  std::vector<SAutoRefPtr<SSkinPool>> pools_;
};

}  // namespace SOUI
