/*
 * Drives the file-association page. It binds the extension boxes and captions, loads their ticks
 * from the desktop's default-application choices, and on save writes each box's flag and asks
 * FileAssoc to register or take back extensions on a worker. Only one job runs at a time: stores
 * made meanwhile merge into one queued job. The worker's report returns through the Qt event loop
 * to FinishRegistration, which unticks refused types, then starts the queued job or runs the
 * WhenRegistered callbacks. ticked_ is the baseline that lets a store send only changed boxes.
 */
#include "config/file_associa_config_handler.h"

#include <cwctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include <QCoreApplication>
#include <QMetaObject>

#include "formats/file_assoc.h"
#include "platform/win/shell/app_registry.h"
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
  // /proc/self/exe links to the running executable; when it cannot be read, the folder stays
  // empty.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return FromNativePath(exe.parent_path().string());
}

// The box's caption is what gets registered: lower case with a dot.
std::wstring ExtensionOf(SOUI::SWindow* box) {
  const std::wstring caption = box->GetWindowText();
  if (caption.empty()) return {};
  std::wstring extension = L".";
  // Example: the caption "JPG" gives ".jpg".
  for (wchar_t c : caption) extension += static_cast<wchar_t>(std::towlower(c));
  return extension;
}

}  // namespace

// What one store asks of the desktop: extensions to register (with their
// box's name, empty for a type without a box) and to take back.
struct CFileAssociaConfigHandler::Job {
  std::map<std::wstring, std::wstring> add;
  std::set<std::wstring> remove;
  bool empty() const { return add.empty() && remove.empty(); }
  // A later store wins for the extensions it names.
  void Merge(const Job& later) {
    // Example: an earlier removal of .png followed by a later addition of .png leaves .png only in
    // add; a later removal likewise cancels an earlier addition.
    for (const auto& [extension, name] : later.add) {
      remove.erase(extension);
      add[extension] = name;
    }
    for (const std::wstring& extension : later.remove) {
      add.erase(extension);
      remove.insert(extension);
    }
  }
};

// The running job; `owner` is cleared when the page goes, so a late report
// changes nothing.
struct CFileAssociaConfigHandler::Pending {
  // Non-owning; the destructor clears it before the handler is destroyed.
  CFileAssociaConfigHandler* owner = nullptr;
  // Kept so that FinishRegistration can map refused extensions back to their box names.
  std::shared_ptr<Job> job;
};

CFileAssociaConfigHandler::CFileAssociaConfigHandler() : program_folder_(OwnProgramFolder()) {}

CFileAssociaConfigHandler::~CFileAssociaConfigHandler() {
  // Clearing owner first means a report that arrives while or after the page goes away finds no
  // owner and does nothing.
  if (pending_) pending_->owner = nullptr;
  // Joins the worker: a registration under way still ends, and is logged.
  assoc_.reset();
}

void CFileAssociaConfigHandler::WhenRegistered(std::function<void()> done) {
  // An empty callback is ignored. With no job running it runs at once; otherwise it runs after the
  // last queued job has finished.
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
    // Rows whose box is missing from the layout are left out of boxes_, so every later loop skips
    // them.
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
  // This comes last, because loading needs boxes_ and the control fields filled in.
  LoadSettings();
}

