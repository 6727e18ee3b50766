/*
 * Runs net_tool's data subcommands. RunDataCommand looks up the first argument in a table of names
 * and operand counts and checks the operand count. It then hands the operands to one helper per
 * command; each helper writes its result to out and its reason to err, and returns one of three
 * exit statuses. The cipher commands build their cipher only after CipherFromRun has checked the
 * key run.
 */
#include "tests/tools/net_tool/data_commands.h"

#include <iostream>

#include "common/cipher.h"
#include "common/dat_lib.h"
#include "common/machine_id.h"
#include "common/seven_zip_package.h"
#include "common/string_conversion.h"

namespace {

// The exit statuses: success, a command that ran and failed, and a malformed call.
constexpr int kSuccess = 0;
constexpr int kFailure = 1;
constexpr int kUsage = 2;

const char* FailureText(LM::C7zFailure failure) {
  switch (failure) {
    case LM::C7zFailure::kNone: return "no failure";
    case LM::C7zFailure::kUnreadable: return "the archive cannot be read";
    case LM::C7zFailure::kNotArchive: return "not a 7z archive";
    case LM::C7zFailure::kDamaged: return "the archive is damaged";
    case LM::C7zFailure::kTooManyEntries: return "too many entries";
    case LM::C7zFailure::kTooLarge: return "too large when decoded";
    case LM::C7zFailure::kNoArchive: return "the archive holds no file";
    case LM::C7zFailure::kUnsafeEntry: return "an entry would leave the target folder";
    case LM::C7zFailure::kWriteFailed: return "a file could not be written";
  }
  // Reached only for a value outside the listed enumerators, since every case returns.
  return "unknown failure";
}

// The cipher of a 48-character run "0-9A-F": 32 key characters, then 16
// vector characters, used as characters. Runs are key material: never echoed.
bool CipherFromRun(const std::string& run, LM::CCipher* cipher) {
  // The run must be exactly kKeyBytes plus kVectorBytes characters; the first kKeyBytes characters
  // are the key and the rest the vector.
  if (run.size() != LM::CCipher::kKeyBytes + LM::CCipher::kVectorBytes) return false;
  for (const char c : run) {
    // Only digits and uppercase A to F pass; a single lowercase letter or space rejects the whole
    // run.
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  *cipher = LM::CCipher(run.data(), run.data() + LM::CCipher::kKeyBytes);
  return true;
}

int PackedFile(const std::string& path, std::ostream& out, std::ostream& err) {
  LM::DatLibContent content;
  if (!LM::DatLib::ReadFile(LM::UTF8ToUnicode(path), content)) {
    err << "kpdf: " << path << " is no readable packed data file\n";
    return kFailure;
  }
  out.write(content.payload(), content.payload_size());
  // The raw payload gets no line break; a failed write to out is reported as failure through the
  // stream state.
  return out ? kSuccess : kFailure;
}

int Unpack(const std::string& archive, const std::string& folder, std::ostream& out,
           std::ostream& err) {
  LM::C7zPackage package;
  if (!package.OpenFile(LM::UTF8ToUnicode(archive))) {
    err << "unpack: " << archive << ": " << FailureText(package.LastFailure()) << '\n';
    return kFailure;
  }
  // The count comes from the opened package before extraction, and it is what gets printed on
  // success.
  const std::uint32_t count = package.Count();
  package.SetTargetFolder(LM::UTF8ToUnicode(folder));
  if (!package.ExtractAll()) {
    err << "unpack: " << archive << ": " << FailureText(package.LastFailure()) << '\n';
    return kFailure;
  }
  out << count << " files\n";
  return kSuccess;
}

int Cipher(bool encrypt, const std::string& run, const std::string& text, std::ostream& out,
           std::ostream& err) {
  LM::CCipher cipher;
  if (!CipherFromRun(run, &cipher)) {
    err << (encrypt ? "encrypt" : "decrypt") << ": the key run is not 48 characters 0-9A-F\n";
    return kUsage;
  }
  const std::string result = encrypt ? cipher.EncryptBase64(text) : cipher.DecryptBase64(text);
  // An empty result counts as failure only for non-empty input; empty text prints an empty line
  // and succeeds.
  if (result.empty() && !text.empty()) {
    err << (encrypt ? "encrypt: failed\n" : "decrypt: damaged text or wrong key\n");
    return kFailure;
  }
  out << result << '\n';
  return kSuccess;
}

}  // namespace

int RunDataCommand(const std::vector<std::string>& args, bool* handled) {
  return RunDataCommand(args, handled, std::cout, std::cerr);
}

int RunDataCommand(const std::vector<std::string>& args, bool* handled, std::ostream& out,
                   std::ostream& err) {
  struct Command {
    const char* name;
    std::size_t operands;
    const char* usage;
  };
  static const Command kCommands[] = {
      {"kpdf", 1, "kpdf FILE"},
      {"unpack", 2, "unpack ARCHIVE DIR"},
      {"encrypt", 2, "encrypt RUN TEXT"},
      {"decrypt", 2, "decrypt RUN B64"},
      {"machine-id", 0, "machine-id"},
  };
  *handled = false;
  // With no subcommand at all, returns the usage status and leaves handled false.
  if (args.empty()) return kUsage;
  const Command* command = nullptr;
  // The names are distinct, so at most one entry matches.
  for (const Command& candidate : kCommands) {
    if (args[0] == candidate.name) command = &candidate;
  }
  if (command == nullptr) return kUsage;
  *handled = true;
  // handled is already true here, so a known command with the wrong operand count is reported as a
  // wrong call, not passed on; e.g. "unpack a.7z" has two arguments where three are needed.
  if (args.size() != command->operands + 1) {
    err << "usage: net_tool " << command->usage << '\n';
    return kUsage;
  }
  const std::string& name = args[0];
  if (name == "kpdf") return PackedFile(args[1], out, err);
  if (name == "unpack") return Unpack(args[1], args[2], out, err);
  if (name == "encrypt" || name == "decrypt") {
    return Cipher(name == "encrypt", args[1], args[2], out, err);
  }
  // Only machine-id reaches this point, since every other table entry returns above.
  std::wstring id;
  LM::GetMachineId(id);
  out << LM::UnicodeToUTF8(id) << '\n';
  return kSuccess;
}
