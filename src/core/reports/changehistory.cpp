/*
 * Reads the change history of the office and deal tables from the database and shows it as a table
 * model, a workbook or printable pages. `read` runs one query newest first; `readRecordHistory`
 * narrows it to one record, and `readPeriodHistory` to a span of days and to the records a list
 * shows, tagging each entry with that record's text. `listedDeals` supplies that text, the deal's
 * ADP invoice number. `HistoryModel::setEntries` must run before the model is read, since it
 * builds the field label of every entry and the index list of the rows the filter lets through.
 * The cell text, the alignment, the workbook and the pages all read entries through that index
 * list.
 */
#include "reports/changehistory.h"

#include "data/catalogue.h"
#include "data/dataset.h"
#include "data/sqlbind.h"
#include "reports/officeexport.h"
#include "reports/xlsxexport.h"

#include <QCollator>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <set>

namespace qor::report {

namespace {

// The deal form's labels; a label the form shows twice gets its area.
const std::pair<const FieldId *, const char *> kDealLabels[] = {
    {&deal::DATUM, "Datum"},
    {&deal::ODBERATEL, "Odběratel"},
    {&deal::LISSPOL, "Leasingová. spol."},
    {&deal::MODELVOZU, "Model vozu"},
    {&deal::MODELRADA, "Modelová řada"},
    {&deal::VIN, "VIN"},
    {&deal::CISLOKOMIS, "Číslo komise"},
    {&deal::PROVOZ, "Provozovna"},
    {&deal::PRODEJCE, "Prodejce"},
    {&deal::ZPROSTREDK, "Zprostředkovatel"},
    {&deal::CISFAKSKOD, "Č. fakrury dodavatele"},
    {&deal::CISFAKSER, "Č. fakrury servis DM"},
    {&deal::CISFAKADP, "Č. faktury ADP"},
    {&deal::CISLISSML, "Č. leas. smlouvy"},
    {&deal::CENACENIK, "Ceníková cena vozu"},
    {&deal::SLEVA, "Sleva"},
    {&deal::NAKCENABEZ, "Nákupní cena (bez bonusu)"},
    {&deal::DODMONT, "Dodatečná montáž (náklady)"},
    {&deal::NAKLAD_CEL, "Celkem náklady"},
    {&deal::POZNAMKY1, "Poznámky"},
    {&deal::PRODCENACE, "Prodejní cena celkem"},
    {&deal::BONUSY, "Bonusy"},
    {&deal::PODORA, "Podpora VOS"},
    {&deal::DODMONT1, "Dodatečná montáž (výnosy)"},
    {&deal::LSPROV, "Provize leasing"},
    {&deal::POJPROV, "Provize pojišťovna"},
    {&deal::VYNOS_CEL, "Celkem výnosy"},
    {&deal::ZAKLADMAR1, "Základní marže"},
    {&deal::ROZDIL4, "Marže (pod.+prov.) (výnosy)"},
    {&deal::ROZDIL5, "Marže celkem (výnosy)"},
    {&deal::ZPRPROVDOS, "Provize zpr. vydaná"},
    {&deal::PRODPROVDO, "Provize prodej.vydaná"},
    {&deal::SKUTNAKROZ, "Rozdíl skut. provizí (náklady)"},
    {&deal::SKUTNAK, "Skutečné náklady"},
    {&deal::PODPORADOS, "Podpora došlá"},
    {&deal::LSPROVDOS, "Provize leasing došlá"},
    {&deal::POJPROVDOS, "Provize poj. došlá"},
    {&deal::SKUTVYNROZ, "Rozdíl skut. provizí (výnosy)"},
    {&deal::SKUTVYN, "Skutečné výnosy"},
    {&deal::ZAKLADMARZ, "Marže (pod.+prov.) (celkem vše)"},
    {&deal::ROZDIL1, "Marže celkem (celkem vše)"},
    {&deal::TOTAL, "Celkem"},
    {&deal::ZAMEK, "Uzamknout obchod"},
    {&deal::PROVZPRO1, "Provize pro zprostředkovatele (pevná částka)"},
    {&deal::PROVZPRO, "Provize pro zprostředkovatele (%)"},
    {&deal::ZPRPROV, "Provize zprostředkovatel"},
    {&deal::ZPRPROV1, "Provize zprostředkovatel (kč)"},
    {&deal::PROCZPROST, "% provize (zprostředkovatel)"},
    {&deal::PRODPROV, "Provize prodejce"},
    {&deal::PROCPRODEJ, "% provize (prodejce)"},
    {&deal::ROZDIL2, "Rozdíl 2"},
    {&deal::ROZDIL3, "Rozdíl 3"},
    {&deal::ROZDIL6, "Rozdíl 6"},
};

// The planner form's reminders; its other fields as its export titles them.
const std::pair<const FieldId *, const char *> kOfficeLabels[] = {
    {&office::Alarm, "1. Upozornit dne"},   {&office::AlarmTxt, "1. Text upozornění"},
    {&office::Alarm2, "2. Upozornit dne"},  {&office::AlarmTxt2, "2. Text upozornění"},
    {&office::Alarm3, "3. Upozornit dne"},  {&office::AlarmTxt3, "3. Text upozornění"},
};

// Builds one text item of a prepared page; the point size is stored narrowed to float.
DrawItem textItem(const QRectF &rect, const QString &text, int align, double pt, bool bold = false)
{
    DrawItem it;
    it.kind = DrawItem::Text;
    it.rect = rect;
    it.text = text;
    it.align = align;
    it.fontPt = float(pt);
    it.bold = bold;
    return it;
}

// The comparison ignores case, so "EOFFICE" also counts as the office table; every other table is
// looked up as a deal table.
bool isOffice(const QString &table) { return table.compare(QLatin1String("eoffice"), Qt::CaseInsensitive) == 0; }

// Office columns are found by a linear scan with `sameFieldName`, deal columns by the catalogue;
// null when the field has no column.
const ColumnDef *columnOf(const QString &table, const QString &field)
{
    if (isOffice(table)) {
        for (const ColumnDef &c : catalogue::officeColumns())
            if (sameFieldName(field, c.name))
                return &c;
        return nullptr;
    }
    return catalogue::dealColumn(field);
}

// Day and month without leading zeros and a 24-hour clock, e.g. 5.3.2026 9:07:05.
const QString kWhenFormat = QStringLiteral("d.M.yyyy H:mm:ss");

// The binds fill the placeholders of where in their order. Rows are appended to out, which is not
// cleared first. On a failed prepare or exec the server's text goes to error and nothing is
// appended. `ID DESC` keeps changes made within the same second newest first.
bool read(Connection &conn, const QString &where, const QVariantList &binds, std::vector<HistoryEntry> *out,
          QString *error)
{
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT CAS, LOGIN, JMENO, TABULKA, KLIC, DRUH, POLE, PUVODNI, NOVA FROM %1 WHERE %2 "
                                       "ORDER BY CAS DESC, ID DESC").arg(history::kTable, where);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        HistoryEntry e;
        e.when = history::timeOf(q.value(0));
        e.login = q.value(1).toString();
        e.name = q.value(2).toString();
        e.table = q.value(3).toString();
        e.key = q.value(4).toLongLong();
        // Only "I" and "D" are recognised; any other code, empty included, is read as an update.
        const QString kind = q.value(5).toString();
        e.kind = kind == QLatin1String("I") ? history::Kind::Insert
                 : kind == QLatin1String("D") ? history::Kind::Delete
                                              : history::Kind::Update;
        e.field = q.value(6).toString();
        e.before = q.value(7).toString();
        e.after = q.value(8).toString();
        out->push_back(std::move(e));
    }
    return true;
}

} // namespace

