#pragma once
// The viewer's application object: the frame plus the file to open. One per
// process, created by the first GetInstance and deleted by the base
// library's at-exit manager, which must be alive at that first call.

#include <mutex>
#include <string>

#include "app/application_base.h"

namespace LM {

class ImageboxApp : public ApplicationBase {
 public:
  // The process's object, created on first call (any thread); null when it
  // could not be made.
  static ImageboxApp* GetInstance();

  // Keeps `path` only when its extension is a supported format; otherwise
  // the kept file becomes empty. The path as given is kept apart.
  void SetFileToOpen(const std::wstring& path);
  std::wstring GetFileToOpen() const;
  // The start-up file as given, whatever it is: the main window opens it or
  // tells why it cannot.
  std::wstring GetGivenFile() const;

  // Registers the shadow's window class, then runs the frame's Init.
  void Init(HINSTANCE instance, bool dpi_aware) override;
  void Exit() override;

 protected:
  ImageboxApp() = default;
  ~ImageboxApp() override;

  // The file as given: the running viewer opens it or tells why it cannot.
  std::wstring GetFileToHandOver() const override { return GetGivenFile(); }

 private:
  static void DeleteInstance(void* instance);

  mutable std::mutex file_mutex_;
  std::wstring file_to_open_;
  std::wstring given_file_;
};

}  // namespace LM
