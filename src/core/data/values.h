#pragma once
// Text forms of field values, as the program shows and reads them: Czech
// decimal comma, d.M.yyyy dates, "True"/"False" for booleans.

#include <QDateTime>
#include <QString>
#include <optional>

namespace qor::values {

// General form with at most `digits` significant digits, decimal comma (Amount's).
QString formatFloat(double v, int digits = 15);
// Reads a number as Amount::parse does, to the nearest double.
std::optional<double> parseFloat(const QString &text);
std::optional<qint64> parseInt(const QString &text);
// "d.M.yyyy", with " H:mm:ss" when the time is not midnight.
QString formatDateTime(const QDateTime &dt);
QString formatDate(const QDate &d);
// Reads "d.M.yyyy" with an optional " H:mm[:ss]"; also ISO "yyyy-MM-dd".
std::optional<QDateTime> parseDateTime(const QString &text, bool *hasTime = nullptr);
QString formatBool(bool v);
std::optional<bool> parseBool(const QString &text);

} // namespace qor::values
