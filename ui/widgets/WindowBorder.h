#pragma once

#include <Qt>

// The borders of both programs' windows, as a window manager that honours the hints draws them.
enum class TWindowBorder
{
    Dialog, // a title bar with the close box only, no minimise or maximise box; the caller fixes the size
    Sizeable, // a title bar with the maximise and close boxes (no minimise: the windows are modal); resizable
    None, // no title bar and no frame
};

// The window flags for a border. They always say that the boxes are chosen: otherwise Qt may add a
// window's minimise and maximise boxes of its own.
Qt::WindowFlags BorderFlags(TWindowBorder border, Qt::WindowType type = Qt::Dialog);
