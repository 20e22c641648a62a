#include "converter/ConverterPrompter.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {

std::optional<QString> runFileDialog(QWidget* parent, const QStringList& filters, QFileDialog::AcceptMode mode)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    // A name typed for a file that does not exist is taken too; the start button checks it.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(filters);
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

std::optional<QString> QtConverterPrompter::OpenFile(QWidget* parent, const QStringList& filters)
{
    return runFileDialog(parent, filters, QFileDialog::AcceptOpen);
}

std::optional<QString> QtConverterPrompter::SaveFile(QWidget* parent, const QStringList& filters)
{
    return runFileDialog(parent, filters, QFileDialog::AcceptSave);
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
