#pragma once
// The format converter the viewer's save-as command uses: one per image view
// window, made by ILumoblit::CreateFreeImageConvert and deleted by its owner.
// A save runs on a job thread; failures end in a message box, success is
// silent.

#include <string>
#include <vector>

class fipImage;

namespace LM {

// What became of IFreeImageConvert::SavePicture.
enum class PictureSaveResult {
  kSaved,
  kNoPicture,      // no pixels to write
  kUnknownType,    // the name's extension names no type that can be written
  kEncodeFailed,   // the picture could not be brought to or encoded in the type
  kWriteFailed,    // the file could not be written there; nothing was left
  kDiskFull,       // the disk or the quota is full; nothing was left
  kFolderReadOnly, // the folder may not be written
  kFolderMissing,  // the folder does not exist (any more)
  kIsFolder,       // a folder has the name
  kNameTooLong,    // the name is longer than the file system takes
  kNameTaken,      // a new name was taken meanwhile, and so were the free ones beside it
  kIconTooLarge,   // an icon holds pictures of at most 256 pixels a side
};

// A resize request: factors when byFactor, else pixels where 0 means "derive
// from the other side keeping the aspect" (both 0 keep the size).
struct ConvertOptions {
  bool byFactor = false;
  double width = 0.0;
  double height = 0.0;
};

struct ConvertItem {
  std::wstring source;
  std::wstring targetFolder;
};

// Answers of IConvertSink::AskExisting.
enum ConvertExistingAnswer : int {
  kConvertOverwrite = 0,
  kConvertCreateFolder = 1,
  kConvertSkip = 3,
  kConvertCancel = 4,
};

// The caller's view of a batch conversion.
class IConvertSink {
 public:
  virtual ~IConvertSink() = default;
  // False cancels the batch before it starts.
  virtual bool BeginConvert(int count) = 0;
  virtual void Progress(int done) = 0;
  // False stops the batch at this item.
  virtual bool CanConvert(const ConvertItem& item) = 0;
  virtual void ItemResult(const ConvertItem& item, const std::wstring& text, int code) = 0;
  // The target exists: one of ConvertExistingAnswer.
  virtual int AskExisting(const std::wstring& target, const std::wstring& sameTarget) = 0;
  virtual void Reserved5() {}
  virtual void Reserved6() {}
  virtual void Message(const std::wstring& text) = 0;
};

struct ConvertRequest {
  std::vector<ConvertItem> items;
  int targetFormat = -1;  // a FreeImage format; -1 keeps each file's format
  int saveFlags = 0;
  ConvertOptions options;
  IConvertSink* sink = nullptr;
  bool keepOldFiles = false;
};

class IFreeImageConvert {
 public:
  virtual ~IFreeImageConvert() = default;
  // Whether the path names a picture this converter reads.
  virtual bool IsConvertible(const std::wstring& path) = 0;
  // Queues the conversion of source into target (its format follows the
  // target's extension; targetFormat picks the depth conversion and flags)
  // and returns at once. False when the source does not exist. Jobs of one
  // converter run one after another, each with its own parameters.
  virtual bool Start(const std::wstring& source, int targetFormat, int saveFlags,
                     const ConvertOptions* options, const std::wstring& target) = 0;
  // Converts the items one after another on the calling thread; returns the
  // number handled.
  virtual int Convert(const ConvertRequest& request) = 0;
  // Writes the picture, as it is in memory, in the type target's extension
  // names, on the calling thread; a failure leaves no file and an existing
  // target untouched. Without mayReplace the target is a name that was free
  // when the user chose it and is only ever created: a file another program
  // put there meanwhile is kept, and the picture takes the first free
  // "<name> (2).<extension>" beside it. savedAs, when given, receives the
  // path written; broughtBack the files an interrupted save had hidden in the
  // folder, which this save put back beside their names.
  virtual PictureSaveResult SavePicture(const fipImage& picture, const std::wstring& target,
                                        bool mayReplace, std::wstring* savedAs,
                                        std::vector<std::wstring>* broughtBack) = 0;
};

}  // namespace LM
