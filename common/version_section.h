#pragma once
// Version data compiled into our own programs and libraries: the texts a
// Windows build keeps in its version resource, as "Key=Value" lines in the
// ELF section ".lumo_version", where CFileVersionInfo finds them.
//
// Put one use in one source file of each binary, for example with values
// handed over from the build:
//   target_compile_definitions(Updater PRIVATE LUMO_FILE_VERSION="${PROJECT_VERSION}")
//   LUMO_VERSION_INFO("FileDescription=Updater\n"
//                     "FileVersion=" LUMO_FILE_VERSION "\n");
// Known keys: FileDescription, FileVersion, InternalName, CompanyName,
// LegalCopyright, OriginalFileName, ProductName, ProductVersion. Values are
// UTF-8 and run to the end of their line.

#define LUMO_VERSION_SECTION_NAME ".lumo_version"

#define LUMO_VERSION_INFO(text)                                                  \
  [[gnu::section(LUMO_VERSION_SECTION_NAME), gnu::used]] static const char      \
      kLumoVersionInfo[] = text
