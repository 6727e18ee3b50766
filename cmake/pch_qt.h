// Qt's headers that most of our window and drawing code includes, for the
// targets that link Qt Widgets (cmake/LumoTargets.cmake, _lumo_assign_pchs).
// Those targets are compiled with QT_NO_KEYWORDS: this header brings Qt into
// sources that never included it, where a plain name such as `emit` or
// `signals` must not become a macro (none of our code uses Qt's keywords).
#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
