/*
 * Turns values into what each server's bound parameter gets, so that written and compared values
 * read back alike. Date-times go to SQLite and PostgreSQL as wall-clock texts and to MSSQL as a
 * date and time without a zone, and bools go to SQLite as 0 or 1. forCompare differs from
 * forServer only in always writing milliseconds. bindSqlite binds straight to a SQLite statement,
 * copying a text unless the caller keeps it alive.
 */
#include "data/sqlbind.h"

#include "data/storage.h"

#include <sqlite3.h>

namespace qor::sqlbind {

namespace {

// 'yyyy-MM-dd HH:mm:ss' and, when asked, '.zzz', written digit by digit: the
// write-back formats every date of a row it sends, and QDate/QTime::toString go
// through the calendar and the locale for each. Qt's own for what four digits
// of year cannot hold.
QString wallClockText(const QDateTime &dt, bool withMs)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Invalid dates or times, and years below 0 or above 9999, go through Qt's formatting instead.
    if (!d.isValid() || !t.isValid() || d.year() < 0 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
               + t.toString(withMs ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    // 19 characters for 'yyyy-MM-dd HH:mm:ss' plus 4 for '.zzz'.
    char16_t text[23];
    char16_t *p = text;
    // Fills `width` places right to left and then moves past them: month 7 at width 2 gives '07'.
    // Higher digits would be lost, which the year check above rules out.
    auto digits = [&p](int value, int width) {
        for (int k = width - 1; k >= 0; --k, value /= 10)
            p[k] = char16_t(u'0' + value % 10);
        p += width;
    };
    digits(d.year(), 4);
    *p++ = u'-';
    digits(d.month(), 2);
    *p++ = u'-';
    digits(d.day(), 2);
    *p++ = u' ';
    digits(t.hour(), 2);
    *p++ = u':';
    digits(t.minute(), 2);
    *p++ = u':';
    digits(t.second(), 2);
    if (withMs) {
        *p++ = u'.';
        digits(t.msec(), 3);
    }
    return QString(reinterpret_cast<const QChar *>(text), p - text);
}

} // namespace

QString dateText(const QDateTime &dt) { return wallClockText(dt, dt.time().msec() != 0); }

QString compareText(const QDateTime &dt) { return wallClockText(dt, true); }

// The type a null value carries. Text, Memo and any other type give a string.
static QMetaType metaFor(FieldType t)
{
    switch (t) {
    case FieldType::Float: return QMetaType(QMetaType::Double);
    case FieldType::Int16:
    case FieldType::Int32: return QMetaType(QMetaType::Int);
    case FieldType::Bool: return QMetaType(QMetaType::Bool);
    case FieldType::DateTime: return QMetaType(QMetaType::QDateTime);
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return QMetaType(QMetaType::QString);
}

QVariant forServer(Dialect d, const QVariant &v, FieldType type)
{
    if (!v.isValid() || v.isNull()) {
        // PostgreSQL gets dates as texts, so an empty one is an empty text too.
        if (type == FieldType::DateTime && d != Dialect::MSSQL)
            return QVariant(QMetaType(QMetaType::QString));
        return QVariant(metaFor(type));
    }
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        // The QDateTime is rebuilt from its date and time alone, so MSSQL gets the wall clock.
        if (d == Dialect::MSSQL) {
            const QDateTime dt = v.toDateTime();
            return QDateTime(dt.date(), dt.time());
        }
        return dateText(v.toDateTime());
    case QMetaType::QDate:
        if (d == Dialect::MSSQL)
            return v;
        // A date alone becomes its midnight text, in the same form as dateText.
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    case QMetaType::Bool:
        if (d == Dialect::SQLite)
            return v.toBool() ? 1 : 0;
        return v;
    default:
        return v;
    }
}

QVariant forCompare(Dialect d, const QVariant &v, FieldType type)
{
    // Only a non-null date-time outside MSSQL differs, gaining '.000' where dateText would drop
    // it.
    if (type == FieldType::DateTime && d != Dialect::MSSQL && v.typeId() == QMetaType::QDateTime)
        return compareText(v.toDateTime());
    return forServer(d, v, type);
}

void bindSqlite(sqlite3_stmt *st, int index, const QVariant &v, bool outlives)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(st, index, v.toDouble()); break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Long: sqlite3_bind_int64(st, index, v.toLongLong()); break;
    case QMetaType::Bool: sqlite3_bind_int(st, index, v.toBool() ? 1 : 0); break;
    case QMetaType::QDateTime: {
        // The UTF-8 bytes die at the end of this block, so SQLite must copy them.
        const QByteArray t = dateText(v.toDateTime()).toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    case QMetaType::QString:
        // The reference reads v's own buffer, which stays valid while the caller keeps v. Its
        // length is given in bytes, two per UTF-16 unit.
        if (outlives) {
            const QString &text = *static_cast<const QString *>(v.constData());
            sqlite3_bind_text16(st, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        [[fallthrough]];
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

} // namespace qor::sqlbind
