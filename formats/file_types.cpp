/*
 * Keeps the viewer's picture types as constant tables and hands them out as FileTypeList records
 * whose descriptions end in the current language's file word. Open lists are filled fresh into
 * each caller's list. The three save lists are built once per table and language and shared by
 * reference. The single-pattern table drives the extension tests: IsSupportedExtension builds a
 * lowercase set of its dotted extensions once, and FormatIdFromExtension scans it row by row.
 * BuildDialogFilter, PatternItems and MatchesAnyPattern read the ';'-separated patterns of any
 * list.
 */
#include "formats/file_types.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <string_view>
#include <unordered_set>

#include "common/lang_manager.h"
#include "common/path_text.h"
#include "common/string_utils.h"
#include "common/wildcard_match.h"

namespace LM {
namespace {

// FREE_IMAGE_FORMAT numbers of the listed types.
enum ImageFormatId : std::int32_t {
  kFifBmp = 0,
  kFifIco = 1,
  kFifJpeg = 2,
  kFifJng = 3,
  kFifKoala = 4,
  kFifLbm = 5,
  kFifMng = 6,
  kFifPbm = 7,
  kFifPcd = 9,
  kFifPcx = 10,
  kFifPng = 13,
  kFifRas = 16,
  kFifTarga = 17,
  kFifTiff = 18,
  kFifWbmp = 19,
  kFifPsd = 20,
  kFifCut = 21,
  kFifXbm = 22,
  kFifXpm = 23,
  kFifDds = 24,
  kFifGif = 25,
  kFifHdr = 26,
  kFifSgi = 28,
  kFifExr = 29,
  kFifJ2k = 30,
  kFifJp2 = 31,
  kFifPfm = 32,
  kFifPict = 33,
  kFifRaw = 34,
  kFifWebp = 35,
  kFifJxr = 36,
  // kFifNone marks a row with no format of its own, and it is also the value FormatIdFromExtension
  // gives when nothing matches.
  kFifNone = -1,
};

// CUT pictures are listed under "*.cut". Older tables carried "*.cur" there,
// which never listed a .cut file and offered cursor files as CUT pictures;
// cursors have rows of their own, read as the icons they are.
// Plain rows, so the tables exist before any static constructor asks.
struct FileTypeRow {
  const wchar_t* description;
  // Holds one or more wildcard patterns, separated by ';' with no spaces.
  const wchar_t* patterns;
  std::int32_t format;
};

// One pattern per row, so an extension's format is found from its own row. Several rows may share
// one description, such as the three JXR rows.
constexpr FileTypeRow kOpenList[] = {
    {L"PNG file", L"*.png", kFifPng},      {L"JP2 file", L"*.jp2", kFifJp2},
    {L"JPG file", L"*.jpg", kFifJpeg},     {L"GIF file", L"*.gif", kFifGif},
    {L"ICO file", L"*.ico", kFifIco},      {L"BMP file", L"*.bmp", kFifBmp},
    {L"JPEG file", L"*.jpeg", kFifJpeg},   {L"JPE file", L"*.jpe", kFifJpeg},
    {L"CUT file", L"*.cut", kFifCut},      {L"DDS file", L"*.dds", kFifDds},
    {L"EXR file", L"*.exr", kFifExr},      {L"HDR file", L"*.hdr", kFifHdr},
    {L"IFF file", L"*.iff", kFifLbm},      {L"LBM file", L"*.lbm", kFifLbm},
    {L"J2K file", L"*.j2k", kFifJ2k},      {L"J2C file", L"*.j2c", kFifJ2k},
    {L"JNG file", L"*.jng", kFifJng},
    {L"JIF file", L"*.jif", kFifJpeg},     {L"JXR file", L"*.jxr", kFifJxr},
    {L"JXR file", L"*.wdp", kFifJxr},      {L"JXR file", L"*.hdp", kFifJxr},
    {L"KOA file", L"*.koa", kFifKoala},    {L"MNG file", L"*.mng", kFifMng},
    {L"PCD file", L"*.pcd", kFifPcd},      {L"PCX file", L"*.pcx", kFifPcx},
    {L"PFM file", L"*.pfm", kFifPfm},      {L"PCT file", L"*.pct", kFifPict},
    {L"PICT file", L"*.pict", kFifPict},   {L"PIC file", L"*.pic", kFifPict},
    {L"XBM file", L"*.xbm", kFifXbm},      {L"XPM file", L"*.xpm", kFifXpm},
    {L"PNM file", L"*.pbm", kFifPbm},      {L"PNM file", L"*.pgm", kFifPbm},
    {L"PNM file", L"*.ppm", kFifPbm},      {L"PNM file", L"*.pnm", kFifPbm},
    {L"PSD file", L"*.psd", kFifPsd},      {L"RAS file", L"*.ras", kFifRas},
    {L"RAW file", L"*.3fr", kFifRaw},      {L"RAW file", L"*.arw", kFifRaw},
    {L"RAW file", L"*.raw", kFifRaw},      {L"SGI file", L"*.sgi", kFifSgi},
    {L"SGI file", L"*.rgb", kFifSgi},      {L"SGI file", L"*.rgba", kFifSgi},
    {L"SGI file", L"*.bw", kFifSgi},       {L"TGA file", L"*.tga", kFifTarga},
    {L"TGA file", L"*.targa", kFifTarga},  {L"TIFF file", L"*.tiff", kFifTiff},
    {L"TIFF file", L"*.tif", kFifTiff},    {L"WBMP file", L"*.wap", kFifWbmp},
    {L"WBMP file", L"*.wbmp", kFifWbmp},   {L"WBMP file", L"*.wbm", kFifWbmp},
    {L"WEBP file", L"*.webp", kFifWebp},
    // Cursors: the icon's directory of pictures, each with a hot spot.
    {L"CUR file", L"*.cur", kFifIco},
};

// One row per format with all its patterns joined, for dialogs that show each format once. Its RAW
// row names more extensions than the single-pattern table, and only that table feeds
// IsSupportedExtension and FormatIdFromExtension.
constexpr FileTypeRow kGroupedOpenList[] = {
    {L"PNG file", L"*.png", kFifPng},
    {L"GIF file", L"*.gif", kFifGif},
    {L"ICO file", L"*.ico", kFifIco},
    {L"JP2 file", L"*.jp2", kFifJp2},
    {L"JPG file", L"*.jpg;*.jpeg;*.jpe;*.jif", kFifJpeg},
    {L"PCD file", L"*.pcd", kFifPcd},
    {L"PCX file", L"*.pcx", kFifPcx},
    {L"PFM file", L"*.pfm", kFifPfm},
    {L"BMP file", L"*.bmp", kFifBmp},
    {L"CUT file", L"*.cut", kFifCut},
    {L"DDS file", L"*.dds", kFifDds},
    {L"EXR file", L"*.exr", kFifExr},
    {L"HDR file", L"*.hdr", kFifHdr},
    {L"IFF file", L"*.iff;*.lbm", kFifLbm},
    {L"J2K file", L"*.j2k;*.j2c", kFifJ2k},
    {L"JNG file", L"*.jng", kFifJng},
    {L"JXR file", L"*.jxr;*.wdp;*.hdp", kFifJxr},
    {L"KOA file", L"*.koa", kFifKoala},
    {L"MNG file", L"*.mng", kFifMng},
    {L"PICT file", L"*.pct;*.pict;*.pic", kFifPict},
    {L"PNM file", L"*.pbm;*.pgm;*.ppm;*.pnm", kFifPbm},
    {L"PSD file", L"*.psd", kFifPsd},
    {L"RAS file", L"*.ras", kFifRas},
    {L"RAW file",
     L"*.3fr;*.raw;*.bay;*.bmq;*.cap;*.cine;*.cr2;*.crw;*.cs1;*.dc2;*.dcr;*.drf;*.dsc;*.dng;"
     L"*.erf;*.fff",
     kFifRaw},
    {L"SGI file", L"*.sgi;*.rgb;*.rgba;*.bw", kFifSgi},
    {L"TGA file", L"*.tga;*.targa", kFifTarga},
    {L"TIFF file", L"*.tiff;*.tif", kFifTiff},
    {L"WBMP file", L"*.wap;*.wbmp;*.wbm", kFifWbmp},
    {L"WEBP file", L"*.webp", kFifWebp},
    {L"XBM file", L"*.xbm", kFifXbm},
    {L"XPM file", L"*.xpm", kFifXpm},
    // A cursor is read as an icon is, yet FreeImage writes no cursor: no
    // format of its own here, so Save as never offers it as an icon's type.
    {L"CUR file", L"*.cur", kFifNone},
};

// Shared by save lists A and B, while list C names "*.jif" in place of "*.jfif".
constexpr const wchar_t* kJpegSavePatterns = L"*.jpg;*.jpeg;*.jpe;*.jfif";

// Compared over each prefix's own length, so "jfif" matches "jfi" and
// "wbmp" matches "wbm"; "tiff" matches nothing.
constexpr const wchar_t* kImageNamePrefixes[] = {
    L"bmp", L"jpg", L"jpe", L"jfi", L"jpeg", L"png", L"cur", L"tga", L"pcx",
    L"wbm", L"jp2", L"j2k", L"j2c", L"ras",  L"pnm", L"pgm", L"ppm", L"mng",
    L"jng", L"ska", L"nef", L"crw", L"cr2", L"dng",  L"arw", L"erf", L"3fr",
    L"dcr", L"raw", L"x3f", L"mef", L"raf", L"mrw",  L"pef", L"sr2", L"orf"};

// The lists differ in members and order: only A offers GIF, and B and C put JPG before BMP while A
// puts it last.
constexpr FileTypeRow kSaveListA[] = {{L"PNG file", L"*.png", kFifPng},
                                      {L"GIF file", L"*.gif", kFifGif},
                                      {L"BMP file", L"*.bmp", kFifBmp},
                                      {L"JPG file", kJpegSavePatterns, kFifJpeg}};
constexpr FileTypeRow kSaveListB[] = {{L"PNG file", L"*.png", kFifPng},
                                      {L"JPG file", kJpegSavePatterns, kFifJpeg},
                                      {L"BMP file", L"*.bmp", kFifBmp}};
constexpr FileTypeRow kSaveListC[] = {{L"PNG file", L"*.png", kFifPng},
                                      {L"JPG file", L"*.jpg;*.jpeg;*.jpe;*.jif", kFifJpeg},
                                      {L"BMP file", L"*.bmp", kFifBmp}};

// The word the descriptions end in, in the current language; empty while no
// language is loaded, and the tables' English stays.
std::wstring FileWord() { return GetLangText(L"IDS_FILEEXT_FILE"); }

std::wstring DescriptionWithWord(const std::wstring& description, const std::wstring& word) {
  constexpr std::wstring_view kFileWord = L" file";
  // A description changes only when it ends in " file" after some other text and a word is loaded.
  // With the word W, "PNG file" becomes "PNG W", while " file" alone or any other ending is
  // returned as it is.
  if (word.empty() || description.size() <= kFileWord.size() ||
      description.compare(description.size() - kFileWord.size(), kFileWord.size(), kFileWord) != 0)
    return description;
  return description.substr(0, description.size() - kFileWord.size()) + L" " + word;
}

// Every list is handed out with its descriptions in the user's language, so
// each dialog that names the types ("PNG 文件") follows it.
void AssignRows(FileTypeList& list, const FileTypeRow* rows, std::size_t count) {
  // The word is read once per fill, so every row of one list uses the same language.
  const std::wstring word = FileWord();
  list.clear();
  list.reserve(count);
  for (const FileTypeRow* row = rows; row != rows + count; ++row)
    list.push_back({DescriptionWithWord(row->description, word), row->patterns, row->format});
}

template <std::size_t N>
void AssignRows(FileTypeList& list, const FileTypeRow (&rows)[N]) {
  AssignRows(list, rows, N);
}

// A save list shared for the process, one per language: a reference handed
// out stays valid after the language changes.
const FileTypeList& SharedList(const FileTypeRow* rows, std::size_t count) {
  static std::mutex mutex;
  // Keyed by table address and file word, so a language change adds a new list instead of
  // rebuilding the old one. std::map never moves its nodes, so earlier references stay valid, and
  // lists are never removed.
  static std::map<std::pair<const FileTypeRow*, std::wstring>, FileTypeList> lists;
  const std::lock_guard lock(mutex);
  // The mutex covers both the lookup and the filling, so two threads asking at once get one list,
  // filled once.
  auto [entry, made] = lists.try_emplace({rows, FileWord()});
  if (made) AssignRows(entry->second, rows, count);
  return entry->second;
}

template <std::size_t N>
const FileTypeList& SharedList(const FileTypeRow (&rows)[N]) {
  return SharedList(rows, N);
}

std::vector<std::wstring> SplitPatterns(const std::wstring& patterns) {
  std::vector<std::wstring> items;
  Split(patterns, L';', items);
  // Empty items from doubled or trailing ';' are dropped: "*.jpg;;*.jpe;" gives two items.
  items.erase(std::remove(items.begin(), items.end(), std::wstring()), items.end());
  return items;
}

// The dotted extensions of the single-pattern list, such as ".png".
std::unordered_set<std::wstring> BuildExtensionSet() {
  // All rows are joined so that one split handles single and multiple patterns alike.
  std::wstring joined;
  for (const FileTypeRow& row : kOpenList) {
    joined += row.patterns;
    joined += L';';
  }
  std::unordered_set<std::wstring> extensions;
  for (std::wstring item : SplitPatterns(joined)) {
    // Stars and whitespace are trimmed from both ends, so "*.png" becomes ".png", and items are
    // lowercased to match the lowercased lookup.
    TrimChars(item, L"* \r\t\n", true, true);
    MakeLower(item);
    if (!item.empty()) extensions.insert(item);
  }
  return extensions;
}

}  // namespace

// The list is filled at construction, in the language current at that moment.
FileTypes::OpenListVector::OpenListVector() { FillOpenList(*this); }

void FileTypes::FillOpenList(FileTypeList& list) {
  AssignRows(list, kOpenList);
}

std::unique_ptr<FileTypeList> FileTypes::NewOpenList() {
  auto list = std::make_unique<FileTypeList>();
  FillOpenList(*list);
  return list;
}

// Shares its name with the filler below but returns a new list the caller owns.
std::unique_ptr<FileTypeList> FileTypes::FillGroupedOpenList() {
  auto list = std::make_unique<FileTypeList>();
  FillGroupedOpenList(*list);
  return list;
}

void FileTypes::FillGroupedOpenList(FileTypeList& list) {
  AssignRows(list, kGroupedOpenList);
}

// Returns a reference into the shared per-language store; it stays valid after the language
// changes but keeps the old descriptions.
const FileTypeList& FileTypes::FillSaveListA() { return SharedList(kSaveListA); }

const FileTypeList& FileTypes::FillSaveListB() { return SharedList(kSaveListB); }

const FileTypeList& FileTypes::FillSaveListC() { return SharedList(kSaveListC); }

bool FileTypes::IsSupportedExtension(const std::wstring& path) {
  std::wstring extension = GetFileExtension(path);
  if (extension.empty()) return false;
  MakeLower(extension);
  // Built once on first use, with the thread-safe initialization of function statics, and it holds
  // only kOpenList's extensions.
  static const std::unordered_set<std::wstring> extensions = BuildExtensionSet();
  return extensions.count(extension) != 0;
}

int FileTypes::FormatIdFromExtension(const std::wstring& text) {
  if (text.empty()) return -1;
  for (const FileTypeRow& row : kOpenList) {
    // Any substring of a row's pattern text matches, with or without the dot, and the first row in
    // table order wins: ".jpg" finds the third row and gives kFifJpeg (2).
    if (std::wstring_view(row.patterns).find(text) != std::wstring_view::npos) return row.format;
  }
  return -1;
}

bool FileTypes::IsImageFileName(const wchar_t* name) {
  if (!name || !*name) return false;
  const wchar_t* dot = nullptr;
  for (const wchar_t* p = name; *p; ++p) {
    // The last dot counts, so "a.tar.png" is tested by "png", and a name with no dot is not an
    // image.
    if (*p == L'.') dot = p;
  }
  if (!dot) return false;
  const wchar_t* extension = dot + 1;
  return std::any_of(std::begin(kImageNamePrefixes), std::end(kImageNamePrefixes),
                     [&](const wchar_t* prefix) {
                       // Only the prefix's length is compared, with case ignored: "photo.JPEG"
                       // fails "jpg" at its third character but matches "jpe".
                       return CompareNoCaseN(extension, prefix, StrLen(prefix)) == 0;
                     });
}

std::vector<std::wstring> FileTypes::PatternItems(const FileTypeList& list) {
  std::vector<std::wstring> patterns;
  for (const FileTypeRecord& record : list) {
    // Patterns keep their table order, and duplicates across records are kept.
    for (std::wstring& item : SplitPatterns(record.patterns)) patterns.push_back(std::move(item));
  }
  return patterns;
}

bool FileTypes::MatchesAnyPattern(const std::wstring& file_name, const FileTypeList& list) {
  for (const std::wstring& pattern : PatternItems(list)) {
    // The first matching pattern ends the search, and an empty list matches nothing.
    if (WildcardMatch(file_name, pattern, true)) return true;
  }
  return false;
}

std::wstring FileTypes::DescriptionForUser(const std::wstring& description) {
  return DescriptionWithWord(description, FileWord());
}

std::wstring FileTypes::BuildDialogFilter(const FileTypeList& list) {
  std::wstring filter;
  for (const FileTypeRecord& record : list) {
    // Records are joined by ";;" and each record's ';' becomes a space, so a list of PNG and
    // grouped JPG gives "PNG file(*.png);;JPG file(*.jpg *.jpeg *.jpe *.jif)".
    if (!filter.empty()) filter += L";;";
    std::wstring patterns = record.patterns;
    std::replace(patterns.begin(), patterns.end(), L';', L' ');
    filter += record.description + L"(" + patterns + L")";
  }
  return filter;
}

}  // namespace LM
