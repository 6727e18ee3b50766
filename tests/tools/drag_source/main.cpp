// A drag source as a file manager is one, for the drop scenario: a small
// window at the top left of the screen that, at a press of the left button,
// drags the file named on its command line offering Copy, Move and Link,
// with Move proposed (a plain drag between folders). It appends to the
// report file each action the target proposes while the pointer moves
// ("hover Copy") and, when the drag ends, the action the target chose
// ("ended Copy"). It stays until it is ended (at most a minute), as a file
// manager does: the target reads the dragged names after the drop.
// With "move-only" it offers Move alone, as a source that can only move.
//
// drag_source <file> <report file> [move-only]

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

const char* ActionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction: return "Copy";
    case Qt::MoveAction: return "Move";
    case Qt::LinkAction: return "Link";
    default: return "Ignore";
  }
}

class DragSource : public QWidget {
 public:
  DragSource(QString file, QString report, Qt::DropActions offered)
      : file_(std::move(file)), report_(std::move(report)), offered_(offered) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(file_)});
    drag->setMimeData(mime);
    QObject::connect(drag, &QDrag::actionChanged,
                     [this](Qt::DropAction action) { Report("hover", action); });
    const Qt::DropAction chosen =
        drag->exec(offered_, Qt::MoveAction);
    Report("ended", chosen);
    QTimer::singleShot(60000, [] { QApplication::quit(); });
  }

 private:
  void Report(const char* what, Qt::DropAction action) {
    QFile out(report_);
    if (!out.open(QIODevice::Append)) return;
    out.write(QByteArray(what) + " " + ActionName(action) + "\n");
  }

  QString file_;
  QString report_;
  Qt::DropActions offered_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3 && !(argc == 4 && QByteArray(argv[3]) == "move-only")) return 2;
  const Qt::DropActions offered =
      argc == 4 ? Qt::DropActions(Qt::MoveAction)
                : Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  DragSource source(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), offered);
  source.setWindowTitle("drag source");
  source.setGeometry(10, 10, 160, 120);
  source.show();
  return app.exec();
}
