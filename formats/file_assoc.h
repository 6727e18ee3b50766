#pragma once
// Making the viewer the desktop's program for picture files: one desktop
// entry, LumoImagebox.desktop in the user's applications folder, that starts
// the launcher on the file (the field code a word of its own, which every
// launcher expands) and lists the picture types, and the user's defaults for
// those types pointed at it.
//
// Types the system's MIME database already describes keep its icon and
// description; the ones it does not know are declared by the viewer in a
// MIME package of the user's with the viewer's description and common icon.

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {
class Thread;
}

namespace LM {

class FileAssoc {
 public:
  static constexpr std::array<const wchar_t*, 35> ExtensionList = {
      L".bmp", L".ico", L".jpg", L".jng", L".koa", L".iff", L".mng", L".pcd", L".pcx",
      L".png", L".ras", L".tga", L".tif", L".wap", L".psd", L".cut", L".xbm", L".xpm",
      L".dds", L".gif", L".hdr", L".sgi", L".exr", L".j2k", L".jp2", L".pfm", L".pct",
      L".raw", L".wdp", L".jpc", L".pgx", L".arw", L".pnm", L".ska", L".webp"};
  static constexpr char kDesktopId[] = "LumoImagebox.desktop";

  // What the entry is called, taken from the language setting on the
  // caller's thread (the worker never reads settings).
  struct Texts {
    std::wstring title;
    // Put after the title and the extension in a type's description.
    std::wstring file_text;
    // The entry's comment: "use <title> to open".
    std::wstring comment;
  };
  static Texts CurrentTexts();
  // The texts the entry and the declared types are written with from now
  // on; a running job keeps those it began with.
  void SetTexts(Texts texts);
  // Writes the entry and the declared types again with the current texts
  // (only what changed) when the entry is there; true when nothing needed
  // writing or it was written.
  bool RefreshTexts() const;
  // "LumoImagebox" for the language "English", else "Lumo图片查看器"; the
  // other texts from the current language's texts.
  static Texts TextsFor(const std::wstring& language);
  static constexpr char kMimePackage[] = "LumoImagebox.xml";

  // program_folder: where the launcher "Imagebox" and icon/ are.
  FileAssoc(std::wstring program_folder, Texts texts);
  ~FileAssoc();  // waits for a running job
  FileAssoc(const FileAssoc&) = delete;
  FileAssoc& operator=(const FileAssoc&) = delete;

  // The MIME type of an extension (dot included): the desktop's, else the
  // one it makes up for extensions it does not know.
  static std::string ContentTypeFor(const std::wstring& extension);

  // The desktop entry's text.
  std::string BuildEntry() const;
  // The MIME package declaring the types the system's database does not
  // know; empty when it knows them all.
  std::string BuildMimePackage() const;
  // Writes it (only when its text changed) with the common icon and asks
  // the database to take it. False when it could not be written.
  bool WriteMimePackage() const;
  // Writes the entry (only when its text changed), through a temporary file
  // and a rename. False when it cannot be written.
  bool WriteClassKeys() const;
  // Points the extension's type at the entry; true when it took.
  bool WriteUserEntries(const std::wstring& extension) const;
  // Whether the entry is the type's default application.
  static bool IsClassDefault(const std::string& content_type);
  // The entry, then the extension's default; true when the default took.
  bool RegisterExtension(const wchar_t* extension) const;
  // Every extension of the list; true when every default took. Nothing is
  // set when the entry could not be written.
  bool AssociateAll() const;
  // The same for the given extensions; an empty list changes nothing and
  // gives false.
  bool RegisterExtensionList(const std::vector<std::wstring>& extensions) const;
  // The same with one wait for the desktop for the whole list: the
  // extensions whose default did not take (all of them when the entry could
  // not be written or the desktop never saw it).
  std::vector<std::wstring> RegisterExtensions(const std::vector<std::wstring>& extensions) const;
  // Runs AssociateAll on this object's worker thread and hands its result to
  // `done` there. One job at a time: false (nothing started) while one runs.
  bool RegisterAllAsync(std::function<void(bool)> done = {});
  // Runs RegisterExtensions on this object's worker thread and hands the
  // refused extensions to `done` there. One job at a time, as above.
  bool RegisterExtensionsAsync(std::vector<std::wstring> extensions,
                               std::function<void(std::vector<std::wstring>)> done);
  // Takes the entry out of the defaults of `remove` (ClearClassKeys), then
  // registers `add`, on the worker: every write to the user's choices goes
  // through one thread, in order. `done` gets the refused ones of `add`.
  // With nothing to add, an entry already there is written again with the
  // current texts (RefreshTexts).
  bool UpdateExtensionsAsync(std::vector<std::wstring> add, std::vector<std::wstring> remove,
                             std::function<void(std::vector<std::wstring>)> done);
  // Takes the entry out of the extension's type defaults; other choices stay.
  static bool ClearClassKeys(const std::wstring& extension);

  static std::wstring EntryPath();

 private:
  Texts TextsNow() const;

  std::wstring program_folder_;
  mutable std::mutex texts_mutex_;
  Texts texts_;
  std::atomic<bool> busy_{false};
  std::unique_ptr<base::Thread> worker_;

  bool PostJob(std::function<void()> job);
};

}  // namespace LM
