#include "ui/widgets/Prompter.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace {

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent);
    // Messages carry paths and database texts: never rich text.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

} // namespace

QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // On Windows "*.*" also matches names without a dot.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

std::optional<QString> QtPrompter::runFileDialog(QWidget* parent, const FileDialogOptions& options, bool save)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A name typed for a file that does not exist is taken too; the caller checks it.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!save || !options.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Shows each filter's text as it stands, not the patterns Qt adds to it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtNameFilters(options.filter));
    QString suffix = options.defaultSuffix;
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!options.name.isEmpty() && m_lastChosen.contains(options.name))
        dialog.selectFile(m_lastChosen.value(options.name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (!options.name.isEmpty())
        m_lastChosen.insert(options.name, chosen);
    return chosen;
}

std::optional<QString> QtPrompter::OpenFile(QWidget* parent, const FileDialogOptions& options)
{
    return runFileDialog(parent, options, false);
}

std::optional<QString> QtPrompter::SaveFile(QWidget* parent, const FileDialogOptions& options)
{
    return runFileDialog(parent, options, true);
}

void QtPrompter::Warning(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Warning, text);
}

void QtPrompter::Error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, text);
}

void QtPrompter::Information(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, text);
}

bool QtPrompter::Confirmation(QWidget* parent, const QString& text, bool withCancel)
{
    const auto buttons = withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
    return showBox(parent, QMessageBox::Question, text, buttons) == QMessageBox::Ok;
}

std::optional<QString> QtPrompter::InputText(QWidget* parent, const QString& caption, const QString& prompt,
                                             const QString& value)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}
