/*
 * Converts between the engine's row messages and Value, and between the engine's date and time and
 * a double that counts days from 1899-12-30 with the time of day as a fraction. ReadValue reads
 * one column of a message at the offsets a Column gives, and checks its null indicator first.
 * ToTimestamp and FromTimestamp map the double both ways, and DateTimeText and ValueAsString use
 * them for display. The ValueAs functions coerce any Kind to what a caller asks for and raise
 * Exception on text that does not parse.
 */
#include "platform/firebird/FbValues.h"

#include "platform/Exception.h"
#include "platform/charset/Utf8Text.h"

#include <QDate>
#include <QDateTime>

#include <cmath>
#include <cstring>

namespace fb {

namespace {

constexpr int kDateDelta = 15018; // days from 1858-11-17 (the engine's day 0) to 1899-12-30
constexpr qint64 kMsPerDay = 86400000;

// Copies the bytes out with memcpy, so a field at any offset of the message is read without
// alignment or aliasing concerns.
template <typename T>
T readAt(const unsigned char* at)
{
    T raw {};
    std::memcpy(&raw, at, sizeof raw);
    return raw;
}

} // namespace

ISC_TIMESTAMP ToTimestamp(double value, bool dateOnly)
{
    // Checked before the conversion to a day number, which is undefined for a value out of its range or not
    // a number.
    if (!(value > -693594.0 && value < 2958466.0))
        throw Exception(QStringLiteral("value exceeds the range for valid timestamps"));
    // trunc counts toward zero and the fraction is taken as its absolute value, so 1.25 and -1.25
    // both give 6:00. For 1.5, days is 1 and ms is 43200000, which gives date 15019 with time
    // 432000000.
    double days = std::trunc(value);
    qint64 ms = dateOnly ? 0 : std::llround(std::fabs(value - days) * kMsPerDay);
    // Rounded up to midnight: the next calendar day, which for a negative value is the one nearer 0.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += 1;
    }
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(days + kDateDelta);
    // The engine's time counts ten-thousandths of a second, hence ms * 10.
    ts.timestamp_time = static_cast<ISC_TIME>(ms * 10);
    return ts;
}

double FromTimestamp(ISC_DATE date, ISC_TIME time)
{
    const double days = static_cast<double>(date) - kDateDelta;
    const double fraction = static_cast<double>(time) / (kMsPerDay * 10.0);
    // The fraction goes away from day 0 on either side, the inverse of ToTimestamp: date 15017
    // with time 216000000 gives days -1 and fraction 0.25, so -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

QString DateTimeText(double value)
{
    const ISC_TIMESTAMP ts = ToTimestamp(value, false);
    // The timestamp's date counts from the engine's day 0, so it is added to that date rather than
    // to 1899-12-30; an out-of-range value has already raised in ToTimestamp.
    const QDate date = QDate(1858, 11, 17).addDays(ts.timestamp_date);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ts.timestamp_time / 10));
    return QDateTime(date, time).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

bool IsNullIn(const Column& column, const unsigned char* message)
{
    // The null indicator is a short stored apart from the value; any nonzero short means NULL, and
    // ReadValue then returns a Value left as Kind::Null.
    return readAt<ISC_SHORT>(message + column.nullOffset) != 0;
}

Value ReadValue(const Column& column, const unsigned char* message)
{
    Value value;
    if (IsNullIn(column, message))
        return value;
    const unsigned char* at = message + column.offset;
    // A negative scale makes a decimal: raw 12345 with scale -2 reads as Float 123.45, while scale
    // 0 keeps the exact Integer.
    auto scaled = [&](qint64 raw) {
        if (column.scale == 0) {
            value.kind = Kind::Integer;
            value.integer = raw;
        } else {
            value.kind = Kind::Float;
            value.number = static_cast<double>(raw) * std::pow(10.0, column.scale);
        }
    };
    switch (column.type) {
    case SQL_VARYING: {
        const auto size = readAt<ISC_USHORT>(at);
        value.kind = Kind::Text;
        value.text = Utf8ToText(QByteArrayView(at + sizeof size, size));
        break;
    }
    case SQL_TEXT: {
        QByteArray bytes(reinterpret_cast<const char*>(at), column.length);
        // Fixed-width text comes padded with spaces, which are dropped, so "AB  " reads as "AB"
        // and an all-space value reads as empty text.
        while (bytes.endsWith(' '))
            bytes.chop(1);
        value.kind = Kind::Text;
        value.text = Utf8ToText(bytes);
        break;
    }
    case SQL_SHORT:
        scaled(readAt<ISC_SHORT>(at));
        break;
    case SQL_LONG:
        scaled(readAt<ISC_LONG>(at));
        break;
    case SQL_INT64:
        scaled(readAt<ISC_INT64>(at));
        break;
    case SQL_FLOAT:
        value.kind = Kind::Float;
        value.number = readAt<float>(at);
        break;
    case SQL_DOUBLE:
        value.kind = Kind::Float;
        value.number = readAt<double>(at);
        break;
    case SQL_TIMESTAMP: {
        const auto raw = readAt<ISC_TIMESTAMP>(at);
        value.kind = Kind::DateTime;
        value.number = FromTimestamp(raw.timestamp_date, raw.timestamp_time);
        break;
    }
    case SQL_TYPE_DATE:
        value.kind = Kind::DateTime;
        value.number = FromTimestamp(readAt<ISC_DATE>(at), 0);
        break;
    case SQL_TYPE_TIME:
        value.kind = Kind::DateTime;
        // A time alone has no day, so it reads as a fraction of day 0: 12:00 is stored as
        // 432000000 and reads as 0.5.
        value.number = static_cast<double>(readAt<ISC_TIME>(at)) / (kMsPerDay * 10.0);
        break;
    case SQL_BOOLEAN:
        value.kind = Kind::Integer;
        value.integer = *at != 0 ? 1 : 0;
        break;
    // Every other type raises, including a BLOB column, whose id ReadBlobId gives instead.
    default:
        throw Exception(QStringLiteral("Unsupported column type %1 of '%2'").arg(column.type).arg(column.name));
    }
    return value;
}

ISC_QUAD ReadBlobId(const Column& column, const unsigned char* message)
{
    return readAt<ISC_QUAD>(message + column.offset);
}

qint64 ValueAsInteger(const Value& value)
{
    switch (value.kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return value.integer;
    case Kind::Float:
    case Kind::DateTime:
        // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<qint64>(value.number);
    case Kind::Text: {
        bool ok = false;
        // Spaces around the text are allowed, so " 42 " gives 42, while "4.2" or "" raise.
        const qint64 number = value.text.trimmed().toLongLong(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid integer value").arg(value.text));
        return number;
    }
    }
    return 0;
}

QString ValueAsString(const Value& value)
{
    switch (value.kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return QString::number(value.integer);
    case Kind::Float:
        return QString::number(value.number, 'g', 15);
    case Kind::DateTime:
        return DateTimeText(value.number);
    case Kind::Text:
        return value.text;
    }
    return {};
}

double ValueAsDateTime(const Value& value)
{
    switch (value.kind) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return static_cast<double>(value.integer);
    case Kind::Float:
    case Kind::DateTime:
        return value.number;
    case Kind::Text: {
        bool ok = false;
        // Text is taken as the day count itself, such as "45000.5", not as a written date.
        const double number = value.text.trimmed().toDouble(&ok);
        if (!ok)
            throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(value.text));
        return number;
    }
    }
    return 0;
}

} // namespace fb
