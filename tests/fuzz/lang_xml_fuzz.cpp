// A language file, read both as the index of languages and as one
// translation bundle. The loaders only read from a path.

#include <cstddef>
#include <cstdint>

#include "common/lang_manager.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LM::fuzz::ScratchFile file(".xml");
  if (!file.Write(data, size)) return 0;

  LM::CLangManager manager;
  if (manager.LoadIndex(file.Path(), file.Folder() + "/")) {
    manager.PickStartLanguage("English");
  }

  LM::LangItem item;
  item.path = file.Path();
  if (!LM::CLangManager::LoadBundle(item) && !item.bundle.empty()) __builtin_trap();
  return 0;
}
