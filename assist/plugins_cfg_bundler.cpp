/*
 * Runs the daily add-on update. Start checks the server base and the day recorded in the profile,
 * and RequestRules fetches the rule file over https into memory. ParseRules then parses it and
 * hands the skin and plug-ins to a PluginInstaller that shares the stop flag. The day is written
 * back only after a full, uncancelled success, so any failure lets the next Start run again.
 */
#include "assist/plugins_cfg_bundler.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

#include "assist/https_fetch.h"
#include "assist/plugin_installer.h"
#include "assist/plugin_rules.h"
#include "common/profile_service.h"
#include "common/service_servers.h"
#include "platform/base/logging.h"

namespace LM::assist {
namespace {

// system_clock counts UTC time, so flooring to days gives the UTC date. Only its day of the month,
// 1 to 31, is returned and compared with the stored value.
int ClockUtcDay() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(static_cast<unsigned>(std::chrono::year_month_day(today).day()));
}

bool IsHttpsBase(const std::wstring& base) {
  return IsServerBase(base) && HttpsFetch::IsHttpsUrl(base);
}

}  // namespace

PluginsCfgBundler::PluginsCfgBundler(std::function<int()> utc_day)
    : utc_day_(utc_day ? std::move(utc_day) : std::function<int()>(ClockUtcDay)) {}

int PluginsCfgBundler::Today() const { return utc_day_(); }

bool PluginsCfgBundler::Start(const std::wstring& base, const std::atomic<bool>* cancel) {
  if (base.empty()) {
    last_outcome_ = RulesOutcome::kNoServer;
    return false;
  }
  if (!IsHttpsBase(base)) {
    LOG(WARNING) << "Plug-in server \"" << base << "\" is no https server address; no add-on update";
    last_outcome_ = RulesOutcome::kNoServer;
    return false;
  }
  // Only the day number is compared: a run recorded on the 5th holds back Start on any later 5th
  // until another day's run is recorded.
  if (ProfileService::GetInstance()->GetInteger(kDayKey) == Today()) {
    last_outcome_ = RulesOutcome::kNotDue;
    return false;
  }
  last_outcome_ = RequestRules(base, cancel);
  return true;
}

RulesOutcome PluginsCfgBundler::RequestRules(const std::wstring& base,
                                             const std::atomic<bool>* cancel) {
  // The check is repeated here because RequestRules can be called without Start.
  if (!IsHttpsBase(base)) {
    LOG(WARNING) << "Plug-in server \"" << base << "\" is no https server address; no add-on update";
    return RulesOutcome::kNoServer;
  }
  std::wstring address = base;
  if (address.back() == L'/') address.pop_back();
  address += kRulePath;
  std::string body;
  const FetchFailure failure = HttpsFetch(cancel).ToMemory(address, PluginRules::kMaxBytes, body);
  if (failure != FetchFailure::kNone) {
    LOG(WARNING) << "Could not fetch the add-on rules from " << address << ": "
                 << FetchFailureText(failure);
    return RulesOutcome::kFetchFailed;
  }
  return ParseRules(body.data(), body.size(), cancel);
}

RulesOutcome PluginsCfgBundler::ParseRules(const void* bytes, std::size_t count,
                                           const std::atomic<bool>* cancel) {
  bool all_in_place = true;
  try {
    PluginRules rules;
    const RulesParse parse = PluginRules::Parse(bytes, count, rules);
    if (parse != RulesParse::kOk) {
      LOG(WARNING) << "Add-on rules refused (" << static_cast<int>(parse) << ")";
      return RulesOutcome::kRefused;
    }
    if (rules.empty()) return RulesOutcome::kNothingNamed;
    // Both parts must be in place; one's success does not hide the other's
    // failure.
    if (rules.has_skin) all_in_place = InstallSkin(rules.skin, cancel);
    // "&& all_in_place" comes after the call, so the plug-ins are installed even when the skin
    // failed.
    if (!rules.plugins.empty()) all_in_place = InstallPlugins(rules.plugins, cancel) && all_in_place;
  } catch (const std::exception& error) {
    LOG(WARNING) << "Add-on update stopped: " << error.what();
    return RulesOutcome::kInstallFailed;
  }
  // A raised stop flag fails the run even when every install reported success, so the day is not
  // recorded for a run that was cut short.
  if (!all_in_place || (cancel != nullptr && cancel->load())) return RulesOutcome::kInstallFailed;
  ProfileService* profile = ProfileService::GetInstance();
  profile->SetInteger(kDayKey, Today());
  // A failed save is only logged, and the outcome stays kInstalled.
  if (!profile->Save()) LOG(WARNING) << "Could not record the add-on update day";
  return RulesOutcome::kInstalled;
}

bool PluginsCfgBundler::InstallSkin(const SkinItem& skin, const std::atomic<bool>* cancel) {
  return Succeeded(PluginInstaller(cancel).InstallSkin(skin));
}

bool PluginsCfgBundler::InstallPlugins(const std::map<std::wstring, PluginItem>& plugins,
                                       const std::atomic<bool>* cancel) {
  return PluginInstaller(cancel).InstallPlugins(plugins);
}

}  // namespace LM::assist
