#pragma once
// Unpacks a 7z archive (a downloaded plug-in or skin package) below a target
// folder.
//
// The whole archive is checked before anything is written: an archive holding
// a link, a device, an absolute name or a ".." step is refused whole, so
// nothing lands outside the target. Each file is written beside its final
// name and renamed over it (mode 0644), and no link already below the target
// is followed. Any failure makes ExtractAll false; files written before it
// stay.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/seven_zip_archive.h"

namespace LM {

class C7zPackage {
 public:
  C7zPackage();
  ~C7zPackage();
  C7zPackage(const C7zPackage&) = delete;
  C7zPackage& operator=(const C7zPackage&) = delete;

  // False, with no archive open, when the file cannot be read or holds no
  // usable 7z archive (LastFailure says why).
  bool OpenFile(const std::wstring& path);
  bool OpenMemory(const void* bytes, std::size_t length);
  // The files of the open archive (folders left out).
  std::uint32_t Count() const { return count_; }
  void SetTargetFolder(const std::wstring& folder) { target_ = folder; }
  bool ExtractAll();
  // Releases the archive and empties the target folder.
  void Close();

  C7zFailure LastFailure() const { return failure_; }
  const C7zArchive* archive() const { return archive_.get(); }

 private:
  bool Opened(std::unique_ptr<C7zArchive> archive, C7zFailure failure);
  bool Failed(C7zFailure failure);

  std::unique_ptr<C7zArchive> archive_;
  std::uint32_t count_ = 0;
  std::wstring target_;
  C7zFailure failure_ = C7zFailure::kNone;
};

}  // namespace LM
