#pragma once

#include "ui/DownloadDialogBase.h"

// "エントリーの取得": runs the entry download once, from the first idle moment of its modal loop.
class TFormDownloadEntry : public TDownloadDialogBase
{
    Q_OBJECT

public:
    TFormDownloadEntry(Prompter& prompter, QWidget* owner);
    ~TFormDownloadEntry() override;

    void SetUrl(const QString& url) { m_url = url; }
    void SetNewEntryOnly(bool newEntryOnly) { m_newEntryOnly = newEntryOnly; }

protected:
    void DownloadIdle() override;

private:
    QString m_url;
    bool m_newEntryOnly = false;
};
