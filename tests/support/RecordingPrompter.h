#pragma once

#include "engine/Tfileutility.h"
#include "ui/widgets/Prompter.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A prompter for tests (header only: for test programs that link the widgets).
namespace testsupport {

struct Box
{
    QString kind; // "warning", "error", "information", "confirmation"
    QString text;
    bool hourGlass; // the hour-glass showed while the box was open
    int privateTempFiles; // regular files in the private temporary folder while the box was open
};

inline int privateTempFileCount()
{
    return static_cast<int>(
        QDir(TFileUtility::GetTempDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

// Records every dialog and box and answers from queues: the file dialogs with the next name (an empty
// name or an empty queue cancels), confirmations with the next answer (none left: Cancel), input boxes
// with the next text (none left: cancelled). onBox runs while a box is "open".
class RecordingPrompter : public Prompter
{
public:
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::vector<FileDialogOptions> openDialogs;
    std::vector<FileDialogOptions> saveDialogs;
    std::vector<QString> openFilters;
    std::vector<QString> saveFilters;
    std::vector<Box> boxes;
    std::function<void()> onBox;

    std::optional<QString> OpenFile(QWidget*, const FileDialogOptions& options) override
    {
        openDialogs.push_back(options);
        openFilters.push_back(options.filter);
        return next(openAnswers);
    }
    std::optional<QString> SaveFile(QWidget*, const FileDialogOptions& options) override
    {
        saveDialogs.push_back(options);
        saveFilters.push_back(options.filter);
        return next(saveAnswers);
    }
    void Warning(QWidget*, const QString& text) override { record(QStringLiteral("warning"), text); }
    void Error(QWidget*, const QString& text) override { record(QStringLiteral("error"), text); }
    void Information(QWidget*, const QString& text) override { record(QStringLiteral("information"), text); }
    bool Confirmation(QWidget*, const QString& text, bool withCancel) override
    {
        record(QStringLiteral("confirmation"), text);
        if (!withCancel)
            return true;
        if (confirmAnswers.empty())
            return false;
        const bool answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    std::optional<QString> InputText(QWidget*, const QString&, const QString& prompt, const QString&) override
    {
        record(QStringLiteral("input"), prompt);
        if (inputAnswers.empty())
            return std::nullopt;
        const bool given = inputAnswers.front().has_value();
        const QString answer = inputAnswers.front().value_or(QString());
        inputAnswers.pop_front();
        if (!given)
            return std::nullopt;
        return answer;
    }

    QStringList texts(const QString& kind) const
    {
        QStringList shown;
        for (const Box& box : boxes) {
            if (box.kind == kind)
                shown << box.text;
        }
        return shown;
    }

private:
    static std::optional<QString> next(std::deque<QString>& answers)
    {
        QString answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer.isEmpty())
            return std::nullopt;
        return answer;
    }
    void record(const QString& kind, const QString& text)
    {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        boxes.push_back({kind, text, cursor != nullptr && cursor->shape() == Qt::WaitCursor, privateTempFileCount()});
        if (onBox)
            onBox();
    }
};

} // namespace testsupport
