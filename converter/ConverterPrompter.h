#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The converter's file dialogs and message boxes. Tests put in one that records the texts and answers
// without blocking.
class ConverterPrompter
{
public:
    virtual ~ConverterPrompter() = default;

    // The chosen file name as the user gave it (no default extension added); none when cancelled. The
    // open dialog accepts a name that does not exist; the save dialog does not ask about an existing one.
    // filter: "text|pattern|text|pattern...", the text shown as it stands.
    virtual std::optional<QString> OpenFile(QWidget* parent, const QString& filter) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const QString& filter) = 0;

    // Boxes with only an OK button, captioned with the application title; the text is shown as plain text.
    virtual void Warning(QWidget* parent, const QString& text) = 0;
    virtual void Error(QWidget* parent, const QString& text) = 0;
    virtual void Information(QWidget* parent, const QString& text) = 0;
};

// A "text|pattern|..." filter as the name filters of a file dialog that hides their details: the
// patterns go in parentheses after the text, and "*.*" (every file) becomes "*".
QStringList QtNameFilters(const QString& filter);

// The real dialogs and boxes.
class QtConverterPrompter : public ConverterPrompter
{
public:
    std::optional<QString> OpenFile(QWidget* parent, const QString& filter) override;
    std::optional<QString> SaveFile(QWidget* parent, const QString& filter) override;
    void Warning(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& text) override;
};
