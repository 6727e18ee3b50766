#pragma once
// The capture program's texts, looked up in the suite's language files in
// the language the user chose for the viewer.

#include <QString>

namespace LM::capture {

// Reads the chosen language from the user's settings and the language
// files beside the program. Without them every text is empty.
void InitCaptureLanguage();

// The text of an "IDS_CAPTURE_" key in the current language; empty when the
// files lack it.
QString CaptureText(const wchar_t* key);

}  // namespace LM::capture
