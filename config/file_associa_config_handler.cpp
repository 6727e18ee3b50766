#include "config/file_associa_config_handler.h"

#include <cwctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QCoreApplication>
#include <QMetaObject>

#include "formats/file_assoc.h"
#include "common/native_path.h"
#include "common/string_conversion.h"
#include "common/user_config.h"
#include "config/extension_settings.h"
#include "config/page_controls.h"
#include "config/thumbnailer_entry.h"
#include "platform/base/logging.h"
#include "platform/soui/event_args.h"
#include "platform/soui/s_window.h"

using namespace LM;

namespace {

std::wstring OwnProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return FromNativePath(exe.parent_path().string());
}

// The box's caption is what gets registered: lower case with a dot.
std::wstring ExtensionOf(SOUI::SWindow* box) {
  const std::wstring caption = box->GetWindowText();
  if (caption.empty()) return {};
  std::wstring extension = L".";
  for (wchar_t c : caption) extension += static_cast<wchar_t>(std::towlower(c));
  return extension;
}

}  // namespace

// The boxes a registration job was started for, by extension; `owner` is
// cleared when the page goes, so a late report changes nothing.
struct CFileAssociaConfigHandler::Pending {
  CFileAssociaConfigHandler* owner = nullptr;
  std::map<std::wstring, std::wstring> names;  // extension -> box name
};

CFileAssociaConfigHandler::CFileAssociaConfigHandler() : program_folder_(OwnProgramFolder()) {}

CFileAssociaConfigHandler::~CFileAssociaConfigHandler() {
  if (pending_) pending_->owner = nullptr;
  // Joins the worker: a registration under way still ends, and is logged.
  assoc_.reset();
}

void CFileAssociaConfigHandler::WhenRegistered(std::function<void()> done) {
  if (!done) return;
  if (!pending_) {
    done();
    return;
  }
  waiting_.push_back(std::move(done));
}

bool CFileAssociaConfigHandler::_HandleEvent(SOUI::EventArgs* event) {
  if (!event || event->GetID() != SOUI::EVT_CMD) return false;
  if (event->nameFrom == L"btn_select") {
    SelectAll();
    return true;
  }
  if (event->nameFrom == L"btn_unselect") {
    SelectNone();
    return true;
  }
  return false;
}

void CFileAssociaConfigHandler::InitPage(SOUI::SWindow* root) {
  root_ = root;
  boxes_.clear();
  for (const ExtensionSetting& row : ExtensionSettings()) {
    if (SOUI::SWindow* box = FindControl(root, row.name.c_str())) boxes_[row.name] = box;
  }
  struct Control {
    SOUI::SWindow** field;
    const wchar_t* name;
    const wchar_t* key;
  } const controls[] = {
      {&txt_pic_fileass_title_, L"txt_pic_fileass_title", L"IDS_MAINCONFIG_FILEASSOCIATION_PICTITLE"},
      {&chk_tipfileass_, L"chk_tipfileass", L"IDS_MAINCONFIG_FILEASSOCIATION_TIPSFILEASS"},
      {&btn_select_, L"btn_select", L"IDS_MAINCONFIG_FILEASSOCIATION_SELECT"},
      {&btn_unselect_, L"btn_unselect", L"IDS_MAINCONFIG_FILEASSOCIATION_UNSELECT"},
      {&txt_openimagefastview_, L"txt_openimagefastview",
       L"IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEW"},
      {&check_openimagefastview_, L"check_openimagefastview",
       L"IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEWCHECK"},
      {&txt_openimagefastview_tips_, L"txt_openimagefastview_tips",
       L"IDS_MAINCONFIG_FILEASSOCIATION_OPENFASTIMAGEVIEWTIPS"},
  };
  for (const Control& control : controls) {
    *control.field = FindControl(root, control.name);
    SetCaption(*control.field, control.key);
  }
  LoadSettings();
  // What the desktop was given so far. A later reload (a restore, the
  // viewer's notice) changes the boxes, not this: a restore followed by OK
  // still gives the unticked types back.
  ticked_.clear();
  for (const auto& [name, box] : boxes_)
    if (box->IsChecked()) ticked_.insert(name);
}

void CFileAssociaConfigHandler::LoadSettings() {
  for (const auto& [name, box] : boxes_) {
    const int id = SettingOfExtension(name);
    if (id >= 0) box->SetCheck(PageConfig().GetValue(id) != 0);
  }
  LoadCheck(chk_tipfileass_, kIsTipfileass);
  LoadCheck(check_openimagefastview_, kIsEnableViewPlugins);
}

