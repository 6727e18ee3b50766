/*
 * Gives each kind of file (a folder, or a MIME type told by extension) a stable index into a
 * process-wide icon list, making its icon the first time the kind is seen. Both functions work
 * under one mutex, and entries are never removed, so an index stays valid.
 */
#include "platform/win/ui/shell_icons.h"

#include <map>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace LM {
namespace {

struct IconList {
  std::mutex mutex;
  std::map<QString, int> indexByKind;
  std::vector<QIcon> icons;
};

IconList& List() {
  static IconList list;
  return list;
}

QIcon IconForKind(bool folder, const QMimeType& mime) {
  if (folder) {
    QIcon icon = QIcon::fromTheme(QStringLiteral("folder"));
    return icon.isNull() ? QFileIconProvider().icon(QAbstractFileIconProvider::Folder) : icon;
  }
  QIcon icon = QIcon::fromTheme(mime.iconName());
  // Tries the theme icon for the exact type, then its generic family, then Qt's plain file icon.
  if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
  if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  return icon;
}

}  // namespace

bool GetShellIconListSize(int sizeCode, QSize* size) {
  // Fails without a widget application, as GetShellIconIndex does; each size code maps to a fixed
  // square size.
  if (!size || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  switch (sizeCode) {
    case kShellIconsLarge: *size = QSize(32, 32); return true;
    case kShellIconsSmall:
    case kShellIconsSysSmall: *size = QSize(16, 16); return true;
    case kShellIconsExtraLarge: *size = QSize(48, 48); return true;
    case kShellIconsJumbo: *size = QSize(256, 256); return true;
    default: return false;
  }
}

int GetShellIconIndex(const std::wstring& path) {
  if (path.empty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  QString name = QString::fromStdWString(path);
  // Backslash separators are turned into slashes so that QFileInfo reads the string as a path.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QFileInfo info(name);
  // isDir only stats the path; the type by extension never opens the file.
  const bool folder = info.isDir();
  const QMimeType mime =
      folder ? QMimeType() : QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  // A file with an unknown extension gets the database's default type, so all such files share one
  // index.
  const QString kind = folder ? QStringLiteral("inode/directory") : mime.name();

  IconList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  auto found = list.indexByKind.find(kind);
  if (found != list.indexByKind.end()) return found->second;
  // The new icon's index is the list's length before the push, so the third kind seen gets index
  // 2.
  const int index = static_cast<int>(list.icons.size());
  list.icons.push_back(IconForKind(folder, mime));
  list.indexByKind.emplace(kind, index);
  return index;
}

QIcon GetShellIcon(int index) {
  IconList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  if (index < 0 || index >= static_cast<int>(list.icons.size())) return {};
  return list.icons[static_cast<size_t>(index)];
}

}  // namespace LM
