#pragma once

#include <QString>

#include <ibase.h>

// The values that go into and come out of statements, and the date-time value (days since 1899-12-30,
// time of day as fraction) as the engine's date and time.
namespace fb {

enum class Kind
{
    Null,
    Integer,
    Float,
    DateTime,
    Text
};

struct Value
{
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double number = 0;
    QString text;
};

// One column of a result as the engine describes it.
struct Column
{
    QString name; // upper-case, as dialect 3 reports unquoted names
    mutable QString askedAs; // the spelling a caller last found it by: compared exactly, which is fast
    unsigned type = 0; // without the null bit
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

// The days of the years 1 to 9999 only, as the engine itself; raises on any other value. The fraction
// counts away from day 0.
ISC_TIMESTAMP ToTimestamp(double value, bool dateOnly);
double FromTimestamp(ISC_DATE date, ISC_TIME time);
// "yyyy/MM/dd hh:mm:ss"
QString DateTimeText(double value);

bool IsNullIn(const Column& column, const unsigned char* message);
// The column's value in a row message; a BLOB column gives its id (ReadBlobId), not a value.
Value ReadValue(const Column& column, const unsigned char* message);
ISC_QUAD ReadBlobId(const Column& column, const unsigned char* message);

// A value read as the caller asks for it; NULL reads as 0, "" and 0.0.
qint64 ValueAsInteger(const Value& value);
QString ValueAsString(const Value& value);
double ValueAsDateTime(const Value& value);

} // namespace fb
