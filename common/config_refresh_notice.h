#pragma once
// What the viewer does after the user changed a shared setting from its own
// menus: a running settings program is told to reload its pages from the
// shared block (WM_CONFIG_REFRESH); when none answers, the viewer keeps the
// change by saving the user ini itself.

#include "platform/win/win_types.h"

#include "common/user_config.h"

namespace LM {

enum class ConfigRefreshOutcome {
  kSettingsProgramNotified,  // it reloads from the block and saves later
  kSavedIni,                 // nobody answered in time; the ini holds it
  kSaveFailed,               // nobody answered and the ini could not be written
};

// Waits at most `wait_ms` for a settings program that is still starting and
// at most `send_ms` for its answer, so a hung program costs a bounded pause
// and never the change itself.
// `failure`, when given, gets why a save failed.
ConfigRefreshOutcome NotifyConfigRefresh(CUserConfig& config, DWORD wait_ms = 5000,
                                         DWORD send_ms = 3000,
                                         SettingsSaveFailure* failure = nullptr);

}  // namespace LM
