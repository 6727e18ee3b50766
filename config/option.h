#pragma once
// The settings dialog's tab button. The toolkit's option button already
// behaves as the tabs need (checked by a click or the focus, unchecking its
// checked sibling silently, never unchecked by the user); this class is the
// program's own "option", registered over the toolkit's so the dialog's
// layout gets it.

#include "platform/soui/s_option_button.h"

class SOption : public SOUI::SOptionButton {
  SOUI_CLASS_NAME(SOption, SOUI::SOptionButton, L"option")
};
