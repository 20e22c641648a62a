#include "ui/widgets/Prompter.h"

#include "ui/widgets/WindowBorder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace {

int showBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
            QMessageBox::StandardButtons buttons = QMessageBox::Ok)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, buttons, parent,
                    BorderFlags(TWindowBorder::Dialog));
    // Messages carry paths and database texts: never rich text.
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

// Icons and type texts from a file's name and kind only: guessing a type from the content would read every
// file the dialog lists, and a device or a file under /proc can block the reader for good.
class TNameOnlyIconProvider : public QFileIconProvider
{
public:
    QIcon icon(const QFileInfo& info) const override
    {
        return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
    }
    QString type(const QFileInfo& info) const override
    {
        // Qt's Japanese translation has no text for a folder's type.
        if (info.isDir())
            return QStringLiteral("ファイル フォルダー");
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }
};

// Sizes and dates as the program's locale writes them: the file list writes them as the machine's locale
// does, which may be another language than the rest of the dialog.
class TFileListTexts : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || files == nullptr || (index.column() != kSize && index.column() != kDate))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex file = mapToSource(index);
        if (index.column() == kDate)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        return files->isDir(file) ? QString() : QLocale().formattedDataSize(files->size(file));
    }

    // The type and date columns at least as wide as their longest texts, which are wider in Japanese than
    // Qt makes room for; the name column gives up what they take.
    static void FitColumns(QTreeView* list)
    {
        if (list == nullptr)
            return;
        QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 8;
        const std::pair<int, QString> widest[]
            = {{kType, QStringLiteral("ファイル フォルダー")},
               {kDate, QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)), QLocale::ShortFormat)}};
        int taken = 0;
        for (const auto& [column, text] : widest) {
            const int width = std::max(header->sectionSize(column), metrics.horizontalAdvance(text) + margin);
            taken += width - header->sectionSize(column);
            header->resizeSection(column, width);
        }
        header->resizeSection(kName, std::max(kMinimumNameWidth, header->sectionSize(kName) - taken));
    }

private:
    // The file list's columns.
    static constexpr int kName = 0;
    static constexpr int kSize = 1;
    static constexpr int kType = 2;
    static constexpr int kDate = 3;
    static constexpr int kMinimumNameWidth = 120;
};

// Qt's own file dialog, where a typed name is one name: Qt reads double quotes in it as a list of names.
class TFileDialog : public QFileDialog
{
public:
    explicit TFileDialog(QWidget* parent)
        : QFileDialog(parent)
    {
        // The native dialog would bypass both of the rules here.
        setOption(QFileDialog::DontUseNativeDialog);
        setIconProvider(&m_icons);
        // The dialog owns the proxy.
        setProxyModel(new TFileListTexts(this));
        TFileListTexts::FitColumns(findChild<QTreeView*>(QStringLiteral("treeView")));
    }

    // The file chosen: the typed name as one name when it holds a double quote.
    QString ChosenFile() const { return m_typed.isEmpty() ? selectedFiles().value(0) : m_typed; }

    void accept() override
    {
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = edit == nullptr ? QString() : edit->text();
        if (!typed.contains(QLatin1Char('"'))) {
            QFileDialog::accept();
            return;
        }
        // Wholly within double quotes, a name is exactly the one inside them: no extension is added.
        const bool quoted = typed.size() >= 2 && typed.startsWith(QLatin1Char('"')) && typed.endsWith(QLatin1Char('"'))
            && typed.count(QLatin1Char('"')) == 2;
        const QString name = quoted ? typed.mid(1, typed.size() - 2) : typed;
        // Empty quotes name no file: the dialog stays, as for an empty name.
        if (name.isEmpty())
            return;
        QString path = directory().absoluteFilePath(name);
        if (QFileInfo(path).isDir()) {
            setDirectory(path);
            edit->clear();
            return;
        }
        if (!quoted && !defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(QLatin1Char('.')))
            path += QLatin1Char('.') + defaultSuffix();
        const QFileInfo info(path);
        if (acceptMode() == QFileDialog::AcceptSave && !testOption(QFileDialog::DontConfirmOverwrite)
            && info.exists()) {
            const QString question
                = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
            if (QMessageBox::warning(this, windowTitle(), question.arg(info.fileName()),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
                return;
        }
        m_typed = path;
        QDialog::accept();
    }

private:
    TNameOnlyIconProvider m_icons;
    QString m_typed;
};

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
    TFileDialog dialog(parent);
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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = dialog.ChosenFile();
    if (chosen.isEmpty())
        return std::nullopt;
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
    QInputDialog dialog(parent, BorderFlags(TWindowBorder::Dialog));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // Its layout comes to be with the first size it is asked for.
    dialog.sizeHint();
    if (QLayout* layout = dialog.layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
