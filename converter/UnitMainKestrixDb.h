#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class Prompter;
class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace fb {
class FbDatabase;
class FbQuery;
} // namespace fb
namespace jet {
struct TableRows;
}
namespace shell {
class HeldFile;
}

// The converter's one window: an old project file (.PROJ) in, a project database (.FDB) out. The new
// file is built in a private temporary file and copied onto the target only when everything worked, so
// a failed conversion leaves the target as it was.
class TFormMainKestrixDb : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormMainKestrixDb(Prompter& prompter, QWidget* parent = nullptr);
    ~TFormMainKestrixDb() override;

    void SetStatusText(const QString& text);

    // The steps of a conversion; each raises Exception on failure.
    void ConnectMdb();
    void CreateFdb();
    void ConnectFdb();
    void CopyTables();

    void EditMdbPathRightButtonClick();
    void EditFdbPathRightButtonClick();
    void ActionStartConvertExecute();

signals:
    // Every text put into the status bar, in order.
    void StatusTextSet(const QString& text);

private:
    friend class TConversionScope;

    void CloseConnections();
    void StoreFdb();
    void ProcessPendingMessages();

    Prompter& m_prompter;

    std::array<QIcon, 3> ImageList1;
    QLineEdit* EditMdbPath = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* EditFdbPath = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QAction* ActionStartConvert = nullptr;
    QLabel* StatusBar1 = nullptr;

    // One conversion's files and connections; all empty between conversions.
    // The old file's rows, read whole by ConnectMdb in a child process (libmdb trusts the file's bytes).
    std::vector<jet::TableRows> ADOCon;
    std::unique_ptr<fb::FbDatabase> IBDatabase1;
    std::unique_ptr<fb::FbQuery> IBQuery;
    std::unique_ptr<shell::HeldFile> m_workFdb;
    QString m_workFdbPath;
};