void CFileAssociaConfigHandler::LoadSettings() {
  // One read of the user's choices for every box whose default is not
  // staged by a restore.
  std::vector<std::string> types;
  std::vector<std::pair<std::wstring, SOUI::SWindow*>> from_desktop;
  for (const auto& [name, box] : boxes_) {
    const int id = SettingOfExtension(name);
    if (id < 0) continue;
    // A staged id, from a restore, shows the page's value instead of the desktop's choice.
    if (IsStaged(id)) {
      box->SetCheck(PageValue(id) != 0);
      continue;
    }
    const std::wstring extension = ExtensionOf(box);
    // A box without a caption has no extension to ask the desktop about, so it shows its stored
    // flag.
    if (extension.empty()) {
      box->SetCheck(PageValue(id) != 0);
      continue;
    }
    types.push_back(FileAssoc::ContentTypeFor(extension));
    from_desktop.emplace_back(name, box);
  }
  // The answer runs parallel to types and from_desktop: index i refers to the same box in all
  // three. A shorter answer counts the missing boxes as not ours.
  const std::vector<std::string> chosen = win::shell::ChosenDefaultApplications(types);
  // What the running and the queued jobs are about to write counts as
  // written: a reload meanwhile (the viewer's notice) must not undo it.
  std::map<std::wstring, bool> in_flight;
  // The queued job is visited after the running one, so its entry wins: if the running job adds
  // .png and the queued one removes it, the box shows unticked.
  for (const Job* job : {pending_ ? pending_->job.get() : nullptr, queued_.get()}) {
    if (!job) continue;
    for (const auto& [extension, name] : job->add) in_flight[extension] = true;
    for (const std::wstring& extension : job->remove) in_flight[extension] = false;
  }
  for (size_t i = 0; i < from_desktop.size(); ++i) {
    const auto flying = in_flight.find(ExtensionOf(from_desktop[i].second));
    const bool ours = flying != in_flight.end() ? flying->second
                                                : i < chosen.size() && chosen[i] == FileAssoc::kDesktopId;
    from_desktop[i].second->SetCheck(ours ? TRUE : FALSE);
    // ticked_ holds the box names shown as ours, the baseline StoreExtensions compares against.
    if (ours) ticked_.insert(from_desktop[i].first);
    else ticked_.erase(from_desktop[i].first);
  }
  LoadCheck(chk_tipfileass_, kIsTipfileass);
  // The preview box shows its setting, whose first value is on: the first
  // store of a fresh profile writes the thumbnailer entry.
  LoadCheck(check_openimagefastview_, kIsEnableViewPlugins);
}

void CFileAssociaConfigHandler::SelectAll() {
  for (const auto& [name, box] : boxes_) box->SetCheck(TRUE);
}

void CFileAssociaConfigHandler::SelectNone() {
  for (const auto& [name, box] : boxes_) box->SetCheck(FALSE);
}

void CFileAssociaConfigHandler::FollowDefaultViewer(bool viewer_is_default) {
  if (viewer_is_default) SelectAll();
  else SelectNone();
  // This makes the next store send every box and every type in ExtensionList, not only the boxes
  // that changed.
  whole_list_ = true;
}

void CFileAssociaConfigHandler::SaveSettings() {
  StoreExtensions();
  SaveCheck(chk_tipfileass_, kIsTipfileass);
  StorePreview();
}

void CFileAssociaConfigHandler::StoreExtensions() {
  CUserConfig& config = PageConfig();
  std::set<std::wstring> ticked;
  auto job = std::make_shared<Job>();
  std::set<std::wstring> on_page;
  for (const auto& [name, box] : boxes_) {
    const int id = SettingOfExtension(name);
    const bool was_ticked = ticked_.count(name) != 0;
    const std::wstring extension = ExtensionOf(box);
    if (!extension.empty()) on_page.insert(extension);
    if (!box->IsChecked()) {
      if (id >= 0) config.SetValue(id, 0);
      // A box is taken back only if it was ours, or the whole list is being sent; unticking a box
      // that never was ours adds nothing to the job.
      if ((was_ticked || whole_list_) && !extension.empty()) job->remove.insert(extension);
      continue;
    }
    // Stored as ticked now; a refusal from the job takes it back.
    if ((!was_ticked || whole_list_) && !extension.empty()) job->add[extension] = name;
    if (id >= 0) config.SetValue(id, 1);
    ticked.insert(name);
  }
  // The default-viewer box speaks for the types without a box too.
  if (whole_list_) {
    // The types without a box are registered only when at least one box exists and every box is
    // ticked: 35 of 35 registers them, 34 of 35 takes them back.
    const bool all = !boxes_.empty() && ticked.size() == boxes_.size();
    for (const wchar_t* extension : FileAssoc::ExtensionList) {
      if (on_page.count(extension)) continue;
      // An empty name marks a type without a box, so a refusal of it is only logged.
      if (all) job->add[extension] = std::wstring();
      else job->remove.insert(extension);
    }
    whole_list_ = false;
  }
  // The new ticks become the baseline before the job runs; FinishRegistration removes refused
  // names again.
  ticked_ = std::move(ticked);
  // The entry's comment and the declared types' descriptions follow the
  // language on every store, not only when a type is newly registered.
  if (assoc_) assoc_->SetTexts(FileAssoc::CurrentTexts());
  // The job is skipped only when it is empty and no desktop entry file exists; an empty job still
  // starts when the entry exists.
  if (job->empty() && !std::filesystem::exists(ToNativePath(FileAssoc::EntryPath())))
    return;
  // While a job runs, the new one merges into queued_, so at most one job runs and one waits.
  if (pending_) {
    if (!queued_) queued_ = std::make_shared<Job>();
    queued_->Merge(*job);
    return;
  }
  StartJob(std::move(job));
}

