#pragma once
// The picture file-type tables {description, patterns, FreeImage format
// number} behind the open and save dialogs, the folder listing's name filter
// and the drop test, with the extension tests built on them. Patterns and
// extensions are matched without regard to case. The lists are handed out
// with their descriptions in the current language ("PNG file", "PNG 文件").

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace LM {

struct FileTypeRecord {
  std::wstring description;  // the type's name for the user, as "PNG file"
  std::wstring patterns;     // "*.png", or several joined by ";"
  std::int32_t format = -1;  // FREE_IMAGE_FORMAT

  friend bool operator==(const FileTypeRecord&, const FileTypeRecord&) = default;
};

using FileTypeList = std::vector<FileTypeRecord>;

class FileTypes {
 public:
  // A list holding the single-pattern entries from its construction on (the
  // render library's converter builds its own list this way).
  struct OpenListVector : FileTypeList {
    OpenListVector();
  };

  // Empties the list, then appends the 52 single-pattern entries.
  static void FillOpenList(FileTypeList& list);
  static std::unique_ptr<FileTypeList> NewOpenList();
  // The 31 entries of the open dialog, one per format with all its patterns.
  static std::unique_ptr<FileTypeList> FillGroupedOpenList();
  static void FillGroupedOpenList(FileTypeList& list);

  // Built once per process and language and shared; the caller keeps no
  // ownership.
  // A: the picture's save-as dialog. B: the crop save dialog. C: unused.
  static const FileTypeList& FillSaveListA();
  static const FileTypeList& FillSaveListB();
  static const FileTypeList& FillSaveListC();

  // Whether the extension of the path's last component is one of the
  // single-pattern list's: the drop test and the listing's gate.
  static bool IsSupportedExtension(const std::wstring& path);
  // The format of the first single-pattern entry whose patterns contain the
  // text (case-sensitive substring, so ".tif" finds "*.tiff" first); -1 when
  // none does or the text is empty.
  static int FormatIdFromExtension(const std::wstring& text);
  // The render library's looser test: whether the text after the last "."
  // of the name starts with one of its prefixes, ignoring case. Meant for a
  // bare file name: it looks past separators.
  static bool IsImageFileName(const wchar_t* name);

  // Every pattern of the list, one item each ("*.jpg", "*.jpeg", ...): the
  // folder listing's name filter.
  static std::vector<std::wstring> PatternItems(const FileTypeList& list);
  // Whether the file name matches one pattern of the list, ignoring case.
  static bool MatchesAnyPattern(const std::wstring& file_name, const FileTypeList& list);
  // The list as the toolkit's file dialogs take it: entries
  // "description(*.a *.b)" joined by ";;".
  static std::wstring BuildDialogFilter(const FileTypeList& list);
  // A row's description as the user reads it: the tables' English "PNG
  // file" with the word "file" in the current language ("PNG 文件").
  static std::wstring DescriptionForUser(const std::wstring& description);
};

}  // namespace LM
