#pragma once
// The process's record of the two modules the viewer reads its own
// resources from: the viewer library itself and the resource module. Made
// once, at start-up; it never changes or goes away afterwards.
//
// A module handle here is the load address of a loaded shared object (any
// address inside a module names it, as the common library's module handles
// do).

#include "platform/win/win_types.h"

namespace LM {

class ResourceInstance {
 public:
  // The record, or null before Create.
  static const ResourceInstance* Get();
  // Makes the record on the first call; later calls return that one and
  // change nothing.
  static const ResourceInstance* Create(HMODULE ownModule, HMODULE resourceModule);

  HMODULE GetOwnModule() const { return ownModule_; }
  // Null when the resource module could not be had: strings and pictures by
  // number are then empty.
  HMODULE GetResourceModule() const { return resourceModule_; }

 private:
  ResourceInstance(HMODULE ownModule, HMODULE resourceModule)
      : ownModule_(ownModule), resourceModule_(resourceModule) {}

  HMODULE ownModule_;
  HMODULE resourceModule_;
};

}  // namespace LM
