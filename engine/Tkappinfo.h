#pragma once

#include <QString>

#include <utility>
#include <vector>

// The running program's version strings, by kind (0 "Comments" to 10 "ProductVersion").
class TkAppInfo
{
public:
    // Raises "バージョン情報を取得できません" when the program carries no version strings.
    TkAppInfo();
    ~TkAppInfo() = default;
    TkAppInfo(const TkAppInfo&) = delete;
    TkAppInfo& operator=(const TkAppInfo&) = delete;

    // The string of the kind; the empty text for a kind above 10 or a string the program lacks.
    QString GetValue(unsigned kind) const;

private:
    // Japanese, code page 932: the one translation the strings are kept under.
    quint32 m_translation = 0;
    // Key and value of each string of that translation.
    std::vector<std::pair<QString, QString>> m_strings;
};
