#pragma once
// The file-association page: one box per picture type, select all and
// none, the association tip option and the preview option.
//
// The boxes show what the desktop records: a type's box is ticked when a
// mimeapps.list names the viewer as its default (or what a restore staged,
// until the dialog stores). Storing keeps the user's defaults as the user
// left them: only boxes ticked since the desktop was last read or stored
// are registered (an unchanged tick never takes a default back from a
// program the user chose later), an unticked box stores 0 and takes our
// default for its type away (other programs' stay), and a registration
// that failed leaves its box unticked with flag 0. Every write to the
// desktop runs in order on one worker thread (registering waits for the
// desktop to see the viewer's entry); a store while one runs is queued, not
// lost, and its refusals come back to the UI thread.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace LM {
class FileAssoc;
}

namespace SOUI {
class SWindow;
class EventArgs;
}  // namespace SOUI

class CFileAssociaConfigHandler {
 public:
  CFileAssociaConfigHandler();
  virtual ~CFileAssociaConfigHandler();
  // Consumes the commands of btn_select and btn_unselect.
  virtual bool _HandleEvent(SOUI::EventArgs* event);

  void InitPage(SOUI::SWindow* root);
  void LoadSettings();
  void SaveSettings();
  void SelectAll();
  void SelectNone();

  // A registration started by SaveSettings has not reported yet.
  bool RegistrationPending() const { return pending_ != nullptr; }
  // Runs `done` on the UI thread once no registration is pending (at once
  // when none is).
  void WhenRegistered(std::function<void()> done);

  // The default-viewer box of the general page changed: every type, the
  // ones without a box too, is given to the viewer or taken back by the
  // next store.
  void FollowDefaultViewer(bool viewer_is_default);

  // The upper-case type name of an extension setting id; empty for others.
  static std::wstring NameOfSetting(int id);

  // Where the launcher and Lumopeek lie: this program's own folder unless
  // set.
  void SetProgramFolder(std::wstring folder) { program_folder_ = std::move(folder); }

 private:
  // Registers the types ticked since the last load, clears those unticked.
  void StoreExtensions();
  void StorePreview();
  struct Job;
  void StartJob(std::shared_ptr<Job> job);
  // On the UI thread: the job's refusals untick their boxes and store 0;
  // then a queued job starts, or those waiting are told.
  void FinishRegistration(const std::vector<std::wstring>& refused);

  struct Pending;

  SOUI::SWindow* root_ = nullptr;
  std::map<std::wstring, SOUI::SWindow*> boxes_;
  SOUI::SWindow* chk_tipfileass_ = nullptr;
  SOUI::SWindow* txt_pic_fileass_title_ = nullptr;
  SOUI::SWindow* btn_select_ = nullptr;
  SOUI::SWindow* btn_unselect_ = nullptr;
  SOUI::SWindow* txt_openimagefastview_ = nullptr;
  SOUI::SWindow* check_openimagefastview_ = nullptr;
  SOUI::SWindow* txt_openimagefastview_tips_ = nullptr;

  // The boxes whose type was the viewer's when the desktop was last read,
  // or ticked when last stored.
  std::set<std::wstring> ticked_;
  bool whole_list_ = false;
  // A store made while a job ran: started when that one ends.
  std::shared_ptr<Job> queued_;
  std::wstring program_folder_;
  std::unique_ptr<LM::FileAssoc> assoc_;
  // The running job's boxes by extension, and who waits for its end.
  std::shared_ptr<Pending> pending_;
  std::vector<std::function<void()>> waiting_;
};
