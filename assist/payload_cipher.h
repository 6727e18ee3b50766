#pragma once
// The cipher of the plain text of the statistics and feedback posts: its own key run
// ([ProConfig] PayloadCipherKey, else the build's), base64 text without line breaks.
// Every failure, a missing or malformed run included, gives an empty text.

#include <string>

namespace LM::assist {

class PayloadCipher {
 public:
  static std::string Encrypt(const std::string& plaintext);
  static std::string Decrypt(const std::string& text);
};

}  // namespace LM::assist
