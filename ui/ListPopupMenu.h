#pragma once

#include <QObject>

class QAbstractItemView;
class QMenu;

// A list's or grid's popup menu: a right click opens it at the mouse, the Menu key and Shift+F10 at the
// current row, so its commands are reached without a mouse as well. It lives as long as the list.
class TListPopupMenu : public QObject
{
public:
    TListPopupMenu(QAbstractItemView* view, QMenu* menu);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    QMenu* m_menu;
};
