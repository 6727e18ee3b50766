/*
 * Prefers telling a running settings program over its channel, and saves the user ini itself only
 * when that notice is not delivered.
 */
#include "common/config_refresh_notice.h"

#include <string>

#include "common/hwnd_share.h"
#include "common/user_config.h"
#include "platform/win/os/channel_client.h"

namespace LM {

ConfigRefreshOutcome NotifyConfigRefresh(CUserConfig& config, DWORD wait_ms, DWORD send_ms,
                                         SettingsSaveFailure* failure) {
  CHwndShare share;
  std::wstring channel;
  if (share.OpenExisting() && share.WaitAndRead(&channel, wait_ms)) {
    win::ChannelMessage message;
    message.kind = WM_CONFIG_REFRESH;
    // Any other send result, like a missing share or an unread channel name, falls through to
    // saving the ini below.
    if (win::SendChannelMessage(channel, message, nullptr, send_ms) ==
        win::SendResult::kDelivered) {
      return ConfigRefreshOutcome::kSettingsProgramNotified;
    }
  }
  share.Close();
  const SettingsSaveFailure saved = config.Save();
  if (failure) *failure = saved;
  return saved == SettingsSaveFailure::kNone ? ConfigRefreshOutcome::kSavedIni
                                             : ConfigRefreshOutcome::kSaveFailed;
}

}  // namespace LM
