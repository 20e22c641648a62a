/*
 * Each public function paints a 16 x 16 icon by handing one painter routine to draw, which starts
 * from a cleared, antialiased pixmap. Coordinates end in .5 so that one-pixel outlines land on
 * whole pixels.
 */
#include "ui/widgets/DrawnImages.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace {

QIcon draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(16, 16);
    // A fresh pixmap's contents are undefined, so it is cleared first; everything around each
    // shape stays see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return QIcon(pixmap);
}

void folder(QPainter& p)
{
    p.setPen(QColor(0x8a, 0x6d, 0x1e));
    p.setBrush(QColor(0xf2, 0xc9, 0x4c));
    // The outline runs from the top left along to x 6.5, steps down to y 5 at x 8, then takes in
    // the full body down to y 13.5.
    p.drawPolygon(QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(QColor(0xf8, 0xdc, 0x7a));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void start(QPainter& p)
{
    p.setPen(QColor(0x1d, 0x6b, 0x2a));
    p.setBrush(QColor(0x3c, 0xb3, 0x4f));
    // A right arrow: a shaft from y 5.5 to 10.5 and a head from y 2 to 14 that meets at x 14.5.
    p.drawPolygon(QPolygonF({{1.5, 5.5}, {8.5, 5.5}, {8.5, 2}, {14.5, 8}, {8.5, 14}, {8.5, 10.5}, {1.5, 10.5}}));
}

void database(QPainter& p)
{
    p.setPen(QColor(0x24, 0x4a, 0x86));
    p.setBrush(QColor(0x6a, 0x9a, 0xe0));
    // The body rectangle, then a bottom ellipse and a lighter top ellipse drawn over it, make a
    // cylinder.
    p.drawRect(QRectF(2.5, 4, 11, 8.5));
    p.drawEllipse(QRectF(2.5, 10, 11, 4.5));
    p.setBrush(QColor(0xa8, 0xc6, 0xf0));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
}

void newFile(QPainter& p)
{
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{3.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {3.5, 14.5}}));
    // The folded corner is a line from (9.5, 1.5) down to (9.5, 4.5), then across to (12.5, 4.5).
    p.drawPolyline(QPolygonF({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}));
}

void save(QPainter& p)
{
    p.setPen(QColor(0x1f, 0x3a, 0x70));
    p.setBrush(QColor(0x3d, 0x6c, 0xc4));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(QColor(0xd0, 0xd8, 0xe8));
    p.drawRect(QRectF(4, 9, 8, 5.5));
}

void download(QPainter& p)
{
    p.setPen(QColor(0x1d, 0x5b, 0x8a));
    p.setBrush(QColor(0x4c, 0x9b, 0xd6));
    p.drawPolygon(QPolygonF({{5.5, 1.5}, {10.5, 1.5}, {10.5, 7}, {14, 7}, {8, 13}, {2, 7}, {5.5, 7}}));
    p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
}

void document(QPainter& p)
{
    newFile(p);
    p.setPen(QColor(0xc0, 0x50, 0x20));
    p.drawText(QRectF(3.5, 5, 9, 9), Qt::AlignCenter, QStringLiteral("<>"));
}

void ok(QPainter& p)
{
    p.setPen(QPen(QColor(0x1d, 0x8a, 0x2a), 2.5));
    p.drawPolyline(QPolygonF({{2.5, 8.5}, {6.5, 12.5}, {13.5, 3.5}}));
}

} // namespace

namespace images {

QIcon Folder()
{
    return draw(folder);
}
QIcon Start()
{
    return draw(start);
}
QIcon Database()
{
    return draw(database);
}
QIcon NewFile()
{
    return draw(newFile);
}
QIcon Save()
{
    return draw(save);
}
QIcon Download()
{
    return draw(download);
}
QIcon Document()
{
    return draw(document);
}
QIcon Ok()
{
    return draw(ok);
}

} // namespace images
