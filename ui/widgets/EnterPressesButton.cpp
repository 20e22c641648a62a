/*
 * An event filter owned by each button takes Return or keypad Enter, with no modifier other than
 * the keypad flag, and clicks the button if it is enabled.
 */
#include "ui/widgets/EnterPressesButton.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>

namespace {

class TEnterPresses : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = static_cast<QPushButton*>(watched);
        if (button->isEnabled())
            button->click();
        // The key is consumed even when the button is disabled, so it goes no further.
        return true;
    }
};

} // namespace

void PressedByEnter(QPushButton* button)
{
    // The button owns its filter.
    button->installEventFilter(new TEnterPresses(button));
}
