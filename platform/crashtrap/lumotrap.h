#pragma once
// The crash-report library's C interface (libLumotrap.so beside the
// programs). After LumotrapInit, a fatal signal (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT) writes "<version>_<pid>_<YYYYMMDD-HHMMSS>.dmp" (UTC) into
// the dump folder beside the program, or into
// $XDG_DATA_HOME/LumoImagebox/dump/ when that folder cannot be written; then
// the signal takes its default action. The report is text: the signal, the
// faulting address and registers, and the process' memory map.

extern "C" {

// version: UTF-8 text for the file name and the report (characters other
// than letters, digits, ".", "-" and "_" become "_"); flags: unused, pass 0.
// Calling it again takes the new version and looks for the folder again.
// Returns 1 when the handlers are in place.
int LumotrapInit(const char* version, int flags);

// Puts back the handlers that were there before LumotrapInit. Returns 1 when
// it removed ours, 0 when none were installed.
int LumotrapEnd();

}  // extern "C"
