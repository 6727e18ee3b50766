#pragma once
// Keeps the viewer's add-on files current: at most once a UTC day it fetches
// the rule file "/seepix/pl.dat" from the plug-in server, installs the skin
// resource and the plug-in files it names (see PluginInstaller), and records
// the day in [ProConfig] "UpdatePlugin" only when everything named is in
// place, so a failed run is tried again.
//
// It has no thread of its own: the daily job runs Start on its thread and
// raises the stop flag it passes to end the transfers at exit.

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "assist/plugin_item.h"
#include "assist/skin_item.h"

namespace LM::assist {

enum class RulesOutcome {
  kInstalled,      // everything named is installed or current; day recorded
  kNotDue,         // today's run already happened
  kNoServer,       // no base, or not an https server base
  kFetchFailed,    // the rule file did not arrive over https (or the stop flag)
  kRefused,        // too large, not a packed file, too deep, not XML, too many items
  kNothingNamed,   // neither a skin nor a plug-in
  kInstallFailed,  // some item is not in place
};

class PluginsCfgBundler {
 public:
  static constexpr const wchar_t* kRulePath = L"/seepix/pl.dat";
  static constexpr const char* kDayKey = "UpdatePlugin";

  // `utc_day` gives today's day of the month (UTC); empty: the clock's.
  explicit PluginsCfgBundler(std::function<int()> utc_day = {});

  // `base` is the plug-in server, "https://host[:port]"; an empty base, or
  // one that is not https, does nothing. True when the day's run was due and
  // went ahead (whatever its outcome, see last_outcome). `cancel` may be
  // null; it must outlive the call.
  bool Start(const std::wstring& base, const std::atomic<bool>* cancel);

  // The fetch, parse and installation of Start, without the day gate.
  RulesOutcome RequestRules(const std::wstring& base, const std::atomic<bool>* cancel);
  // Parses the rule file, installs what it names and records the day.
  RulesOutcome ParseRules(const void* bytes, std::size_t count, const std::atomic<bool>* cancel);

  bool InstallSkin(const SkinItem& skin, const std::atomic<bool>* cancel);
  bool InstallPlugins(const std::map<std::wstring, PluginItem>& plugins,
                      const std::atomic<bool>* cancel);

  RulesOutcome last_outcome() const { return last_outcome_; }

 private:
  int Today() const;

  std::function<int()> utc_day_;
  RulesOutcome last_outcome_ = RulesOutcome::kNotDue;
};

}  // namespace LM::assist
