// The two functions libLumoblit.so exports; everything else in the library
// is hidden.

#include "render/lumoblit.h"
#include "render/lumoblit_impl.h"

HRESULT CreateLumoblit(const LM::GUID* iid, LM::ILumoblit** out) {
  return LM::CLumoblitImpl::Create(iid, out);
}

void DestoryLumoblit(LM::ILumoblit* factory) { LM::CLumoblitImpl::Destroy(factory); }
