#include "assist/daily_assist.h"

#include "platform/base/logging.h"

namespace LM::assist {

bool StartDailyAssist() {
  LOG(INFO) << "The daily background job is not part of this build; nothing was started";
  return false;
}

}  // namespace LM::assist
