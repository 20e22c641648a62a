#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <exception>

class QLabel;
class THtmlTemplate;
class TLdbDb;

// The status box of one HTML making. Once on the screen it exports the project and starts the
// template's program, then closes itself; the user cannot close or cancel it.
class TFormMakingHtmlStatus : public QDialog
{
    Q_OBJECT

public:
    explicit TFormMakingHtmlStatus(QWidget* owner);
    ~TFormMakingHtmlStatus() override = default;

    void SetHtmlDbPath(const QString& path) { m_htmlDbPath = path; }
    // "name=value" lines, copied.
    void SetHtmlConf(const QStringList& lines) { m_htmlConf = lines; }
    // Not owned; must outlive the box.
    void SetDb(TLdbDb* db) { m_db = db; }
    void SetOutputFile(const QString& path) { m_outputFile = path; }
    // Not owned; must outlive the box.
    void SetHtmlTemplate(const THtmlTemplate* htmlTemplate) { m_htmlTemplate = htmlTemplate; }

    void FormShow();
    // The job, run once from the box's modal loop: the export, then the template program with the
    // export database, the output file and its own path, in its own folder. It always closes the box;
    // a failure is kept for RaiseJobError.
    void MakeHtmlIdle();
    // After the box has closed: raises the job's failure, if there was one, so the caller's guard
    // shows it.
    void RaiseJobError() const;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_htmlDbPath;
    QStringList m_htmlConf;
    TLdbDb* m_db = nullptr;
    QString m_outputFile;
    const THtmlTemplate* m_htmlTemplate = nullptr;

    bool m_jobHooked = false;
    bool m_jobDone = false;
    std::exception_ptr m_failure;

    QLabel* Label1 = nullptr;
};
