#pragma once

#include <Qt>

// The borders the windows of both programs have. A window manager that honours the hints shows, in the
// title bar:
enum class TWindowBorder
{
    Dialog, // the title and the close box only; the caller fixes the size
    Sizeable, // the title, the maximise and the close box; the frame resizes
    None, // no title bar and no frame
};

// The window flags for a border. Qt adds a main window's minimise and maximise boxes (and drops the ones
// given) unless the flags say they are chosen, so they always do.
Qt::WindowFlags BorderFlags(TWindowBorder border, Qt::WindowType type = Qt::Dialog);
