/*
 * Paints three small icons at run time instead of loading image files. Each painting function is
 * handed to one helper that prepares a transparent, antialiased 16 by 16 pixmap and wraps the
 * result in a QIcon. ConverterImages returns them as folder, start arrow, database.
 */
#include "converter/ConverterImages.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <functional>

namespace {

QIcon draw(const std::function<void(QPainter&)>& paint)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap's contents are undefined, so it is cleared to transparent first; only the
    // drawn shape then shows.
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
    // Half-pixel coordinates put the one-pixel pen strokes on pixel centres, so antialiasing keeps
    // the outlines sharp.
    p.drawPolygon(QPolygonF({{1.5, 3.5}, {6.5, 3.5}, {8, 5}, {14.5, 5}, {14.5, 13.5}, {1.5, 13.5}}));
    p.setBrush(QColor(0xf8, 0xdc, 0x7a));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void start(QPainter& p)
{
    p.setPen(QColor(0x1d, 0x6b, 0x2a));
    p.setBrush(QColor(0x3c, 0xb3, 0x4f));
    p.drawPolygon(QPolygonF({{1.5, 5.5}, {8.5, 5.5}, {8.5, 2}, {14.5, 8}, {8.5, 14}, {8.5, 10.5}, {1.5, 10.5}}));
}

void database(QPainter& p)
{
    p.setPen(QColor(0x24, 0x4a, 0x86));
    p.setBrush(QColor(0x6a, 0x9a, 0xe0));
    p.drawRect(QRectF(2.5, 4, 11, 8.5));
    p.drawEllipse(QRectF(2.5, 10, 11, 4.5));
    p.setBrush(QColor(0xa8, 0xc6, 0xf0));
    p.drawEllipse(QRectF(2.5, 1.5, 11, 4.5));
}

} // namespace

std::array<QIcon, 3> ConverterImages()
{
    return {draw(folder), draw(start), draw(database)};
}
