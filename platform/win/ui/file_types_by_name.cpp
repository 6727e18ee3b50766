#include "platform/win/ui/file_types_by_name.h"

#include <QFileInfo>
#include <QMimeType>

namespace LM::win {

QString FileTypesByName::type(const QFileInfo& info) const {
  // Folders, drives and links to them are told without reading any file.
  if (!info.isFile()) return QFileIconProvider::type(info);
  // The whole of what follows the first dot, as written: "tar.gz" is not
  // "gz", and a few patterns tell capitals apart.
  const QString extension = info.completeSuffix();
  if (const auto known = byExtension_.constFind(extension); known != byExtension_.cend())
    return *known;
  const QMimeType mime = names_.mimeTypeForFile(
      extension.isEmpty() ? info.fileName() : QStringLiteral("x.") + extension,
      QMimeDatabase::MatchExtension);
  const QString text = mime.comment().isEmpty() ? mime.name() : mime.comment();
  // A name without an extension is told by itself ("Makefile"), not kept.
  if (!extension.isEmpty()) byExtension_.insert(extension, text);
  return text;
}

FileTypesByName& SharedFileTypesByName() {
  // Never destroyed: a dialog ending after the program's statics still has it.
  static FileTypesByName* const provider = new FileTypesByName;
  return *provider;
}

}  // namespace LM::win
