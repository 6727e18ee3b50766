#pragma once
// The cipher of the distribution-channel id the user ini holds enciphered: its own key run
// ([ProConfig] ChannelCipherKey, else the build's), base64 text without line breaks.
// Every failure, a missing or malformed run included, gives an empty text.

#include <string>

namespace LM::assist {

class ChannelCipher {
 public:
  static std::string Encrypt(const std::string& plaintext);
  static std::string Decrypt(const std::string& text);
};

}  // namespace LM::assist