// For the office table, the reminder labels are tried first, then the office export's title of the
// catalogue column. For deals, the form's label is tried first, then the catalogue's label. A
// field found nowhere is shown by its raw name.
QString historyFieldLabel(const QString &table, const QString &field)
{
    if (isOffice(table)) {
        for (const auto &[f, label] : kOfficeLabels)
            if (sameFieldName(field, f->name()))
                return QString::fromUtf8(label);
        for (const ColumnDef &c : catalogue::officeColumns())
            if (sameFieldName(field, c.name))
                return officeTitle(c.nameStr());
        return field;
    }
    for (const auto &[f, label] : kDealLabels)
        if (sameFieldName(field, f->name()))
            return QString::fromUtf8(label);
    const ColumnDef *c = catalogue::dealColumn(field);
    return c ? c->labelStr() : field;
}

// True only for a known column of type Float; an unknown field is not an amount.
bool historyFieldIsAmount(const QString &table, const QString &field)
{
    const ColumnDef *c = columnOf(table, field);
    return c && c->type == FieldType::Float;
}

bool readRecordHistory(Connection &conn, const QString &table, qint64 key, std::vector<HistoryEntry> *out, QString *error)
{
    // The key is bound as qlonglong so the driver gets a 64-bit integer.
    return read(conn, QStringLiteral("TABULKA = ? AND KLIC = ?"), {table, qlonglong(key)}, out, error);
}

