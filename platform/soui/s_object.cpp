/*
 * Base behaviour for layout objects: attributes fall through to E_FAIL, and XML loading feeds each
 * attribute to SetAttribute.
 */
#include "platform/soui/s_object.h"

#include "platform/soui/toolkit_text.h"

namespace SOUI {

HRESULT SObject::SetAttribute(const std::wstring&, const std::wstring&, BOOL) { return E_FAIL; }

BOOL SObject::InitFromXml(pugi::xml_node node) {
  if (!node) return FALSE;
  for (pugi::xml_attribute attr : node.attributes())
    SetAttribute(Utf8ToWide(attr.name()), Utf8ToWide(attr.value()), TRUE);
  OnInitFinished(node);
  return TRUE;
}

void SObject::OnInitFinished(pugi::xml_node) {}

HRESULT SObject::AfterAttribute(const std::wstring&, const std::wstring&, BOOL, HRESULT hr) {
  return hr;
}

}  // namespace SOUI
