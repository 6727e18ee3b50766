#include "assist/run_plugin_rules_step.h"

namespace LM::assist {

void RunPluginRulesStep(const std::atomic<bool>* /*cancel*/) {}

}  // namespace LM::assist
