/*
 * Opens a named section through the win::CFileMapping member and, when its Create reports neither
 * success nor already-exists, through the file-backed member instead. Each path closes both
 * members first, so at most one stays open, and MapView and size() follow whichever one it is.
 */
#include "common/shared_memory.h"

#include "platform/win/os/win_errors.h"

namespace LM {

CSharedMemory::~CSharedMemory() { Close(); }

bool CSharedMemory::Open(const std::wstring& name, size_t size) {
  // existed_ drops to false before any attempt, so a failed Open reads as not existed.
  Close();
  existed_ = false;
  if (name.empty() || size == 0) return false;
  const DWORD rc = section_.Create(name, size);
  if (rc == win::ERROR_SUCCESS || rc == win::ERROR_ALREADY_EXISTS) {
    existed_ = rc == win::ERROR_ALREADY_EXISTS;
    size_ = size;
    return true;
  }
  return OpenFileBacked(name, size);
}

bool CSharedMemory::OpenFileBacked(const std::wstring& name, size_t size) {
  Close();
  existed_ = false;
  if (name.empty() || size == 0) return false;
  const DWORD rc = fallback_.Create(name, size);
  if (rc != win::ERROR_SUCCESS && rc != win::ERROR_ALREADY_EXISTS) return false;
  existed_ = rc == win::ERROR_ALREADY_EXISTS;
  size_ = size;
  return true;
}

void* CSharedMemory::MapView() {
  if (section_.is_open()) return section_.MapView(size_, win::MapAccess::kReadWrite);
  if (fallback_.is_open()) return fallback_.MapView(size_);
  return nullptr;
}

void CSharedMemory::Close() {
  section_.Close();
  fallback_.Close();
  size_ = 0;
}

}  // namespace LM
