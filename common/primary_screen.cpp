/*
 * Forwards the primary screen size query to the platform display code.
 */
#include "common/primary_screen.h"

#include "platform/win/display/primary_screen.h"

namespace LM {

std::optional<SIZE> PrimaryScreenSize() { return win::PrimaryScreenSize(); }

}  // namespace LM
