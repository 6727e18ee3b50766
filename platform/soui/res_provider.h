#pragma once
// A source of package resources addressed by type and name.
//
// Inside a package (zip or folder) the resource TYPE:NAME is the file
// "type/name" or "type/name.<extension>"; type and name compare without
// regard to ASCII case, as the system's resource ids did. "LAYOUT:XML_MAINWND"
// is thus "layout/xml_mainwnd.xml".

#include <string>

#include "platform/soui/obj_ref.h"

namespace SOUI {

class IResProvider : public IObjRef {
 public:
  virtual bool HasResource(const std::wstring& type, const std::wstring& name) const = 0;
  // The resource's bytes; false when the provider has no such resource.
  virtual bool GetRawBuffer(const std::wstring& type, const std::wstring& name,
                            std::string* bytes) const = 0;
};

}  // namespace SOUI
