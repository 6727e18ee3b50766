#pragma once
// The root of everything a layout can create by tag (windows and skins).
//
// A class names itself with SOUI_CLASS_NAME(Class, Base, L"tag"): the tag is
// its class name, IsClass answers true for it and every base's tag, and the
// object type is inherited (windows 1, skins 2). Attributes not known to a
// class go to its base's SetAttribute; the chain ends here with E_FAIL.

#include <cwchar>
#include <string>

#include <pugixml.hpp>

#include "platform/win/win_types.h"

namespace SOUI {

enum SObjectType : int {
  Undef = 0,
  Window = 1,
  Skin = 2,
};

class SObject {
 public:
  virtual ~SObject() = default;

  static const wchar_t* GetClassName() { return L"object"; }
  static const wchar_t* BaseClassName() { return L""; }
  static int GetClassType() { return Undef; }

  virtual const wchar_t* GetObjectClass() const { return GetClassName(); }
  virtual int GetObjectType() const { return GetClassType(); }
  virtual bool IsClass(const wchar_t* className) const {
    return std::wcscmp(className, GetClassName()) == 0;
  }

  // Window objects report their name and id; events carry them.
  virtual std::wstring GetName() const { return {}; }
  virtual int GetID() const { return 0; }

  // Attribute names compare without regard to case. S_OK: taken, redraw;
  // S_FALSE: taken, no redraw; E_FAIL: no class in the chain knows it.
  virtual HRESULT SetAttribute(const std::wstring& name, const std::wstring& value,
                               BOOL loading);
  // Applies every attribute of the element (names and values as UTF-8),
  // then OnInitFinished.
  virtual BOOL InitFromXml(pugi::xml_node node);
  virtual void OnInitFinished(pugi::xml_node node);

 protected:
  // Where every handled attribute ends: lets a class redraw on S_OK.
  virtual HRESULT AfterAttribute(const std::wstring& name, const std::wstring& value,
                                 BOOL loading, HRESULT hr);
};

}  // namespace SOUI

#define SOUI_CLASS_NAME(TheClass, BaseClass, tag)                              \
 public:                                                                       \
  static const wchar_t* GetClassName() { return tag; }                         \
  static const wchar_t* BaseClassName() { return BaseClass::GetClassName(); } \
  const wchar_t* GetObjectClass() const override { return tag; }               \
  bool IsClass(const wchar_t* className) const override {                      \
    return std::wcscmp(className, tag) == 0 || BaseClass::IsClass(className);  \
  }
