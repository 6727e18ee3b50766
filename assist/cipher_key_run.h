#pragma once
// The 48-character key runs of the online services' two ciphers: 32 key
// characters then 16 vector characters, each "0"-"9" or "A"-"F", used as they
// stand. Config.ini ([ProConfig]) overrides the run the build gave. Runs are
// key material: never log them.

#include <string>

#include "common/cipher.h"

namespace LM::assist {

// True for 48 characters, each "0"-"9" or "A"-"F".
bool IsCipherKeyRun(const std::string& run);

// Builds the cipher from the [ProConfig] value `config_key`, else from
// `build_run`; false (and a zeroed cipher) when the chosen run is not of the
// stated form.
bool CipherFromKeyRun(const char* config_key, const char* build_run, CCipher* cipher);

// Base64 text of the enciphered text, and back, with the cipher of that key
// run; empty for empty input and on every failure, a malformed run included.
std::string EncryptWithKeyRun(const char* config_key, const char* build_run,
                              const std::string& plaintext);
std::string DecryptWithKeyRun(const char* config_key, const char* build_run,
                              const std::string& text);

}  // namespace LM::assist
