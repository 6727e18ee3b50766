// lumo_pack: packs resource folders into one zip package at build time.
//
//   lumo_pack --output <package> [--password-file <file> | --password-env <name>]
//             <folder>...
//
// The password never travels on the command line (build logs print command
// lines): it is read from a file (its first line) or an environment variable,
// and it is never printed.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "res/tools/zip_packer.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

int Usage(const std::string& problem) {
  std::cerr << "lumo_pack: " << problem << "\n"
            << "usage: lumo_pack --output <package> [--password-file <file> | "
               "--password-env <name>] <folder>...\n";
  return kUsage;
}

bool ReadPasswordFile(const std::string& path, std::string* password) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::getline(in, *password);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The zip format stores local time; UTC makes the bytes the same everywhere.
  setenv("TZ", "UTC", 1);
  tzset();

  std::string output, passwordFile, passwordEnv;
  std::vector<std::filesystem::path> folders;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    if (arg == "--output") {
      if (!value(&output)) return Usage("--output needs a file");
    } else if (arg == "--password-file") {
      if (!value(&passwordFile)) return Usage("--password-file needs a file");
    } else if (arg == "--password-env") {
      if (!value(&passwordEnv)) return Usage("--password-env needs a name");
    } else if (arg.rfind("--", 0) == 0) {
      return Usage("unknown option " + arg);
    } else {
      folders.emplace_back(arg);
    }
  }
  if (output.empty() || folders.empty()) return Usage("an output and a folder are needed");
  if (!passwordFile.empty() && !passwordEnv.empty())
    return Usage("give the password one way only");

  std::string password;
  if (!passwordFile.empty()) {
    if (!ReadPasswordFile(passwordFile, &password)) {
      std::cerr << "lumo_pack: cannot read the password file " << passwordFile << "\n";
      return kFailed;
    }
  } else if (!passwordEnv.empty()) {
    const char* text = std::getenv(passwordEnv.c_str());
    password = text ? text : "";
  }
  if ((!passwordFile.empty() || !passwordEnv.empty()) && password.empty()) {
    // An encrypted package was asked for: never fall back to a plain one.
    std::cerr << "lumo_pack: the password is empty\n";
    return kFailed;
  }

  std::vector<LM::pack::PackageFile> files;
  std::string error;
  if (!LM::pack::CollectPackageFiles(folders, &files, &error) ||
      !LM::pack::WriteZipPackage(output, files, password, &error)) {
    std::cerr << "lumo_pack: " << error << "\n";
    return kFailed;
  }
  return 0;
}
