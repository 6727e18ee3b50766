#pragma once
// The update description the update server publishes ("spupd.dat"): an XML
// document whose root "update" names the newest version, its installer and
// the installer's digest. "linuxurl" and "linuxhash" mark an installer that
// runs here; readers that do not know them ignore them.

#include <cstddef>
#include <string>

struct UpdateDescription {
  // The bytes of each element's text, as parsed (UTF-8); empty when absent.
  std::string ver;
  std::string appurl;
  std::string hash;
  std::string linuxurl;
  std::string linuxhash;

  // Both Linux marks are present: the installer may be started here.
  bool HasLinuxInstaller() const { return !linuxurl.empty() && !linuxhash.empty(); }
};

// Deepest element nesting a description may have; deeper ones are refused.
inline constexpr int kMaxDescriptionNesting = 64;

// Reads `size` bytes at `data` into `record`. False for no data, a document
// nested deeper than kMaxDescriptionNesting, or one without the root element
// "update" (name compared exactly). A body that is not well-formed XML
// returns true and leaves the record as it was, so its version reads as
// invalid and is never newer. Child names compare ignoring ASCII case; an
// element whose first child is not text leaves its field as it was; the last
// of repeated elements wins.
bool ParseUpdateDescription(const char* data, std::size_t size, UpdateDescription& record);
