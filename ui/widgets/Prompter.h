#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QWidget;

// How a file dialog is set up. filter: "text|pattern|text|pattern...", the text shown as it stands.
struct FileDialogOptions
{
    FileDialogOptions(QString filter_, QString defaultSuffix_ = {}, bool confirmOverwrite_ = false, QString name_ = {})
        : filter(std::move(filter_))
        , defaultSuffix(std::move(defaultSuffix_))
        , confirmOverwrite(confirmOverwrite_)
        , name(std::move(name_))
    { }

    QString filter;
    // Added by the dialog to a typed name that has none ("" adds nothing; a leading "." is dropped).
    QString defaultSuffix;
    // Save dialogs only: ask before an existing file is replaced.
    bool confirmOverwrite = false;
    // A dialog of this name starts on the file last chosen in it ("" remembers nothing).
    QString name;
};

// Every file dialog, message box and input box of both programs' windows goes through a prompter.
// Tests hand the windows tests/support/RecordingPrompter.h instead: before the action they push the
// answers into its queues (openAnswers, saveAnswers: the next file name, "" cancels; confirmAnswers:
// OK or Cancel; inputAnswers: the next text or none), and afterwards read what was asked from its
// records (boxes, openDialogs, saveDialogs); nothing blocks. QtPrompter shows Qt's dialogs.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // The chosen file name (with the default suffix if the user typed none); none when cancelled. The open
    // dialog accepts a name that does not exist.
    virtual std::optional<QString> OpenFile(QWidget* parent, const FileDialogOptions& options) = 0;
    virtual std::optional<QString> SaveFile(QWidget* parent, const FileDialogOptions& options) = 0;

    // Boxes with only an OK button, captioned with the application title; the text is shown as plain text.
    virtual void Warning(QWidget* parent, const QString& text) = 0;
    virtual void Error(QWidget* parent, const QString& text) = 0;
    virtual void Information(QWidget* parent, const QString& text) = 0;
    // A question box: true only when OK was pressed (Cancel, Esc and the close box give false). Without
    // withCancel the box has only the OK button.
    virtual bool Confirmation(QWidget* parent, const QString& text, bool withCancel = true) = 0;
    // A one-line input box starting with value; none when cancelled.
    virtual std::optional<QString> InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                             const QString& value)
        = 0;
};

// A "text|pattern|..." filter as the name filters of a file dialog that hides their details: the
// patterns go in parentheses after the text, and "*.*" (every file) becomes "*".
QStringList QtNameFilters(const QString& filter);

// The real dialogs and boxes.
class QtPrompter : public Prompter
{
public:
    std::optional<QString> OpenFile(QWidget* parent, const FileDialogOptions& options) override;
    std::optional<QString> SaveFile(QWidget* parent, const FileDialogOptions& options) override;
    void Warning(QWidget* parent, const QString& text) override;
    void Error(QWidget* parent, const QString& text) override;
    void Information(QWidget* parent, const QString& text) override;
    bool Confirmation(QWidget* parent, const QString& text, bool withCancel = true) override;
    std::optional<QString> InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                     const QString& value) override;

private:
    std::optional<QString> runFileDialog(QWidget* parent, const FileDialogOptions& options, bool save);

    QHash<QString, QString> m_lastChosen;
};
