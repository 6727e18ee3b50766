#pragma once
// The daily job's third step: the plug-in and skin rule update from the
// plug-in server, when one is set.

#include <atomic>

namespace LM::assist {

// Runs on the daily job's thread after the statistics post; returns once its
// work is done or `cancel` is raised.
void RunPluginRulesStep(const std::atomic<bool>* cancel);

}  // namespace LM::assist
