#include "converter/ConverterPrompter.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

std::optional<QString> runFileDialog(QWidget* parent, const QString& filter, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // A name typed for a file that does not exist is taken too; the start button checks it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Shows each filter's text as it stands, not the patterns Qt adds to it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(QtNameFilters(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    // Messages carry paths and database texts: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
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

std::optional<QString> QtConverterPrompter::OpenFile(QWidget* parent, const QString& filter)
{
    return runFileDialog(parent, filter, QFileDialog::AcceptOpen);
}

std::optional<QString> QtConverterPrompter::SaveFile(QWidget* parent, const QString& filter)
{
    return runFileDialog(parent, filter, QFileDialog::AcceptSave);
}

void QtConverterPrompter::Warning(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Warning, text);
}

void QtConverterPrompter::Error(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Critical, text);
}

void QtConverterPrompter::Information(QWidget* parent, const QString& text)
{
    showBox(parent, QMessageBox::Information, text);
}
