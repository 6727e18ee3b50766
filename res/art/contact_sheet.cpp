/*
 * Renders every catalogued picture at twice scale, and every icon as a strip of its sizes, then
 * packs them left to right into rows on one fixed-width sheet. Items() gathers each label, image
 * and background choice. DrawContactSheet first places all cells, sizes the sheet from the last
 * row, then paints backgrounds, images and, only when an application object exists, labels.
 */
#include "res/art/contact_sheet.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "res/art/canvas.h"
#include "res/art/palette.h"
#include "res/art/picture_catalog.h"

namespace LM::art {
namespace {

constexpr int kSheetWidth = 1800;
constexpr int kGap = 16;
constexpr int kLabelHeight = 30;
constexpr int kScale = 2;

struct Item {
  QString label;
  QImage image;
  bool onDark = false;
};

// Light 8-pixel squares on a near-white ground, shifted by one square on alternate rows; the clip
// keeps squares at the right edge inside the rect.
void Checker(QPainter& p, const QRect& rect) {
  p.save();
  p.setClipRect(rect);
  p.fillRect(rect, QColor(252, 252, 252));
  for (int y = rect.top(); y < rect.bottom(); y += 8)
    for (int x = rect.left() + ((y - rect.top()) / 8 % 2) * 8; x < rect.right(); x += 16)
      p.fillRect(QRect(x, y, 8, 8), QColor(230, 230, 230));
  p.restore();
}

std::vector<Item> Items() {
  std::vector<Item> items;
  for (const Picture& picture : AllPictures())
    items.push_back({QString::fromStdString(picture.folders.front() + "/" + picture.name),
                     RenderPicture(picture, kScale), picture.onDark});
  for (const IconFile& icon : AllIcons()) {
    // The icon's sizes side by side, each at its own pixels.
    QImage strip = NewCanvas(QSize(16 + 32 + 48 + 256 + 3 * 8, 256));
    QPainter p(&strip);
    int x = 0;
    for (int size : kIconSizes) {
      p.drawImage(x, 256 - size, RenderIcon(icon, size));
      x += size + 8;
    }
    p.end();
    items.push_back(
        {QString::fromStdString(icon.folders.front() + "/" + icon.name + ".ico"), strip});
  }
  return items;
}

}  // namespace

QImage DrawContactSheet() {
  const std::vector<Item> items = Items();
  const bool labels = QGuiApplication::instance() != nullptr;

  // Flow layout: rows as wide as the sheet.
  std::vector<QRect> places;
  int x = kGap, y = kGap, rowHeight = 0;
  for (const Item& item : items) {
    const QSize cell(std::max(item.image.width(), 150), item.image.height() + kLabelHeight);
    // Wraps only when the cell would overrun the right margin and the row already holds something,
    // so an over-wide cell gets a row of its own. Example: at x 1500 a 376-wide icon strip needs
    // 1500 + 376 + 16 = 1892 > 1800, so it starts a new row.
    if (x + cell.width() + kGap > kSheetWidth && x > kGap) {
      x = kGap;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    places.emplace_back(QPoint(x, y), cell);
    x += cell.width() + kGap;
    rowHeight = std::max(rowHeight, cell.height());
  }
  QImage sheet(kSheetWidth, y + rowHeight + kGap, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(kViewBackground);
  QPainter p(&sheet);
  if (labels) p.setFont(QFont(QStringLiteral("Sans"), 9));
  for (size_t i = 0; i < items.size(); ++i) {
    const QRect imageRect(places[i].topLeft(), items[i].image.size());
    if (items[i].onDark)
      p.fillRect(imageRect, QColor(60, 60, 60));
    else
      Checker(p, imageRect);
    p.drawImage(imageRect.topLeft(), items[i].image);
    if (labels) {
      p.setPen(kGlyphStrong);
      // The text box reaches into the gap after the cell, giving a long label a little more room.
      p.drawText(QRect(places[i].left(), imageRect.bottom() + 4, places[i].width() + kGap,
                       kLabelHeight - 4),
                 Qt::AlignLeft | Qt::AlignTop, items[i].label);
    }
  }
  p.end();
  return sheet;
}

}  // namespace LM::art
