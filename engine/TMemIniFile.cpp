/*
 * Loads an INI file into a vector of sections, each holding its lines in file order, edits it in
 * memory and writes the whole file back. The constructor decodes the bytes and records a UTF-16
 * byte order so that UpdateFile writes the same one; Parse then builds the sections. Lookups
 * search from the end, so the last section or key of a name wins, and writes replace that last key
 * or append a new one. Non-key lines inside a section are kept and written back; comments and
 * lines before the first section are dropped.
 */
#include "engine/TMemIniFile.h"

#include "engine/Tintegertext.h"
#include "platform/Exception.h"
#include "platform/charset/IcuConverter.h"
#include "platform/shell/AtomicCopy.h"
#include "platform/shell/RegularFile.h"

#include <QFileInfo>

namespace {

// Blanks and control characters (DEL and the C1 range among them), as the reader trims them.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

QStringView Trimmed(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Puts the mark U+FEFF first, then each UTF-16 code unit as two bytes in the chosen order: "A"
// gives FF FE 41 00 little-endian and FE FF 00 41 big-endian. Surrogate pairs pass through as
// their two units.
QByteArray Utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    const auto put = [&bytes, bigEndian](char16_t unit) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    };
    put(u'\xFEFF');
    for (const QChar c : text)
        put(c.unicode());
    return bytes;
}

} // namespace

TMemIniFile::TMemIniFile(const QString& fileName)
    : m_fileName(fileName)
{
    if (!QFileInfo::exists(fileName))
        return;
    const QByteArray bytes = shell::ReadRegularFile(fileName, MaxFileSize);

    const DecodedTextFile decoded = DecodeTextFile(bytes);
    // Any other result keeps SystemCodePage, so UpdateFile writes the text as UTF-8 without a
    // mark.
    if (decoded.encoding == TextFileEncoding::Utf16Le)
        m_encoding = Encoding::Utf16Le;
    else if (decoded.encoding == TextFileEncoding::Utf16Be)
        m_encoding = Encoding::Utf16Be;
    Parse(decoded.text);
}

void TMemIniFile::Parse(const QString& text)
{
    Section* current = nullptr;
    const QStringView all(text);
    qsizetype pos = 0;
    while (pos < all.size()) {
        // Each pass takes one line ending at CR, LF or CR LF. The two checks below consume a CR LF
        // pair as one break, so "a\r\nb" gives two lines, not an empty one between them.
        qsizetype end = pos;
        while (end < all.size() && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = Trimmed(all.sliced(pos, end - pos));
        pos = end;
        if (pos < all.size() && all[pos] == u'\r')
            ++pos;
        if (pos < all.size() && all[pos] == u'\n')
            ++pos;

        if (line.isEmpty() || line.front() == u';')
            continue;
        // A bracketed line starts a new section even when it repeats an earlier name; both are
        // kept, and FindSection picks the later one.
        if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
            m_sections.push_back(Section {Trimmed(line.sliced(1, line.size() - 2)).toString(), {}});
            // current is reassigned right after every push_back onto m_sections, so it never
            // points into storage the vector has reallocated.
            current = &m_sections.back();
            continue;
        }
        if (current == nullptr)
            continue;
        // Only the first "=" splits: "a = b=c" gives key "a" and value "b=c". A line without "="
        // is kept as key-only; UpdateFile writes it back, but lookups skip it.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            current->lines.push_back(Line {line.toString(), QString(), false});
        else
            current->lines.push_back(
                Line {Trimmed(line.first(equals)).toString(), Trimmed(line.sliced(equals + 1)).toString(), true});
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(const QString& name) const
{
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        if (SameName(it->name, name))
            return &*it;
    }
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(const QString& name)
{
    // Reuses the const search; the cast is sound because this overload is reached only through a
    // non-const object.
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

qsizetype TMemIniFile::FindKey(const Section& section, const QString& ident)
{
    for (auto i = qsizetype(section.lines.size()) - 1; i >= 0; --i) {
        const Line& line = section.lines[size_t(i)];
        if (line.hasValue && SameName(line.key, ident))
            return i;
    }
    return -1;
}

const TMemIniFile::Line* TMemIniFile::FindLine(const QString& section, const QString& ident) const
{
    const Section* found = FindSection(section);
    const qsizetype index = found != nullptr ? FindKey(*found, ident) : -1;
    return index >= 0 ? &found->lines[size_t(index)] : nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue) const
{
    const Line* line = FindLine(section, ident);
    return line != nullptr ? line->value : defaultValue;
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const
{
    const Line* line = FindLine(section, ident);
    return line != nullptr ? TIntegerText::FromIniValue(line->value, defaultValue) : defaultValue;
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const
{
    // The default goes in as 1 or 0, so a missing key gives it back unchanged; any nonzero integer
    // reads as true.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* found = FindSection(section)) {
        for (const Line& line : found->lines) {
            if (line.hasValue)
                keys.append(line.key);
        }
    }
    return keys;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    // The section and key are checked as well, since a CR or LF in any of the three would split
    // the written line into pieces that Parse reads differently.
    for (const QString* text : {&section, &ident, &value}) {
        if (text->contains(u'\r') || text->contains(u'\n'))
            throw Exception(QStringLiteral("設定ファイルに改行を含む値は書き込めません。"));
    }
    Section* found = FindSection(section);
    if (found == nullptr) {
        // A new section goes at the end, so UpdateFile writes it last.
        m_sections.push_back(Section {section, {}});
        found = &m_sections.back();
    }
    if (const qsizetype index = FindKey(*found, ident); index >= 0) {
        // Only the last occurrence is replaced; earlier duplicates stay in the file, still unread.
        found->lines[size_t(index)] = Line {ident, value, true};
    } else {
        found->lines.push_back(Line {ident, value, true});
    }
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::UpdateFile() const
{
    QString text;
    for (const Section& section : m_sections) {
        // A section "A" holding x=1 becomes "[A]\r\nx=1\r\n\r\n". The blank line after each
        // section is skipped by Parse on the next read.
        text += u'[' + section.name + u"]\r\n";
        for (const Line& line : section.lines) {
            text += line.key;
            if (line.hasValue)
                text += u'=' + line.value;
            text += u"\r\n";
        }
        text += u"\r\n";
    }
    QByteArray bytes;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        bytes = Utf16Bytes(text, false);
        break;
    case Encoding::Utf16Be:
        bytes = Utf16Bytes(text, true);
        break;
    case Encoding::SystemCodePage:
        bytes = text.toUtf8();
        break;
    }
    if (!shell::AtomicWriteFile(m_fileName, bytes, shell::CopyMode::KeepTargetMode))
        throw Exception(QStringLiteral("ファイル \"%1\" を作成できません").arg(m_fileName));
}
