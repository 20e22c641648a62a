#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// An INI file held in memory. Reading: a byte-order mark of UTF-8, UTF-16LE or UTF-16BE gives the encoding, else
// the system code page; lines trimmed of blanks and control characters; ";" lines, empty lines and lines before
// the first section skipped; names without regard to case; the last occurrence of a section or key counts.
// UpdateFile writes every section back in order, CR LF, UTF-8 without a mark unless the file had a UTF-16 mark.
class TMemIniFile
{
public:
    // Settings, blog-type and template files are small; a device or a runaway file must not fill the memory.
    static constexpr qint64 MaxFileSize = 4 * 1024 * 1024;

    // A missing file reads as empty; one that exists but cannot be read, is no regular file or is larger
    // than MaxFileSize raises Exception.
    explicit TMemIniFile(const QString& fileName);

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    // The value as TIntegerText::FromIniValue reads it.
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    // The keys of the section, in file order, a key written twice listed twice.
    QStringList ReadSection(const QString& section) const;

    // A value holding CR or LF raises Exception: it would split the line.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);
    void WriteBool(const QString& section, const QString& ident, bool value);

    // Replaces the file at once (a temporary file renamed over it); raises Exception when it cannot.
    void UpdateFile() const;

private:
    enum class Encoding
    {
        SystemCodePage,
        Utf16Le,
        Utf16Be
    };
    struct Line
    {
        QString key; // the text of a line without "="
        QString value;
        bool hasValue = false;
    };
    struct Section
    {
        QString name;
        std::vector<Line> lines;
    };

    void Parse(const QString& text);
    const Section* FindSection(const QString& name) const;
    Section* FindSection(const QString& name);
    // The index of the key's last line in the section, or -1.
    static qsizetype FindKey(const Section& section, const QString& ident);
    // The key's last line in the section's last occurrence, or null.
    const Line* FindLine(const QString& section, const QString& ident) const;

    QString m_fileName;
    Encoding m_encoding = Encoding::SystemCodePage;
    std::vector<Section> m_sections;
};
