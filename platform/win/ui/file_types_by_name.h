#pragma once
// The Type column of Qt's own file dialogs, told by each file's name alone.
// Qt's own provider types a file by its content whenever its name leaves the
// type open (a camera's .THM and .XMP beside each photo, a name without an
// extension), and does so on the window's thread each time the dialog lists
// a folder: a folder of a thousand photos with their sidecars held the
// window a third of a second at every visit. Names are typed once per
// extension; the icons stay Qt's.

#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QString>

namespace LM::win {

class FileTypesByName : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override;

 private:
  QMimeDatabase names_;
  // Extension to the text its files show: a folder holds few kinds of file,
  // and telling even one by its name takes Qt a list of patterns.
  mutable QHash<QString, QString> byExtension_;
};

// The one provider of the window's thread, which every dialog may keep for
// as long as it lives: its model asks it until the model's very end.
FileTypesByName& SharedFileTypesByName();

}  // namespace LM::win
