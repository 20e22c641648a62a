#pragma once

#include <QObject>

class QTableView;

// Lets the user drag the line under a row of a grid that shows no row header, to make the row taller
// or shorter. It lives as long as the grid.
class TGridRowSizer : public QObject
{
public:
    explicit TGridRowSizer(QTableView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The row whose lower line is at y in the viewport (within a few pixels), or -1.
    int RowLineAt(int y) const;

    QTableView* m_grid;
    int m_row = -1; // the row being sized
    int m_startY = 0; // where the drag started
    int m_startHeight = 0; // the row's height then
};
