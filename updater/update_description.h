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

// Why a description could not be read; kNone when it was.
enum class DescriptionProblem {
  kNone,
  kNoData,         // no bytes at all
  kTooDeep,        // nested deeper than kMaxDescriptionNesting
  kInvalidUtf8,    // not UTF-8 text
  kNotWellFormed,  // not a whole XML document (cut off, damaged)
  kNoRoot,         // no root element "update"
};

// Reads the description and says why it could not. A record is filled only
// for kNone and kNoRoot leaves it as it was.
DescriptionProblem ReadUpdateDescription(const char* data, std::size_t size,
                                         UpdateDescription& record);

// A short English reason for the log.
const char* DescriptionProblemText(DescriptionProblem problem);

// Reads `size` bytes at `data` into `record`. False for no data, a document
// nested deeper than kMaxDescriptionNesting, or one without the root element
// "update" (name compared exactly). A body that is not well-formed XML
// returns true and leaves the record as it was, so its version reads as
// invalid and is never newer. Child names compare ignoring ASCII case; an
// element whose first child is not text leaves its field as it was; the last
// of repeated elements wins.
bool ParseUpdateDescription(const char* data, std::size_t size, UpdateDescription& record);
