/*
 * Lets the user resize grid rows by dragging their lower lines. An event filter on the viewport
 * watches the mouse. Moving near a line shows the split cursor, a left press there records the
 * row, y and height, moves while dragging set the height, and release ends the drag.
 */
#include "ui/GridRowSizer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

namespace {

// How close to a row's line the mouse grabs it.
constexpr int kGrip = 2;
constexpr int kMinimumHeight = 8;

} // namespace

TGridRowSizer::TGridRowSizer(QTableView* grid)
    : QObject(grid)
    , m_grid(grid)
{
    m_grid->viewport()->setMouseTracking(true);
    m_grid->viewport()->installEventFilter(this);
}

int TGridRowSizer::RowLineAt(int y) const
{
    // E.g. for a row from y 0 to 20 and y 21: probe 19 finds it, its bottom 20 is 1 away, so it is
    // returned.
    for (const int probe : {y - kGrip, y, y + kGrip}) {
        const int row = m_grid->rowAt(probe);
        if (row < 0)
            continue;
        const int bottom = m_grid->rowViewportPosition(row) + m_grid->rowHeight(row);
        if (qAbs(bottom - y) <= kGrip)
            return row;
    }
    return -1;
}

bool TGridRowSizer::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* viewport = m_grid->viewport();
    if (watched != viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        if (m_row >= 0) {
            // E.g. start height 20 at y 20, moved to y 5: this gives 5, raised to kMinimumHeight
            // 8.
            m_grid->setRowHeight(m_row, qMax(kMinimumHeight, m_startHeight + y - m_startY));
            return true;
        }
        if (RowLineAt(y) >= 0)
            viewport->setCursor(Qt::SplitVCursor);
        else
            viewport->unsetCursor();
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        const int y = mouse->position().toPoint().y();
        const int row = RowLineAt(y);
        if (row < 0)
            return false;
        m_row = row;
        m_startY = y;
        m_startHeight = m_grid->rowHeight(row);
        // Eaten so the grid does not select the row under the line.
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_row < 0 || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        m_row = -1;
        return true;
    case QEvent::Leave:
        if (m_row < 0)
            viewport->unsetCursor();
        return false;
    default:
        return false;
    }
}
