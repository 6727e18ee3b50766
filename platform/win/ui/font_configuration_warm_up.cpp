#include "platform/win/ui/font_configuration_warm_up.h"

#include <pthread.h>

#include <system_error>

#ifdef LUMO_WIN_UI_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace LM::win {

FontConfigurationWarmUp::FontConfigurationWarmUp() {
#ifdef LUMO_WIN_UI_HAVE_FONTCONFIG
  try {
    thread_ = std::thread([] {
      pthread_setname_np(pthread_self(), "FontConfig");
      FcInit();
    });
  } catch (const std::system_error&) {
    // No thread: the toolkit reads the configuration when it needs it.
  }
#endif
}

FontConfigurationWarmUp::~FontConfigurationWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace LM::win
