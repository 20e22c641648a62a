#include "ui/ListPopupMenu.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

TListPopupMenu::TListPopupMenu(QAbstractItemView* view, QMenu* menu)
    : QObject(view)
    , m_view(view)
    , m_menu(menu)
{
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menu->popup(m_view->viewport()->mapToGlobal(at)); });
    m_view->installEventFilter(this);
}

bool TListPopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view)
        return false;
    bool byKeys = false;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        byKeys = (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
    }
    // Where the platform turns the Menu key into a context menu request, that request comes first.
    if (event->type() == QEvent::ContextMenu)
        byKeys = static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    if (!byKeys)
        return false;
    // Under the current row's first cell, inside the list; at its top left corner without a current row.
    const QRect row = m_view->visualRect(m_view->currentIndex());
    QPoint at = row.isValid() ? row.bottomLeft() : QPoint(0, 0);
    at.setY(qBound(0, at.y(), m_view->viewport()->height() - 1));
    m_menu->popup(m_view->viewport()->mapToGlobal(at));
    return true;
}
