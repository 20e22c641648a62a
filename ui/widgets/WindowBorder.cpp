/*
 * Maps a border choice onto window flags: titled borders share one base of title-bar hints, and
 * each adds its own fixed-size or maximise hint.
 */
#include "ui/widgets/WindowBorder.h"

Qt::WindowFlags BorderFlags(TWindowBorder border, Qt::WindowType type)
{
    const Qt::WindowFlags titled
        = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    switch (border) {
    case TWindowBorder::Dialog:
        return titled | Qt::MSWindowsFixedSizeDialogHint;
    case TWindowBorder::Sizeable:
        return titled | Qt::WindowMaximizeButtonHint;
    case TWindowBorder::None:
        break;
    }
    // None, and any value outside the enum, ends here with only the frameless flag and no title
    // hints.
    return type | Qt::FramelessWindowHint;
}
