/*
 * Converts picture files between FreeImage formats in two ways. Start queues single jobs, and a
 * shared Queue drains them on one job thread, reporting failures through its message sink. Convert
 * walks a batch on the calling thread and asks the IConvertSink about existing targets, progress
 * and results. Both hand each item to ConvertPictureFile, while SavePicture forwards to
 * SavePictureFile.
 */
#include "render/output/free_image_converter.h"

#include <FreeImage.h>

#include <cwctype>
#include <deque>
#include <mutex>

#include "render/output/convert_steps.h"
#include "render/files/file_path_utils.h"
#include "render/output/job_threads.h"
#include "render/output/picture_save.h"

namespace LM {

namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

// The file-name part of a path, "\" and "/" both separating.
std::wstring FileNameOf(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Jobs waiting for the converter's thread; shared with that thread so the
// converter may be deleted while a job runs.
struct CFreeImageConvert::Queue {
  // The mutex guards jobs and running. Running is true while a thread drains the deque, so Start
  // starts a thread only when none is draining.
  std::mutex mutex;
  std::deque<ConvertJob> jobs;
  bool running = false;
  JobMessageSink messages;

  void Drain() {
    for (;;) {
      // Each job is taken out under the lock and converted outside it, so Start can queue more
      // while a conversion runs. Running is cleared under the same lock as the empty check, so a
      // job pushed after that check always finds running false and starts a thread.
      ConvertJob job;
      {
        std::lock_guard lock(mutex);
        if (jobs.empty()) {
          running = false;
          return;
        }
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      const ConvertOutcome outcome = ConvertPictureFile(job);
      if (outcome != ConvertOutcome::kDone && messages) messages(ConvertOutcomeText(outcome));
    }
  }
};

CFreeImageConvert::CFreeImageConvert(JobMessageSink messages) : queue_(std::make_shared<Queue>()) {
  queue_->messages = std::move(messages);
}

CFreeImageConvert::~CFreeImageConvert() = default;

bool CFreeImageConvert::IsConvertible(const std::wstring& path) {
  const FREE_IMAGE_FORMAT fif = FreeImage_GetFIFFromFilename(RenderFs::WideToAnsiPath(path).c_str());
  return fif != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fif);
}

bool CFreeImageConvert::Start(const std::wstring& source, int targetFormat, int saveFlags,
                              const ConvertOptions* options, const std::wstring& target) {
  if (!RenderFs::FileExists(source)) return false;
  ConvertJob job{source, target, targetFormat, saveFlags, options ? *options : ConvertOptions{}};
  std::lock_guard lock(queue_->mutex);
  queue_->jobs.push_back(std::move(job));
  if (queue_->running) return true;
  queue_->running = true;
  std::shared_ptr<Queue> queue = queue_;
  // If no thread can start, the job just pushed is taken back; it is still the back because the
  // lock is held. The queue is then left idle.
  if (!StartJobThread([queue] { queue->Drain(); })) {
    queue_->running = false;
    queue_->jobs.pop_back();
    return false;
  }
  return true;
}

// Keeps the name when its extension, with the dot stripped and lowered, is one the format lists;
// otherwise it replaces the last extension with the format's first. E.g. for a list "tif,tiff",
// "a.TIFF" stays, "a.b.png" becomes "a.b.tif" and "a" becomes "a.tif". Commas around the list keep
// "tif" from matching inside "tiff".
std::wstring BatchTargetName(const std::wstring& name, int targetFormat) {
  if (targetFormat < 0) return name;
  const char* list = FreeImage_GetFIFExtensionList(static_cast<FREE_IMAGE_FORMAT>(targetFormat));
  if (!list || !*list) return name;
  std::wstring extensions = L"," + RenderFs::AnsiToWide(list) + L",";
  const std::wstring own = Lower(RenderFs::GetExtension(name));
  if (own.size() > 1 && extensions.find(L"," + own.substr(1) + L",") != std::wstring::npos) {
    return name;
  }
  const std::wstring first = extensions.substr(1, extensions.find(L',', 1) - 1);
  const std::size_t dot = name.rfind(L'.');
  return (dot == std::wstring::npos ? name : name.substr(0, dot)) + L"." + first;
}

int CFreeImageConvert::Convert(const ConvertRequest& request) {
  IConvertSink* sink = request.sink;
  if (request.items.empty()) return 0;
  if (sink && !sink->BeginConvert(static_cast<int>(request.items.size()))) {
    sink->Message(L"操作被取消");
    return 0;
  }
  int done = 0;
  for (const ConvertItem& item : request.items) {
    const std::wstring oldName = FileNameOf(item.source);
    const std::wstring name = BatchTargetName(oldName, request.targetFormat);
    if (sink && !sink->CanConvert(item)) {
      sink->Message(L"转换：图片库加载失败");
      return done;
    }
    const std::wstring target = RenderFs::JoinPath(item.targetFolder, name);
    const std::wstring old = RenderFs::JoinPath(item.targetFolder, oldName);
    // An existing target is asked about only when old files are kept or a format is forced;
    // otherwise it is converted over. Without a sink such an item is skipped but counted.
    if (RenderFs::FileExists(target) && (request.keepOldFiles || request.targetFormat >= 0)) {
      int answer = kConvertSkip;
      if (sink) answer = sink->AskExisting(target, target);
      bool skip = !sink;
      if (sink) {
        // Creating the folder then goes on to convert, as overwrite does.
        if (answer == kConvertCreateFolder) {
          RenderFs::CreateDirectories(item.targetFolder);
        } else if (answer == kConvertSkip) {
          sink->ItemResult(item, L"目标图片已存在，跳过", 4);
          skip = true;
        } else if (answer == kConvertCancel) {
          sink->Message(L"操作被取消");
          return done;
        } else if (answer != kConvertOverwrite) {
          sink->ItemResult(item, L"Convert image  failed", 0);
          skip = true;
        }
      }
      if (skip) {
        ++done;
        if (sink) sink->Progress(done);
        continue;
      }
    }
    // With -1, each item's format follows its own name's extension.
    const int format = request.targetFormat >= 0
                           ? request.targetFormat
                           : static_cast<int>(FreeImage_GetFIFFromFilename(RenderFs::WideToAnsiPath(name).c_str()));
    const ConvertJob job{item.source, target, format, request.saveFlags, request.options};
    const ConvertOutcome outcome = ConvertPictureFile(job);
    if (outcome != ConvertOutcome::kDone) {
      // The target is replaced only by a finished file, so nothing of this
      // attempt is left to delete.
      if (sink) sink->ItemResult(item, L"图片转换失败", 0);
    } else if (!request.keepOldFiles && old != target && RenderFs::FileExists(old) &&
               RenderFs::FileExists(target)) {
      // The file with the source's name in the target folder is removed only after success, when
      // old files are not kept and it differs from the target. E.g. a.png converted to a.jpg in
      // its own folder loses a.png.
      RenderFs::DeleteFile(old);
    }
    // Skipped and failed items are counted too, so the result is items handled, not items
    // converted.
    ++done;
    if (sink) sink->Progress(done);
  }
  if (sink) sink->Message(L"完成");
  return done;
}

PictureSaveResult CFreeImageConvert::SavePicture(const fipImage& picture,
                                                const std::wstring& target, bool mayReplace,
                                                std::wstring* savedAs,
                                                std::vector<std::wstring>* broughtBack) {
  return SavePictureFile(picture, target, mayReplace, savedAs, broughtBack);
}

}  // namespace LM
