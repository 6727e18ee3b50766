/*
 * Keeps the adapter's observers and forwards each of the three notices to every observer
 * registered when the notice starts. Each observer holds one reference, taken at registration and
 * dropped at unregistration or destruction.
 */
#include "platform/soui/lv_adapter_base.h"

#include <algorithm>

namespace SOUI {

SLvAdapterBase::~SLvAdapterBase() {
  // Drops the reference that registerDataSetObserver gave each observer still registered.
  for (ILvDataSetObserver* observer : observers_) observer->Release();
}

void SLvAdapterBase::registerDataSetObserver(ILvDataSetObserver* observer) {
  // Null and already registered observers are ignored, so each observer is referenced once and
  // told once per notice.
  if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
    return;
  observer->AddRef();
  observers_.push_back(observer);
}

void SLvAdapterBase::unregisterDataSetObserver(ILvDataSetObserver* observer) {
  auto found = std::find(observers_.begin(), observers_.end(), observer);
  if (found == observers_.end()) return;
  observers_.erase(found);
  observer->Release();
}

int SLvAdapterBase::getItemViewType(int, DWORD) { return 0; }

void SLvAdapterBase::InitByTemplate(pugi::xml_node) {}

void SLvAdapterBase::notifyDataSetChanged() {
  const std::vector<ILvDataSetObserver*> told = observers_;
  for (ILvDataSetObserver* observer : told) observer->onChanged();
}

void SLvAdapterBase::notifyDataSetInvalidated() {
  const std::vector<ILvDataSetObserver*> told = observers_;
  for (ILvDataSetObserver* observer : told) observer->onInvalidated();
}

void SLvAdapterBase::notifyItemDataChanged(int position) {
  const std::vector<ILvDataSetObserver*> told = observers_;
  for (ILvDataSetObserver* observer : told) observer->OnItemChanged(position);
}

}  // namespace SOUI
