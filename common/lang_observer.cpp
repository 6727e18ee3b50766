#include "common/lang_observer.h"

#include "common/lang_observer_list.h"

// Destruction unregisters this observer from the process-wide list.
CLangObserver::~CLangObserver() { LM::GetLangObserverList()->Remove(this); }
