#pragma once
// A factory makes objects of one class for a tag. The factory manager keeps
// a copy of each factory it is given.

#include <memory>
#include <string>

#include "platform/soui/s_object.h"

namespace SOUI {

struct SObjectInfo {
  std::wstring name;  // the tag, case-exact
  int type = Undef;   // SObjectType

  bool operator<(const SObjectInfo& other) const {
    return type != other.type ? type < other.type : name < other.name;
  }
  bool operator==(const SObjectInfo& other) const = default;
};

class IObjectFactory {
 public:
  virtual ~IObjectFactory() = default;
  // A new object owned by the caller.
  virtual SObject* NewObject() const = 0;
  // The tag of the class the factory's class derives from.
  virtual std::wstring BaseClassName() const = 0;
  virtual SObjectInfo GetObjectInfo() const = 0;
  virtual std::unique_ptr<IObjectFactory> Clone() const = 0;
};

template <class T>
class TplSObjectFactory : public IObjectFactory {
 public:
  SObject* NewObject() const override { return new T; }
  std::wstring BaseClassName() const override { return T::BaseClassName(); }
  SObjectInfo GetObjectInfo() const override { return {T::GetClassName(), T::GetClassType()}; }
  std::unique_ptr<IObjectFactory> Clone() const override {
    return std::make_unique<TplSObjectFactory<T>>();
  }
};

}  // namespace SOUI
