#pragma once
// The format converter: save-as jobs queued per converter and run one after
// another on a job thread, each with the parameters it was started with, and
// the batch conversion on the caller's thread.

#include <memory>

#include "render/output/error_message.h"
#include "render/output/free_image_convert.h"

namespace LM {

class CFreeImageConvert final : public IFreeImageConvert {
 public:
  explicit CFreeImageConvert(JobMessageSink messages = ShowJobError);
  ~CFreeImageConvert() override;
  CFreeImageConvert(const CFreeImageConvert&) = delete;
  CFreeImageConvert& operator=(const CFreeImageConvert&) = delete;

  bool IsConvertible(const std::wstring& path) override;
  bool Start(const std::wstring& source, int targetFormat, int saveFlags,
             const ConvertOptions* options, const std::wstring& target) override;
  int Convert(const ConvertRequest& request) override;
  PictureSaveResult SavePicture(const fipImage& picture, const std::wstring& target,
                                bool mayReplace, std::wstring* savedAs,
                                std::vector<std::wstring>* broughtBack) override;

 private:
  struct Queue;
  std::shared_ptr<Queue> queue_;
};

// The name an item gets in a batch: its own, with the extension of the
// target format unless its extension is already one of that format's.
std::wstring BatchTargetName(const std::wstring& name, int targetFormat);

}  // namespace LM
