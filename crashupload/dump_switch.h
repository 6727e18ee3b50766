#pragma once
// Whether the uploader was asked to send: the switch "dump" read as the
// suite's other programs read switches ("--" or "-", the name in any case,
// an optional "=value" that does not matter here, "--" ending the switches).
// The uploader links no Qt, so it cannot use the base library's parser.

namespace internal {

bool HasDumpSwitch(int argc, const char* const* argv);

}  // namespace internal