void CFileAssociaConfigHandler::SelectAll() {
  for (const auto& [name, box] : boxes_) box->SetCheck(TRUE);
}

void CFileAssociaConfigHandler::SelectNone() {
  for (const auto& [name, box] : boxes_) box->SetCheck(FALSE);
}

void CFileAssociaConfigHandler::SaveSettings() {
  StoreExtensions();
  SaveCheck(chk_tipfileass_, kIsTipfileass);
  StorePreview();
}

void CFileAssociaConfigHandler::StoreExtensions() {
  CUserConfig& config = PageConfig();
  std::set<std::wstring> ticked;
  auto job = std::make_shared<Pending>();
  for (const auto& [name, box] : boxes_) {
    const int id = SettingOfExtension(name);
    const bool was_ticked = ticked_.count(name) != 0;
    const std::wstring extension = ExtensionOf(box);
    if (!box->IsChecked()) {
      if (id >= 0) config.SetValue(id, 0);
      if (was_ticked && !extension.empty() && !FileAssoc::ClearClassKeys(extension))
        LOG(WARNING) << "Could not take the viewer out of the defaults of " << UnicodeToUTF8(extension);
      continue;
    }
    // Stored as ticked now; a refusal from the job takes it back.
    if (!was_ticked && !extension.empty()) job->names[extension] = name;
    if (id >= 0) config.SetValue(id, 1);
    ticked.insert(name);
  }
  ticked_ = std::move(ticked);
  if (job->names.empty()) return;
  if (pending_) {
    // Stored again while the last job runs: these wait for the next store.
    for (const auto& [extension, name] : job->names) ticked_.erase(name);
    return;
  }
  if (!assoc_) assoc_ = std::make_unique<FileAssoc>(program_folder_, FileAssoc::CurrentTexts());
  std::vector<std::wstring> extensions;
  for (const auto& [extension, name] : job->names) extensions.push_back(extension);
  job->owner = this;
  pending_ = job;
  std::weak_ptr<Pending> weak = job;
  const bool started = assoc_->RegisterExtensionsAsync(
      std::move(extensions), [weak](std::vector<std::wstring> refused) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, refused = std::move(refused)] {
              const std::shared_ptr<Pending> job = weak.lock();
              if (job && job->owner) job->owner->FinishRegistration(refused);
            },
            Qt::QueuedConnection);
      });
  if (!started) {
    std::vector<std::wstring> all;
    for (const auto& [extension, name] : job->names) all.push_back(extension);
    FinishRegistration(all);
  }
}

void CFileAssociaConfigHandler::FinishRegistration(const std::vector<std::wstring>& refused) {
  const std::shared_ptr<Pending> job = std::move(pending_);
  if (!job) return;
  CUserConfig& config = PageConfig();
  for (const std::wstring& extension : refused) {
    const auto found = job->names.find(extension);
    if (found == job->names.end()) continue;
    LOG(WARNING) << "Could not make the viewer the default of " << UnicodeToUTF8(extension);
    const std::wstring& name = found->second;
    if (const auto box = boxes_.find(name); box != boxes_.end()) box->second->SetCheck(FALSE);
    if (const int id = SettingOfExtension(name); id >= 0) config.SetValue(id, 0);
    ticked_.erase(name);
  }
  if (!refused.empty()) config.SaveBlock();
  std::vector<std::function<void()>> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done();
}

void CFileAssociaConfigHandler::StorePreview() {
  if (!check_openimagefastview_) return;
  const bool on = check_openimagefastview_->IsChecked();
  PageConfig().SetIsEnableViewPlugins(on ? 1 : 0);
  if (on) {
    if (!ThumbnailerEntry(program_folder_).Write())
      LOG(WARNING) << "Could not write the thumbnailer entry " << ThumbnailerEntry::Path();
  } else if (!ThumbnailerEntry::Remove()) {
    LOG(WARNING) << "Could not remove the thumbnailer entry " << ThumbnailerEntry::Path();
  }
}

std::wstring CFileAssociaConfigHandler::NameOfSetting(int id) {
  for (const ExtensionSetting& row : ExtensionSettings())
    if (row.id == id) return row.name;
  return {};
}
