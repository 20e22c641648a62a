#pragma once

#include <QString>

#include <optional>

// Reads an entry's date text as a date-time value (days since 1899-12-30, the time of day as the fraction),
// the same for every locale.
class TDateReader
{
public:
    TDateReader() = delete;

    // First the date forms (y/m/d with "/", "-" or "." or 年月日, optional weekday and time; ISO 8601; RFC 822,
    // both as the wall-clock time written), then a decimal number as the value itself; nothing for any other text.
    static std::optional<double> Read(const QString& text);
};