// The span covers whole days. For from = to = 1.3.2026 the query asks for CAS >= 1.3.2026 0:00 and
// CAS < 2.3.2026 0:00, both converted for the server's dialect. Entries whose key is not in
// records are dropped. Out is filled only after the whole read succeeded, so a failure leaves it
// untouched.
bool readPeriodHistory(Connection &conn, const QString &table, const std::unordered_map<qint64, QString> &records,
                       const QDate &from, const QDate &to, std::vector<HistoryEntry> *out, QString *error)
{
    std::vector<HistoryEntry> all;
    const auto at = [&](const QDate &d) {
        return sqlbind::forServer(conn.dialect(), QDateTime(d, QTime(0, 0)), FieldType::DateTime);
    };
    if (!read(conn, QStringLiteral("TABULKA = ? AND CAS >= ? AND CAS < ?"), {table, at(from), at(to.addDays(1))}, &all, error))
        return false;
    for (HistoryEntry &e : all) {
        const auto found = records.find(e.key);
        if (found == records.end())
            continue;
        e.record = found->second;
        out->push_back(std::move(e));
    }
    return true;
}

// Records without a valid key are skipped. `emplace` does not overwrite, so for a repeated key the
// first record's text stays.
std::unordered_map<qint64, QString> listedDeals(const ClientDataset &deals)
{
    std::unordered_map<qint64, QString> out;
    const int adp = deals.field(deal::CISFAKADP);
    for (int pos = 0; pos < deals.recordCount(); ++pos) {
        const QVariant key = deals.keyAt(pos);
        if (key.isValid())
            out.emplace(key.toLongLong(), deals.textAt(pos, adp));
    }
    return out;
}

// An empty dataset, or a current record without a valid key, reads nothing and still reports
// success.
bool readCurrentRecordHistory(const ClientDataset &ds, Connection &conn, std::vector<HistoryEntry> *out, QString *error)
{
    const QVariant key = ds.isEmpty() ? QVariant() : ds.key();
    if (!key.isValid())
        return true;
    return readRecordHistory(conn, ds.updateTable(), key.toLongLong(), out, error);
}

bool readListedDealsHistory(const ClientDataset &deals, Connection &conn, const QDate &from, const QDate &to,
                            std::vector<HistoryEntry> *out, QString *error)
{
    return readPeriodHistory(conn, deals.updateTable(), listedDeals(deals), from, to, out, error);
}

// The server text is trimmed so trailing line breaks do not end the message.
QString historyReadError(const QString &serverText)
{
    return QStringLiteral("Historii změn se nepodařilo načíst ze serveru: %1").arg(serverText.trimmed());
}

// `withRecord` decides whether the first, record column is shown at all.
HistoryModel::HistoryModel(bool withRecord, QObject *parent) : QAbstractTableModel(parent), withRecord_(withRecord) {}

