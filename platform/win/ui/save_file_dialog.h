#pragma once
// Qt's own save dialog, letting through every name the user types for the
// save to judge. Qt measures a new name against the folder's longest name in
// characters, where the file system counts bytes: a long name in plain
// ASCII greys out Save and is refused without a word, while a Chinese name
// of as many bytes gets through to the save's check, which says why. Here
// both reach that check. Its files are typed by their names only, never
// read on the window's thread.

#include <QFileDialog>

namespace LM::win {

class SaveFileDialog : public QFileDialog {
 public:
  explicit SaveFileDialog(QWidget* parent, const QString& caption = QString(),
                          const QString& directory = QString(), const QString& filter = QString());

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Whether Qt would refuse the typed name only for its length.
  bool RefusedForLength() const;

  bool enabling_ = false;
};

}  // namespace LM::win
