/*
 * Draws the application mark into a transparent square pixmap at eight sizes from 16 to 256 and
 * gathers them into one QIcon. The window and the tray can each take a pixmap drawn at their own
 * size rather than a scaled one.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace nuvra::app {

namespace {

QPixmap drawMark(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything after this is drawn on a 64-unit grid. At size 16 the factor is 0.25, so the 64×64
  // rounded square fills the 16-pixel pixmap exactly.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x4f, 0xb3, 0x9c));
  p.drawRoundedRect(QRectF(0, 0, 64, 64), 16, 16);
  // The "N" of the mark, on the same 64-unit grid as ui/shared/mark.svg.
  QPainterPath n;
  n.moveTo(18, 46);
  n.lineTo(18, 18);
  n.lineTo(24, 18);
  n.lineTo(40, 36);
  n.lineTo(40, 18);
  n.lineTo(46, 18);
  n.lineTo(46, 46);
  n.lineTo(40, 46);
  n.lineTo(24, 28);
  n.lineTo(24, 46);
  n.closeSubpath();
  p.setBrush(QColor(0x04, 0x11, 0x0d));
  p.drawPath(n);
  return pixmap;
}

}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(drawMark(size));
  return icon;
}

}  // namespace nuvra::app
