/*
 * Builds once, on first use, the table of extension names and setting ids from the consecutive ids
 * of the key table, and maps a name to its id by linear scan.
 */
#include "config/extension_settings.h"

#include "common/user_config_keys.h"
#include "common/user_config_types.h"

namespace LM {

namespace {
constexpr int kFirstExtension = 12;
constexpr int kLastExtension = 46;
}  // namespace

const std::vector<ExtensionSetting>& ExtensionSettings() {
  // A function-local static is initialized exactly once, also across threads; ids 12 through 46
  // give 35 rows.
  static const std::vector<ExtensionSetting> table = [] {
    std::vector<ExtensionSetting> rows;
    for (int id = kFirstExtension; id <= kLastExtension; ++id)
      rows.push_back({UserSettingKeyOf(id).key, id});
    return rows;
  }();
  return table;
}

int SettingOfExtension(const std::wstring& name) {
  for (const ExtensionSetting& row : ExtensionSettings())
    if (row.name == name) return row.id;
  return -1;
}

}  // namespace LM
