#pragma once
// The reference-counted stream interfaces through which the render library
// reads files. Operations keep their slot order; failures are result codes.

#include <cstdint>
#include <string>

#include "platform/win/win_types.h"

namespace LM {

// Interface ids understood by QueryInterface; 0 asks for the object's first
// interface.
enum StreamInterfaceId : int {
  kFirstInterfaceId = 0,
  kInStreamId = 1026,
  kStreamGetSizeId = 1028,
  kCloneStreamId = 1030,
  kStreamGetFileNameId = 1031,
};

// Seek origins.
enum SeekOrigin : unsigned { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

class IUnknown {
 public:
  virtual ~IUnknown() = default;
  virtual HRESULT QueryInterface(int interfaceId, void** out) = 0;
  // Returns the count before the increment.
  virtual long AddRef() = 0;
  // Returns the new count; the object deletes itself when it reaches 0.
  virtual long Release() = 0;
};

class ISequentialInStream : public IUnknown {
 public:
  static constexpr int kId = kInStreamId;
  virtual HRESULT Read(void* data, unsigned size, unsigned* processed) = 0;
};

class IInStream : public ISequentialInStream {
 public:
  static constexpr int kId = kInStreamId;
  virtual HRESULT Seek(std::int64_t offset, unsigned origin, std::uint64_t* newPosition) = 0;
};

class IStreamGetSize : public IUnknown {
 public:
  static constexpr int kId = kStreamGetSizeId;
  virtual HRESULT GetSize(std::uint64_t* size) = 0;
};

class ICloneStream : public IUnknown {
 public:
  static constexpr int kId = kCloneStreamId;
  // A new stream at this stream's position, with a count of 0; null on failure.
  virtual IInStream* Clone() = 0;
};

class IStreamGetFileName : public IUnknown {
 public:
  static constexpr int kId = kStreamGetFileNameId;
  virtual HRESULT GetFileName(std::wstring* out) = 0;
};

}  // namespace LM
