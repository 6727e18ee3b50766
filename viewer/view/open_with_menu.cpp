#include "viewer/view/open_with_menu.h"

#include <memory>
#include <utility>

#include "platform/base/logging.h"
#include "platform/soui/s_menu.h"

namespace LM {

COpenWithMenu::COpenWithMenu(Collector collector) : collector_(std::move(collector)) {
  if (!collector_) collector_ = &OpenWith::CollectPrograms;
}

namespace {

// The same programs in the same order. The chooser's command is the picture
// it was collected for, which Run replaces anyway.
bool SamePrograms(const OpenWith::ProgramList& a, const OpenWith::ProgramList& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a[i] || !b[i]) {
      if (a[i] || b[i]) return false;
      continue;
    }
    const bool chooser = i + 1 == a.size();
    if (a[i]->name != b[i]->name || a[i]->valid != b[i]->valid ||
        (!chooser && a[i]->command != b[i]->command))
      return false;
  }
  return true;
}

}  // namespace

bool COpenWithMenu::Update(SOUI::SMenu* menu, const std::wstring& path,
                           const std::wstring& extension) {
  if (!programs_.empty() && extension == extension_) return false;
  OpenWith::ProgramList programs;
  collector_(path, extension, programs);
  Take(menu, std::move(programs), extension);
  return true;
}

bool COpenWithMenu::Refresh(SOUI::SMenu* menu, const std::wstring& path,
                            const std::wstring& extension) {
  OpenWith::ProgramList programs;
  collector_(path, extension, programs);
  if (extension == extension_ && SamePrograms(programs, programs_)) return false;
  Take(menu, std::move(programs), extension);
  return true;
}

void COpenWithMenu::Take(SOUI::SMenu* menu, OpenWith::ProgramList programs,
                         const std::wstring& extension) {
  // The map goes first: it never names an entry that is gone.
  ids_.clear();
  programs_ = std::move(programs);
  extension_ = extension;
  std::wstring names;
  for (const auto& entry : programs_) {
    if (!entry || !entry->valid) continue;
    names += (names.empty() ? L"" : L" | ") + entry->name;
  }
  LOG(INFO) << "Open with for \"" << extension << "\" lists: " << names;
  SOUI::SMenu* sub = menu ? menu->ItemSubMenu(kOpenWithItem) : nullptr;
  if (!sub) return;
  sub->RemoveAllItems();
  int next = kFirstId;
  for (const auto& entry : programs_) {
    if (!entry || !entry->valid) continue;
    if (!sub->AppendPlainItem(static_cast<UINT>(next), entry->name)) continue;
    ids_[next] = entry.get();
    ++next;
  }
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