// `labels_` runs parallel to `entries_`. Inserts and deletes get fixed texts instead of a field
// label. `known` caches each table.field pair, so a field changed a hundred times is looked up
// once. `shown_` then keeps the indexes of entries whose label equals the filter, or all of them
// when the filter is empty.
void HistoryModel::setEntries(std::vector<HistoryEntry> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    labels_.clear();
    labels_.reserve(entries_.size());
    // One label per field, not one lookup per change.
    std::unordered_map<QString, QString> known;
    for (const HistoryEntry &e : entries_) {
        if (e.kind == history::Kind::Insert) {
            labels_.push_back(QStringLiteral("Nový záznam"));
            continue;
        }
        if (e.kind == history::Kind::Delete) {
            labels_.push_back(QStringLiteral("Odstraněný záznam"));
            continue;
        }
        const QString id = e.table + QLatin1Char('.') + e.field;
        auto it = known.find(id);
        if (it == known.end())
            it = known.emplace(id, historyFieldLabel(e.table, e.field)).first;
        labels_.push_back(it->second);
    }
    shown_.clear();
    for (int k = 0; k < int(entries_.size()); ++k)
        if (filter_.isEmpty() || labels_[size_t(k)] == filter_)
            shown_.push_back(k);
    endResetModel();
}

// The distinct labels, including the insert and delete texts, are sorted by Czech collation rather
// than by code point.
QStringList HistoryModel::fieldChoices() const
{
    const std::set<QString> unique(labels_.begin(), labels_.end());
    QStringList out(unique.begin(), unique.end());
    QCollator czech{QLocale(QLocale::Czech)};
    std::sort(out.begin(), out.end(), [&](const QString &a, const QString &b) { return czech.compare(a, b) < 0; });
    return out;
}

// The entries are moved into `setEntries` and straight back, which recomputes the labels and the
// shown rows under the new filter and resets the views.
void HistoryModel::setFieldFilter(const QString &label)
{
    filter_ = label;
    setEntries(std::move(entries_));
}

// Row counts among the shown rows, so the label is taken through `shown_`. Column is the logical
// column, not the view's section.
QString HistoryModel::text(int row, int column) const
{
    const HistoryEntry &e = entry(row);
    switch (Column(column)) {
    case Record: return e.record;
    case When: return e.when.toString(kWhenFormat);
    // Either "name (login)", or only the login when no name was stored.
    case Who: return e.name.isEmpty() ? e.login : QStringLiteral("%1 (%2)").arg(e.name, e.login);
    case Field: return labels_[size_t(shown_[size_t(row)])];
    case Before: return e.before;
    case After: return e.after;
    case ColumnCount: break;
    }
    return {};
}

// Only the old and new values of updates to Float fields align right; inserts and deletes never
// do.
bool HistoryModel::rightAligned(int row, int column) const
{
    if (column != Before && column != After)
        return false;
    const HistoryEntry &e = entry(row);
    return e.kind == history::Kind::Update && historyFieldIsAmount(e.table, e.field);
}

int HistoryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    // Without the record column, the view has one column fewer.
    return parent.isValid() ? 0 : ColumnCount - (withRecord_ ? 0 : 1);
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The view's section is turned into the logical column before the text and alignment are asked
    // for.
    const int column = visibleColumn(index.column());
    if (role == Qt::DisplayRole)
        return text(index.row(), column);
    if (role == Qt::TextAlignmentRole)
        return int((rightAligned(index.row(), column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // These titles are indexed by the logical column, so their order has to follow the Column
    // enumeration.
    static const char *const titles[] = {"Obchod (Č. faktury ADP)", "Kdy", "Kdo", "Pole", "Původní hodnota", "Nová hodnota"};
    return QString::fromUtf8(titles[visibleColumn(section)]);
}

// Only the rows the filter shows are written, with the header titles as column titles. The time
// column is the second with the record column and the first without; it holds the QDateTime
// itself, so the sheet gets a real date.
bool HistoryModel::writeWorkbook(const QString &file, QString *error) const
{
    std::vector<XlsxColumn> columns;
    for (int s = 0; s < columnCount(); ++s)
        columns.push_back({QString(), headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), CellKind::Text});
    // The time as a date of the sheet; the old and new texts as the list shows them.
    columns[size_t(withRecord_ ? 1 : 0)].kind = CellKind::Date;
    FunctionRows rows(rowCount(), [this](int row, int section) -> QVariant {
        const int column = visibleColumn(section);
        if (column == When)
            return entry(row).when;
        return text(row, column);
    });
    return writeXlsx(file, QStringLiteral("Historie změn"), columns, rows, error);
}

std::unique_ptr<PreparedReport> HistoryModel::pages(const QString &title) const
{
    // A4 landscape in points, 842 by 595.
    const QSizeF page(842, 595);   // A4 landscape, points
    constexpr double kMargin = 28, kFontPt = 8, kTitlePt = 12, kGap = 3;
    const QFontMetricsF &fm = pointMetrics(QStringLiteral("Liberation Sans"), kFontPt, false, false);
    const QFontMetricsF &bold = pointMetrics(QStringLiteral("Liberation Sans"), kFontPt, true, false);
    // Column widths as parts of the line.
    std::vector<double> share;
    // The shares are 0.11, 0.12, 0.17 and 0.18, and 0.21 each for the old and new values. They sum
    // to 1.0 with all six columns and to 0.89 without the record column. Dividing by the sum makes
    // the columns fill the line in both cases. For example, the record column gets 786 × 0.11 =
    // 86.46 points, of which 83.46 are left for text after the gap.
    for (int s = 0; s < columnCount(); ++s) {
        const int c = visibleColumn(s);
        share.push_back(c == Record ? 0.11 : c == When ? 0.12 : c == Who ? 0.17 : c == Field ? 0.18 : 0.21);
    }
    double sum = 0;
    for (double v : share)
        sum += v;
    const double width = page.width() - 2 * kMargin;
    std::vector<double> left, widths;
    double x = kMargin;
    for (double v : share) {
        left.push_back(x);
        widths.push_back(width * v / sum - kGap);
        x += width * v / sum;
    }
    std::vector<PreparedPage> out;
    PreparedPage current;
    double y = 0;
    // Each page starts with the title, the bold header row and a thin rule under it.
    auto startPage = [&] {
        current = PreparedPage();
        y = kMargin;
        current.items.push_back(textItem(QRectF(kMargin, y, width, kTitlePt * 1.6), title, Qt::AlignLeft, kTitlePt, true));
        y += kTitlePt * 2;
        for (int s = 0; s < columnCount(); ++s)
            current.items.push_back(textItem(QRectF(left[size_t(s)], y, widths[size_t(s)], bold.height()),
                                             headerData(s, Qt::Horizontal, Qt::DisplayRole).toString(), Qt::AlignLeft,
                                             kFontPt, true));
        y += bold.height() + 2;
        DrawItem line;
        line.kind = DrawItem::Line;
        line.rect = QRectF(kMargin, y, width, 0);
        line.lineWidth = 0.5;
        current.items.push_back(line);
        y += 2;
    };
    startPage();
    // A row is as tall as its cell with the most wrapped lines. A row that would cross the bottom
    // margin moves to a new page, but the first row never does. After a break the row is placed
    // without a second check, so a row taller than a page runs past the margin.
    for (int row = 0; row < rowCount(); ++row) {
        std::vector<QStringList> cells;
        int lines = 1;
        for (int s = 0; s < columnCount(); ++s) {
            cells.push_back(textLines(text(row, visibleColumn(s)), fm, widths[size_t(s)]));
            lines = std::max(lines, int(cells.back().size()));
        }
        const double h = linesHeight(fm.height(), lines, fm);
        if (y + h > page.height() - kMargin && row > 0) {
            out.push_back(std::move(current));
            startPage();
        }
        for (int s = 0; s < columnCount(); ++s) {
            const int c = visibleColumn(s);
            current.items.push_back(textItem(QRectF(left[size_t(s)], y, widths[size_t(s)], h), text(row, c),
                                             int((rightAligned(row, c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop),
                                             kFontPt));
        }
        y += h + 1;
    }
    // The last page is always kept, so an empty model still prints one page with the title and
    // headers.
    out.push_back(std::move(current));
    return std::make_unique<PreparedReport>(title, page, std::move(out));
}

} // namespace qor::report
