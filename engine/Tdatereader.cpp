/*
 * Turns an entry's date text into a day count from 1899-12-30, with the time of day as the
 * fraction. Read trims the text and tries four parsers in a fixed order, returning the first
 * result. Each parser matches the whole string with one regex, takes numbers from its groups and
 * hands them to ToValue. ToValue rejects years outside 1 to 9999 and invalid dates or times.
 */
#include "engine/Tdatereader.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace {

// The range of the date-time value that a date of the years 1 to 9999 gives.
constexpr double kMinValue = -693593.0;
constexpr double kMaxValue = 2958466.0;

const QString kMarker = QStringLiteral("(AM|PM|午前|午後)");

std::optional<double> ToValue(int year, int month, int day, int hour, int minute, int second, int ms)
{
    if (year < 1 || year > 9999)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    const double fraction = time.msecsSinceStartOfDay() / 86400000.0;
    // Before 1899-12-30 the time is subtracted, so the whole value keeps one sign: 1899-12-29
    // 12:00 gives -1 - 0.5 = -1.5.
    return days >= 0 ? days + fraction : days - fraction;
}

int Number(const QRegularExpressionMatch& m, int group)
{
    // A group that took no part in the match counts as 0, as with absent seconds.
    return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt();
}

// Hour on a 12-hour clock with its marker, as a 24-hour hour; -1 when it does not fit.
int WithMarker(int hour, const QString& marker)
{
    if (marker.isEmpty())
        return hour;
    if (hour > 12)
        return -1;
    const bool afternoon = marker.compare(QStringLiteral("PM"), Qt::CaseInsensitive) == 0 || marker == u"午後";
    // hour % 12 turns 12 into 0 before the afternoon adds 12, so 12 AM gives 0 and 12 PM gives 12.
    return (hour % 12) + (afternoon ? 12 : 0);
}

std::optional<double> ReadLocalForm(const QString& text)
{
    // Groups: 1 is the year. For the separated form, 2 is the separator, 3 the month and 4 the
    // day; for 年月日, 5 is the month and 6 the day. Then 7 is a marker before the time and 8 the
    // hour. After colons, 9 and 10 are the minute and second; after 時 and 分 they are 11 and 12.
    // Last, 13 is a marker after the time. The \2 backreference makes both separators equal, so
    // 2024/1-5 fails.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})(?:([/.-])(\\d{1,2})\\2(\\d{1,2})|年\\s*(\\d{1,2})月\\s*(\\d{1,2})日)"
                       "(?:\\s*[(（][^)）]{1,3}[)）])?"
                       "(?:\\s*(?:%1\\s*)?(\\d{1,2})(?::(\\d{2})(?::(\\d{2}))?|時\\s*(\\d{1,2})分(?:\\s*(\\d{1,2})秒)?)"
                       "(?:\\s*%1)?)?$")
            .arg(kMarker),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool slashed = m.capturedLength(2) > 0;
    const int month = Number(m, slashed ? 3 : 5);
    const int day = Number(m, slashed ? 4 : 6);
    // A marker on both sides of the time, as in "PM 3:00 PM", is rejected.
    if (m.capturedLength(7) > 0 && m.capturedLength(13) > 0)
        return std::nullopt;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (m.capturedLength(8) > 0) {
        hour = WithMarker(Number(m, 8), m.capturedLength(7) > 0 ? m.captured(7) : m.captured(13));
        const bool colon = m.capturedLength(9) > 0;
        minute = Number(m, colon ? 9 : 11);
        second = Number(m, colon ? 10 : 12);
    } else if (m.capturedLength(7) > 0 || m.capturedLength(13) > 0) {
        return std::nullopt;
    }
    return ToValue(Number(m, 1), month, day, hour, minute, second, 0);
}

std::optional<double> ReadIso8601(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?(?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Fraction digits get two zeros appended and are cut to three, so .5 gives 500 ms, .12 gives
    // 120 and .123456 gives 123.
    const int ms = m.capturedLength(7) > 0 ? QString(m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
    return ToValue(Number(m, 1), Number(m, 2), Number(m, 3), Number(m, 4), Number(m, 5), Number(m, 6), ms);
}

std::optional<double> ReadRfc822(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^(?:(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun),\\s*)?(\\d{1,2})\\s+"
                       "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\s+(\\d{4}|\\d{2})\\s+"
                       "(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s+(?:[+-]\\d{4}|[A-Z]{1,5}))?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    static const QString months = QStringLiteral("janfebmaraprmayjunjulaugsepoctnovdec");
    // The month name's offset in the packed string, divided by 3, gives its index: "mar" sits at
    // 6, so month 3.
    const int month = static_cast<int>(months.indexOf(m.captured(2).toLower())) / 3 + 1;
    int year = Number(m, 3);
    // Two-digit years pivot at 50: 49 becomes 2049 and 50 becomes 1950.
    if (m.capturedLength(3) == 2)
        year += year < 50 ? 2000 : 1900;
    return ToValue(year, month, Number(m, 1), Number(m, 4), Number(m, 5), Number(m, 6), 0);
}

std::optional<double> ReadNumber(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const double value = text.toDouble();
    // Both bounds are exclusive. Under ToValue's sign rule, a value such as -693593.5 still means
    // a time on the day of kMinValue, so values down to just above kMinValue - 1 are kept.
    if (value <= kMinValue - 1.0 || value >= kMaxValue)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> TDateReader::Read(const QString& text)
{
    const QString trimmed = text.trimmed();
    // The first parser that accepts the text wins, so a bare number is taken as the value itself
    // only when no date form matches it.
    for (auto read : {ReadLocalForm, ReadIso8601, ReadRfc822, ReadNumber}) {
        if (const std::optional<double> value = read(trimmed))
            return value;
    }
    return std::nullopt;
}
