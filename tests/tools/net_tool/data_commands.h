#pragma once
// The net_tool subcommands over the data side of the online services:
//   kpdf FILE            the payload of a packed data file, as stored (UTF-8)
//   unpack ARCHIVE DIR   a 7z package unpacked below DIR
//   encrypt RUN TEXT     TEXT enciphered with the 48-character key run, base64
//   decrypt RUN B64      the reverse
//   machine-id           this machine's device id
// `args` starts with the subcommand; the program's own options are taken off
// before. Results go to `out` (a line break after each but kpdf's payload),
// reasons to `err`. Exit status 0 on success, 1 on failure, 2 for a wrong
// call; *handled is false, and nothing is done, for any other subcommand.

#include <ostream>
#include <string>
#include <vector>

int RunDataCommand(const std::vector<std::string>& args, bool* handled);
int RunDataCommand(const std::vector<std::string>& args, bool* handled, std::ostream& out,
                   std::ostream& err);
