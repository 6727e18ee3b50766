#pragma once
// The once-a-day background job (version-configuration refresh, usage
// statistics). The job itself is not built: starting it logs that and
// starts no thread. It records no day either, so the day's run is still due
// once the job exists.

namespace LM::assist {

// Returns at once. False: no job was started.
bool StartDailyAssist();

}  // namespace LM::assist
