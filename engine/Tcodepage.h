#pragma once

#include <QString>
#include <QStringList>

#include <map>

// Character-set names of the blog types to Windows code pages; one fixed table for the process.
class TCodePage
{
public:
    // Stands for "detect the encoding from the bytes".
    static constexpr quint16 AutoDetect = 0xFFFF;

    static TCodePage* GetInstance();

    // The code page whose list holds the name (ASCII letters compared without case), else AutoDetect.
    quint16 GetCodePage(const QString& name) const;

    TCodePage(const TCodePage&) = delete;
    TCodePage& operator=(const TCodePage&) = delete;
    ~TCodePage();

private:
    TCodePage();

    std::map<quint16, QStringList> m_names;
};