void CFileAssociaConfigHandler::StartJob(std::shared_ptr<Job> job) {
  // Created once, with the program folder and the texts of that moment; later texts arrive through
  // SetTexts.
  if (!assoc_) assoc_ = std::make_unique<FileAssoc>(program_folder_, FileAssoc::CurrentTexts());
  std::vector<std::wstring> add;
  for (const auto& [extension, name] : job->add) add.push_back(extension);
  std::vector<std::wstring> remove(job->remove.begin(), job->remove.end());
  auto pending = std::make_shared<Pending>();
  pending->owner = this;
  pending->job = job;
  pending_ = pending;
  // The worker's callback holds only a weak reference and posts its handling, with
  // QueuedConnection, to the application object's thread, where the page lives.
  std::weak_ptr<Pending> weak = pending;
  const bool started = assoc_->UpdateExtensionsAsync(
      add, std::move(remove), [weak](std::vector<std::wstring> refused) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, refused = std::move(refused)] {
              const std::shared_ptr<Pending> pending = weak.lock();
              if (pending && pending->owner) pending->owner->FinishRegistration(refused);
            },
            Qt::QueuedConnection);
      });
  // If the worker cannot start, every addition counts as refused, so its tick and flag are undone
  // as after a real refusal.
  if (!started) FinishRegistration(add);
}

void CFileAssociaConfigHandler::FinishRegistration(const std::vector<std::wstring>& refused) {
  // pending_ is emptied before anything else, so a queued job started below can set its own, and a
  // second report finds nothing to do.
  const std::shared_ptr<Pending> pending = std::move(pending_);
  pending_.reset();
  if (!pending) return;
  CUserConfig& config = PageConfig();
  for (const std::wstring& extension : refused) {
    const auto found = pending->job->add.find(extension);
    // Refused extensions that this job did not add are ignored.
    if (found == pending->job->add.end()) continue;
    LOG(WARNING) << "Could not make the viewer the default of " << UnicodeToUTF8(extension);
    const std::wstring& name = found->second;
    if (name.empty()) continue;
    if (const auto box = boxes_.find(name); box != boxes_.end()) box->second->SetCheck(FALSE);
    if (const int id = SettingOfExtension(name); id >= 0) config.SetValue(id, 0);
    ticked_.erase(name);
  }
  if (!refused.empty()) {
    // The cleared flags are saved at once, rather than waiting for another store of the page.
    const SettingsSaveFailure failure = config.SaveBlock();
    if (failure != SettingsSaveFailure::kNone)
      LOG(ERROR) << "The refused types' flags were not saved: " << SettingsSaveFailureLogText(failure);
  }
  // A queued job starts before any callback runs; callbacks run only once no job is left.
  if (queued_) {
    std::shared_ptr<Job> next = std::move(queued_);
    queued_.reset();
    StartJob(std::move(next));
    return;
  }
  // Moved to a local first, so a callback that stores again or waits again does not change the
  // list being walked.
  std::vector<std::function<void()>> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done();
}

void CFileAssociaConfigHandler::StorePreview() {
  if (!check_openimagefastview_) return;
  const bool on = check_openimagefastview_->IsChecked();
  // The flag is stored whether or not the entry file can be written; a failure is only logged.
  PageConfig().SetIsEnableViewPlugins(on ? 1 : 0);
  if (on) {
    if (!ThumbnailerEntry(program_folder_).Write())
      LOG(WARNING) << "Could not write the thumbnailer entry " << ThumbnailerEntry::Path();
  } else if (!ThumbnailerEntry::Remove()) {
    LOG(WARNING) << "Could not remove the thumbnailer entry " << ThumbnailerEntry::Path();
  }
}

// The reverse of SettingOfExtension; empty for an id outside the extension rows, such as 11 or 47.
std::wstring CFileAssociaConfigHandler::NameOfSetting(int id) {
  for (const ExtensionSetting& row : ExtensionSettings())
    if (row.id == id) return row.name;
  return {};
}
