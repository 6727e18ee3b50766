#include "viewer/view/open_with_menu.h"

#include <memory>
#include <utility>

#include "platform/soui/s_menu.h"

namespace LM {

COpenWithMenu::COpenWithMenu(Collector collector) : collector_(std::move(collector)) {
  if (!collector_) collector_ = &OpenWith::CollectPrograms;
}

bool COpenWithMenu::Update(SOUI::SMenu* menu, const std::wstring& path,
                           const std::wstring& extension) {
  if (!programs_.empty() && extension == extension_) return false;
  // The map goes first: it never names an entry that is gone.
  ids_.clear();
  programs_.clear();
  collector_(path, extension, programs_);
  extension_ = extension;
  SOUI::SMenu* sub = menu ? menu->ItemSubMenu(kOpenWithItem) : nullptr;
  if (!sub) return true;
  sub->RemoveAllItems();
  int next = kFirstId;
  for (const auto& entry : programs_) {
    if (!entry || !entry->valid) continue;
    if (!sub->AppendPlainItem(static_cast<UINT>(next), entry->name)) continue;
    ids_[next] = entry.get();
    ++next;
  }
  return true;
}

const OpenWith::ProgramEntry* COpenWithMenu::EntryOf(int id) const {
  const auto found = ids_.find(id);
  return found == ids_.end() ? nullptr : found->second;
}

const OpenWith::ProgramEntry* COpenWithMenu::ChooserEntry() const {
  return programs_.empty() ? nullptr : programs_.back().get();
}

void COpenWithMenu::SetTexts(SOUI::SMenu* menu) {
  if (programs_.empty() || !programs_.back()) return;
  OpenWith::ProgramEntry& chooser = *programs_.back();
  const std::wstring text = OpenWith::ChooserName();
  if (text.empty() || text == chooser.name) return;
  chooser.name = text;
  SOUI::SMenu* sub = menu ? menu->ItemSubMenu(kOpenWithItem) : nullptr;
  if (!sub) return;
  // A plain item keeps its text as given: the chooser, always the last
  // item, is made again under its id.
  for (const auto& [id, entry] : ids_) {
    if (entry != &chooser) continue;
    sub->DeleteMenu(static_cast<UINT>(id), MF_BYCOMMAND);
    sub->AppendPlainItem(static_cast<UINT>(id), text);
  }
}

bool COpenWithMenu::Run(const OpenWith::ProgramEntry& entry, const std::wstring& picture,
                        HWND owner, win::shell::LaunchResult* launch) const {
  const OpenWith::ProgramEntry* chooser = ChooserEntry();
  if (!chooser || picture.empty()) return false;
  // OpenWith picks by name; a list holding only this entry and the chooser
  // makes sure that the chosen item, not a namesake, runs. The list was
  // built for an earlier picture of the extension: the last entry carries
  // the one on screen now.
  OpenWith::ProgramList one;
  if (&entry != chooser) one.push_back(std::make_unique<OpenWith::ProgramEntry>(entry));
  auto last = std::make_unique<OpenWith::ProgramEntry>(*chooser);
  last->command = picture;
  one.push_back(std::move(last));
  return OpenWith::ShowOpenAsDialog(entry.name, one, owner, launch);
}

}  // namespace LM
