/*
 * Runs the preferences program and returns its result as the process's exit code.
 */
#include "config/prefs_main.h"

int main() { return LM::RunPrefs(); }
