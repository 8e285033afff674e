/*
 * Builds the deal desk's month-end outputs: the commission statement, laid out seller by seller
 * over the loaded deals under a temporary filter, and the gross profit pivot, summed in one pass
 * over the listed deals by row text and month. CommissionStatement::prepare refilters the
 * session's deal list for each seller, reads that seller's sums from the totals engine and lays
 * the seller's pages out at once, then restores the list's filter and place. ProfitOverview::build
 * makes this year's pivot and, after loadPreviousYear, last year's too. tableValue serves the
 * window's table, the worksheet and the printed report from these pivots.
 */
#include "reports/monthend.h"

#include "app/programfiles.h"
#include "app/session.h"
#include "data/values.h"
#include "deals/dealfilter.h"
#include "totals/totals.h"

#include <QCollator>
#include <QRegularExpression>
#include <QCoreApplication>
#include <cmath>
#include <unordered_map>

namespace qor::report {

namespace {

// Looks for the file below the program folder, then below the application's folder; when neither
// has it, the path below the program folder is still returned, so loading fails with that path
// rather than an empty one.
QString shipped(const Session &session, const QString &relative)
{
    const QString found = shippedFile(relative, session.programDir(), QCoreApplication::applicationDirPath());
    return found.isEmpty() ? session.programDir() + QLatin1Char('/') + relative : found;
}

// Only the message is passed on; the error code is dropped. The template is shared so that each
// seller's report::prepare call can use the same one.
std::shared_ptr<ReportTemplate> loadTemplate(const QString &path, QString *message)
{
    ReportTemplate::Error error = ReportTemplate::Error::None;
    std::optional<ReportTemplate> t = ReportTemplate::load(path, &error, message);
    return t ? std::make_shared<ReportTemplate>(std::move(*t)) : nullptr;
}

// The month (1..12) and year of a wall-clock time, without a calendar object per row.
void civil(int64_t ms, int *year, int *month)
{
    // Days since 1.1.1970 to the proleptic Gregorian date (H. Hinnant's method).
    int64_t z = wallclock::day(ms) + 719468;
    // The division floors for negative days. Worked example for 1.1.1970 (day 0): z=719468, era=4,
    // doe=135080, yoe=369, doy=306, mp=10, so m=1 and the year is 369+1600+1=1970.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    // mp counts months from March, so January and February (m<=2) belong to the following year;
    // this is why the year adds 1 for them.
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    *month = m;
    *year = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Goes through double to the Czech amount text.
QString amountText(const Amount &a) { return czechAmount(a.toDouble()); }

} // namespace

// --- commission statement ---------------------------------------------------------

const QString CommissionStatement::kAllSellers = QStringLiteral("Všichni prodejci");

CommissionStatement::CommissionStatement(Session &session, Totals &totals, Clock &clock)
    : session_(session), totals_(totals), clock_(clock)
{
}

// A salesman gets his own name whatever was asked for, the all-sellers entry included.
QString CommissionStatement::allowedSeller(const QString &wanted) const
{
    return session_.isUsr() ? session_.userName() : wanted;
}

QStringList CommissionStatement::sellerChoices() const
{
    if (session_.isUsr())
        return {session_.userName()};
    const ClientDataset &deals = session_.deals();
    QStringList names;
    if (deals.isActive()) {
        // Every seller of the loaded year, not only of the rows the list shows.
        const Column &c = deals.column(deals.field(deal::PRODEJCE));
        // Walks the dictionary of the seller column rather than the rows. Ids that no row uses and
        // the empty text are skipped.
        for (uint32_t id = 0; id < c.dict.size(); ++id)
            if (!c.rowsOf(id).empty() && !c.dict.view(id).empty())
                names << c.dict.string(id);
    }
    QCollator czech{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return czech.compare(a, b) < 0; });
    // Repeated texts are dropped, and the all-entry is put in front after sorting so it stays
    // first.
    names.removeDuplicates();
    names.prepend(kAllSellers);
    return names;
}

// The upper bound is the day after the last one with "<", so a deal timed during the last day
// still counts. An empty seller or the all-entry adds no seller term.
QString CommissionStatement::dealsFilter(const QDate &from, const QDate &to, const QString &seller)
{
    // Both days included: from the first day's start to before the day after the last.
    QString expr = deal::DATUM.str() + QStringLiteral(" >= ") + filterLiteral(values::formatDate(from))
                   + QStringLiteral(" and ") + deal::DATUM.str() + QStringLiteral(" < ")
                   + filterLiteral(values::formatDate(to.addDays(1)));
    if (!seller.isEmpty() && seller != kAllSellers)
        expr += QStringLiteral(" and ") + DealFilter::sellerTerm(seller);
    return expr;
}

QString CommissionStatement::templatePath() const { return shipped(session_, QStringLiteral("print/provize.html")); }

// Leaves the deal list filtered to the period; this is only called from prepare while its Restore
// guard holds the old filter. There is one name per deal row, so duplicates are removed before
// sorting.
QStringList CommissionStatement::sellersIn(const QDate &from, const QDate &to)
{
    ClientDataset &deals = session_.deals();
    deals.setFilter(dealsFilter(from, to, {}));
    deals.setFiltered(true);
    QStringList names;
    const int f = deals.field(deal::PRODEJCE);
    for (int pos = 0; pos < deals.recordCount(); ++pos)
        names << deals.textAt(pos, f);
    names.removeDuplicates();
    QCollator czech{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return czech.compare(a, b) < 0; });
    return names;
}

std::unique_ptr<PreparedReport> CommissionStatement::prepare(const QDate &from, const QDate &to,
                                                             const QString &wanted, QString *message)
{
    // Cleared first, so a failed call leaves no sums from an earlier statement.
    sums_.clear();
    if (!from.isValid() || !to.isValid() || from > to) {
        *message = statementtexts::kBadPeriod;
        return nullptr;
    }
    const std::shared_ptr<ReportTemplate> t = loadTemplate(templatePath(), message);
    if (!t)
        return nullptr;
    ClientDataset &deals = session_.deals();
    if (!deals.isActive()) {
        *message = statementtexts::kNoDeals;
        return nullptr;
    }
    const QString seller = allowedSeller(wanted);
    // The statement filters the loaded deals for itself; the list gets back its filter and its place.
    struct Restore {
        // Members are set up in declaration order, so ds is bound before filter, filtered and the
        // bookmark are read from it. All three are taken before any filter change below.
        ClientDataset &ds;
        QString filter = ds.filter();
        bool filtered = ds.filtered();
        ClientDataset::Bookmark mark = ds.bookmark();
        // Runs on every return, the early null returns after a failed part included, so the list
        // always gets back its filter, place and controls.
        ~Restore()
        {
            ds.setFilter(filter);
            ds.setFiltered(filtered);
            ds.gotoBookmark(mark);
            ds.enableControls();
        }
    } restore{deals};
    // Disabled only once restore exists, so every disable is paired with the enableControls in its
    // destructor.
    deals.disableControls();

    // The all-entry expands to the sellers with a deal in the period; a salesman never reaches it,
    // because allowedSeller has already replaced it.
    const QStringList sellers = seller == kAllSellers ? sellersIn(from, to) : QStringList{seller};
    std::vector<PreparedPage> pages;
    QSizeF pageSize;
    for (const QString &name : sellers) {
        deals.setFilter(dealsFilter(from, to, name));
        deals.setFiltered(true);
        // A seller without deals in the period gets no pages and no entry in sums_.
        if (deals.isEmpty())
            continue;
        // The sums as the reports have them: the totals engine over the same rows.
        totals_.ProdProvizeTot();
        // Both totals run over the rows the filter just set. A value that Amount cannot take
        // counts as 0.
        totals_.ProdPrToR();
        SellerCommissions s{name, deals.recordCount(), Amount::fromDouble(totals_.value(deal::PRODPROV)).value_or(0),
                            Amount::fromDouble(totals_.value(deal::PRODPRTOR)).value_or(0)};
        sums_.push_back(s);

        ReportInput in;
        in.title = statementtexts::kTitle;
        in.master = &deals;
        in.totals = &session_.ds(Session::Total);
        in.printed = values::formatDate(clock_.today());
        in.variables = {{QStringLiteral("prodejce"), name},
                        {QStringLiteral("obdobi"), values::formatDate(from) + QStringLiteral(" – ") + values::formatDate(to)},
                        {QStringLiteral("nezaplaceno"), amountText(s.unpaid())}};
        // The field indexes and the dataset pointer are captured by value. The lambdas read
        // whatever rows the dataset holds when they are called, so they are only right while this
        // seller's filter is on.
        const int expected = deals.field(deal::PRODPROV), paid = deals.field(deal::PRODPROVDO),
                  locked = deals.field(deal::ZAMEK);
        const ClientDataset *ds = &deals;
        in.rowValues = {
            {QStringLiteral("rozdil"),
             [=](int pos) {
                 // Only where the paid commission is set: an empty one is not yet paid, not paid 0.
                 if (ds->isNullAt(pos, paid))
                     return QString();
                 // An empty expected commission counts as 0. Example: expected 5000 and paid 3000
                 // give "rozdil" 2000; with paid empty the cell stays empty.
                 const auto e = Amount::fromDouble(ds->isNullAt(pos, expected) ? 0.0 : ds->valueAt(pos, expected).toDouble());
                 const auto p = Amount::fromDouble(ds->valueAt(pos, paid).toDouble());
                 return e && p ? amountText(*e - *p) : QString();
             }},
            {QStringLiteral("zamceno"),
             [=](int pos) { return ds->valueAt(pos, locked).toBool() ? QStringLiteral("ano") : QStringLiteral("ne"); }},
        };
        // A seller's part is laid out whole now: the next seller's filter changes the rows.
        const std::unique_ptr<PreparedReport> part = report::prepare(t, in);
        // One failed part fails the whole statement; the pages gathered so far are dropped.
        if (!part)
            return nullptr;
        // Every part comes from the same template, so the last part's page size stands for all of
        // them.
        pageSize = part->pageSize();
        for (int p = 0; p < part->pageCount(); ++p)
            pages.push_back(part->page(p));
    }
    // Reached when the period has no deals for any of the sellers.
    if (pages.empty()) {
        *message = statementtexts::kNoDeals;
        return nullptr;
    }
    auto out = std::make_unique<PreparedReport>(statementtexts::kTitle, pageSize, std::move(pages));
    // The combined report is built here and not by report::prepare, so it takes the template's
    // font and style itself.
    out->fontFamily = t->fontFamily;
    out->css = t->css;
    return out;
}

// --- gross profit overview --------------------------------------------------------

const char *pivotField(PivotFigure figure, bool actual)
{
    // The fields the totals panel sums into "Výnosy", "Náklady" and "Total" of each column.
    switch (figure) {
    // No field is returned for the count, so buildPivot counts rows instead of summing.
    case PivotFigure::Result: return actual ? "TOTAL" : "ROZDIL5";
    case PivotFigure::Revenue: return actual ? "SKUTVYN" : "VYNOS_CEL";
    case PivotFigure::Cost: return actual ? "SKUTNAK" : "NAKLAD_CEL";
    case PivotFigure::Count: return nullptr;
    }
    return nullptr;
}

QString pivotRowCaption(PivotRows rows, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("(neuvedeno)");
    // Only branch rows translate codes; an unknown code, and every seller or model text, is shown
    // as it is.
    if (rows == PivotRows::Branch) {
        const std::pair<const char *, const char *> names[] = {
            {"S", "Škoda"}, {"VW", "VW Osobní"}, {"VWU", "VW Užitkové"}, {"O", "Ojeté vozy"}};
        for (const auto &[code, name] : names)
            if (value == QLatin1String(code))
                return QString::fromUtf8(name);
    }
    return value;
}

QString pivotRowsName(PivotRows rows)
{
    switch (rows) {
    case PivotRows::Seller: return QStringLiteral("Prodejce");
    case PivotRows::Branch: return QStringLiteral("Provozovna");
    case PivotRows::Model: return QStringLiteral("Modelová řada");
    }
    return {};
}

QString pivotFigureName(PivotFigure figure, bool actual)
{
    const QString column = actual ? QStringLiteral("Skutečnost") : QStringLiteral("Předpoklad");
    switch (figure) {
    case PivotFigure::Result: return QStringLiteral("Total – ") + column;
    case PivotFigure::Revenue: return QStringLiteral("Výnosy – ") + column;
    case PivotFigure::Cost: return QStringLiteral("Náklady – ") + column;
    case PivotFigure::Count: return QStringLiteral("Počet obchodů");
    }
    return {};
}

QString monthName(int month)
{
    static const char *const names[] = {"leden", "únor", "březen", "duben", "květen", "červen",
                                        "červenec", "srpen", "září", "říjen", "listopad", "prosinec"};
    // A month outside 1..12 gives an empty title.
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

std::optional<double> changePercent(const Amount &previous, const Amount &current)
{
    if (previous.isZero())
        return std::nullopt;
    // Dividing by the absolute value keeps the sign meaning better or worse. Example: previous
    // -200 and current -100 give +50 %; previous 200 and current 300 also give +50 %.
    return ((current - previous).toDouble() / previous.abs().toDouble()) * 100.0;
}

Pivot buildPivot(const ClientDataset &deals, const PivotSpec &spec)
{
    Pivot out;
    out.spec = spec;
    out.total.fill(Amount());
    // An inactive dataset gives a pivot with no rows and all totals zero.
    if (!deals.isActive())
        return out;
    const FieldId keyField = spec.rows == PivotRows::Seller   ? FieldId(deal::PRODEJCE)
                             : spec.rows == PivotRows::Branch ? FieldId(deal::PROVOZ)
                                                              : FieldId(deal::MODELRADA);
    const Column &key = deals.column(deals.field(keyField));
    const Column &date = deals.column(deals.field(deal::DATUM));
    const char *valueName = pivotField(spec.figure, spec.actual);
    const Column *value = valueName ? &deals.column(deals.field(QString::fromLatin1(valueName))) : nullptr;
    // narrow: the value column offers whole hundredths as int32, so the sums are exact integers in
    // long long. Otherwise each cell sums floats in an AmountSum, and only then is other
    // allocated.
    const std::span<const int32_t> hundredths = value ? value->floatHundredths() : std::span<const int32_t>();
    const bool narrow = value && !hundredths.empty();

    // One pass over the listed rows: a row of the pivot per distinct text, found by its dictionary id.
    std::vector<int> lineOf(size_t(key.dict.size()) + 1, -1);   // the last slot: empty texts
    std::vector<uint32_t> ids;
    std::vector<std::array<long long, Pivot::kOther + 1>> exact;   // hundredths (or counts)
    std::vector<std::array<AmountSum, Pivot::kOther + 1>> other;    // values that are not whole hundredths
    // viewRows are the rows the list's filter lets through.
    for (const uint32_t r : deals.viewRows()) {
        const uint32_t id = key.t[r];
        const size_t slot = id == StringDict::kNone ? key.dict.size() : id;
        int &line = lineOf[slot];
        if (line < 0) {
            line = int(ids.size());
            ids.push_back(id);
            exact.push_back({});
            if (value && !narrow)
                other.push_back({});
        }
        // A row without a date, or dated in another year, goes to kOther. Example: a deal of 15.3.
        // of spec.year gives m=3 and lands in column 2.
        int column = Pivot::kOther;
        if (const int64_t d = date.dt[r]; d != wallclock::kNull) {
            int y, m;
            civil(d, &y, &m);
            if (y == spec.year)
                column = m - 1;
        }
        out.otherDates = out.otherDates || column == Pivot::kOther;
        if (!value)
            ++exact[size_t(line)][size_t(column)];
        else if (narrow) {
            // A null value adds nothing, but the row still gets its line.
            if (const int32_t k = hundredths[r]; k != Column::kNullInt)
                exact[size_t(line)][size_t(column)] += k;
        } else {
            other[size_t(line)][size_t(column)].add(value->floatAt(r));
        }
    }

    // Captions are made after the pass, and an index permutation is sorted, so exact and other
    // stay aligned with ids.
    std::vector<QString> captions;
    for (const uint32_t id : ids)
        captions.push_back(pivotRowCaption(spec.rows, id == StringDict::kNone ? QString() : key.dict.string(id)));
    std::vector<size_t> order(ids.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    QCollator czech{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return czech.compare(captions[a], captions[b]) < 0; });

    for (const size_t k : order) {
        Pivot::Line line;
        line.fill(Amount());
        // Each of columns 0..kOther adds into its line's kTotal and into the column's total. The
        // grand total is the sum of the line totals.
        for (int c = 0; c <= Pivot::kOther; ++c) {
            if (!value) {
                line[size_t(c)] = Amount(int(exact[k][size_t(c)]));
            } else if (narrow) {
                AmountSum s;
                s.addHundredths(exact[k][size_t(c)]);
                line[size_t(c)] = s.total();
            } else {
                line[size_t(c)] = other[k][size_t(c)].total();
            }
            line[Pivot::kTotal] += line[size_t(c)];
            out.total[size_t(c)] += line[size_t(c)];
        }
        out.total[Pivot::kTotal] += line[Pivot::kTotal];
        out.names << captions[k];
        out.cells.push_back(line);
    }
    return out;
}

ProfitOverview::ProfitOverview(Session &session, Clock &clock) : session_(session), clock_(clock)
{
    // Starts on the year of the active deal table.
    spec.year = activeYear();
}

ProfitOverview::~ProfitOverview() = default;

int ProfitOverview::activeYear() const
{
    const QString table = Session::tableOfStatement(session_.statement);
    // The text after the table name's first three characters is read as the year; when it is not a
    // number, toInt yields 0 and today's year is used.
    const int year = table.mid(3).toInt();
    return year > 0 ? year : clock_.today().year();
}

QString yearEarlier(const QString &filter)
{
    // The date terms compare DATUM with a day as d.M.yyyy; the 29th of February becomes the 28th.
    static const QRegularExpression term(QStringLiteral("(DATUM\\s*[<>]=?\\s*')(\\d{1,2}\\.\\d{1,2}\\.\\d{4})'"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype at = 0;
    // Text between the matches is copied unchanged; only the quoted day of each DATUM comparison
    // is rewritten. Example: 1.3.2024 becomes 1.3.2023 as formatDate writes it, and 29.2.2024
    // becomes 28.2.2023. A day that does not parse stays as written.
    for (QRegularExpressionMatchIterator it = term.globalMatch(filter); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDate day = QDate::fromString(m.captured(2), QStringLiteral("d.M.yyyy"));
        out += filter.mid(at, m.capturedStart() - at) + m.captured(1)
               + (day.isValid() ? values::formatDate(day.addYears(-1)) : m.captured(2)) + QLatin1Char('\'');
        at = m.capturedEnd();
    }
    return out + filter.mid(at);
}

bool ProfitOverview::mayShowActual() const { return !session_.isUsr(); }

void ProfitOverview::build()
{
    // This clears the flag in spec itself for a salesman, so later captions say "Předpoklad" too.
    spec.actual = spec.actual && mayShowActual();
    current_ = buildPivot(session_.deals(), spec);
    // Last year's pivot is built only while a previous year's dataset is loaded, with the same
    // choices and the year one less.
    if (previousDeals_) {
        PivotSpec last = spec;
        last.year = spec.year - 1;
        previous_ = buildPivot(*previousDeals_, last);
    } else {
        previous_.reset();
    }
}

bool ProfitOverview::loadPreviousYear(QString *why)
{
    // This only loads and filters; previous_ keeps its old value until the next build().
    previousDeals_ = session_.openYear(spec.year - 1, why);
    if (!previousDeals_)
        return false;
    // The same filter as the list, its dates a year back; a salesman's own deals in any case.
    const ClientDataset &deals = session_.deals();
    QStringList terms;
    if (session_.isUsr())
        terms << session_.ownDealsFilter();
    // The list's filter is carried over only when it is on and has text; for a salesman it is
    // joined with "and" to his own-deals term.
    if (deals.filtered() && !deals.filter().trimmed().isEmpty())
        terms << QStringLiteral("(") + yearEarlier(deals.filter()) + QStringLiteral(")");
    // A filter that the dataset rejects throws DatasetError; the dataset is then dropped and the
    // reason passed on.
    try {
        previousDeals_->setFilter(terms.join(QStringLiteral(" and ")));
        previousDeals_->setFiltered(!terms.isEmpty());
    } catch (const DatasetError &e) {
        *why = e.message();
        previousDeals_.reset();
        return false;
    }
    return true;
}

void ProfitOverview::dropPreviousYear()
{
    // Both are reset, so the tables lose last year's columns at once, without waiting for build().
    previousDeals_.reset();
    previous_.reset();
}

// Holds Pivot column indexes, not table columns. kOther is shown when either year has such deals,
// so that both years keep the same columns.
std::vector<int> ProfitOverview::shownColumns() const
{
    std::vector<int> out;
    for (int c = 0; c < 12; ++c)
        out.push_back(c);
    if (current_.otherDates || (previous_ && previous_->otherDates))
        out.push_back(Pivot::kOther);
    out.push_back(Pivot::kTotal);
    return out;
}

QString ProfitOverview::figureText(const Amount &a) const
{
    // Counts are shown as whole numbers, everything else as Czech amounts.
    return spec.figure == PivotFigure::Count ? QString::number(qint64(a.toDouble())) : amountText(a);
}

namespace {
QString columnTitle(int c)
{
    // 0..11 are months, kOther (12) is "mimo rok", and any higher index (kTotal) is "Celkem".
    return c < 12 ? monthName(c + 1) : c == Pivot::kOther ? QStringLiteral("mimo rok") : QStringLiteral("Celkem");
}
} // namespace

std::vector<XlsxColumn> ProfitOverview::tableColumns() const
{
    // After the names column comes one column per shown column, or three with last year: this
    // year, last year, change %. Example: with last year loaded and no kOther, the sheet has
    // 1+13*3 = 40 columns.
    std::vector<XlsxColumn> cols{{QString(), pivotRowsName(spec.rows), CellKind::Text}};
    const CellKind kind = spec.figure == PivotFigure::Count ? CellKind::Integer : CellKind::Amount;
    for (const int c : shownColumns()) {
        cols.push_back({QString(), columnTitle(c) + QLatin1Char(' ') + QString::number(spec.year), kind});
        if (previous_) {
            cols.push_back({QString(), columnTitle(c) + QLatin1Char(' ') + QString::number(spec.year - 1), kind});
            cols.push_back({QString(), columnTitle(c) + QStringLiteral(" změna %"), CellKind::Amount});
        }
    }
    return cols;
}

int ProfitOverview::tableRows() const
{
    // Every row of this year, then rows only last year had, then the totals.
    int n = int(current_.names.size());
    // A name that only last year has is counted once; the +1 is the totals row.
    if (previous_)
        for (const QString &name : previous_->names)
            n += current_.row(name) < 0;
    return n + 1;
}

QVariant ProfitOverview::tableValue(int row, int column) const
{
    // Rebuilt on every call in the same order tableRows counts: this year's names, then the ones
    // only last year has.
    QStringList names = current_.names;
    if (previous_)
        for (const QString &name : previous_->names)
            if (!names.contains(name))
                names << name;
    const bool totals = row == int(names.size());
    const QString name = totals ? QStringLiteral("Celkem") : names.value(row);
    if (column == 0)
        return name;
    const std::vector<int> shown = shownColumns();
    const int per = previous_ ? 3 : 1;
    // Example with last year loaded: column 5 gives (5-1)/3 = 1, so shown[1] is February, and part
    // 1 is last year's figure.
    const int c = shown[size_t((column - 1) / per)];
    const int part = (column - 1) % per;
    auto figure = [&](const Pivot &p) -> Amount {
        if (totals)
            return p.total[size_t(c)];
        const int r = p.row(name);
        // A name missing from one year's pivot reads as zero there.
        return r < 0 ? Amount() : p.cells[size_t(r)][size_t(c)];
    };
    const Amount now = figure(current_);
    if (part == 0)
        return now.toDouble();
    const Amount before = figure(*previous_);
    if (part == 1)
        return before.toDouble();
    const std::optional<double> change = changePercent(before, now);
    // Rounded to two decimals. An invalid QVariant means last year's figure was 0.
    return change ? QVariant(std::round(*change * 100) / 100) : QVariant();
}

bool ProfitOverview::writeWorkbook(const QString &file, QString *error) const
{
    // Every cell is pulled through tableValue, so the sheet matches the window's table.
    FunctionRows rows(tableRows(), [this](int r, int c) { return tableValue(r, c); });
    return writeXlsx(file, sheetName(QStringLiteral("Přehled hrubého zisku")), tableColumns(), rows, error);
}

QString ProfitOverview::templatePath() const { return shipped(session_, QStringLiteral("print/zisk.html")); }

std::unique_ptr<PreparedReport> ProfitOverview::prepare(QString *message) const
{
    const std::shared_ptr<ReportTemplate> t = loadTemplate(templatePath(), message);
    if (!t)
        return nullptr;
    ReportInput in;
    in.title = QStringLiteral("Přehled hrubého zisku");
    in.printed = values::formatDate(clock_.today());
    in.variables = {{QStringLiteral("radky"), pivotRowsName(spec.rows)},
                    {QStringLiteral("ukazatel"), pivotFigureName(spec.figure, spec.actual)},
                    {QStringLiteral("rok"), QString::number(spec.year)},
                    {QStringLiteral("loni"), previous_ ? QString::number(spec.year - 1) : QString()}};
    // The months across; a row per name, with last year's figure and the change under it.
    const std::vector<int> shown = shownColumns();
    std::vector<ReportInput::Record> heads;
    // One heading record per shown column, in the same order as the cells below.
    for (const int c : shown)
        heads.push_back({{QStringLiteral("nazev"), columnTitle(c)}});
    auto cell = [](const QString &text) {
        return QStringLiteral("<td class=\"n\">") + text.toHtmlEscaped() + QStringLiteral("</td>");
    };
    const int per = previous_ ? 3 : 1;
    std::vector<ReportInput::Record> lines;
    for (int r = 0; r < tableRows(); ++r) {
        for (int part = 0; part < per; ++part) {
            QString cells;
            for (size_t k = 0; k < shown.size(); ++k) {
                // The inverse of tableValue's column mapping: shown column k and part give the
                // table column 1+k*per+part.
                const QVariant v = tableValue(r, 1 + int(k) * per + part);
                // The change row is shown with one decimal and "%", or a dash when there is none;
                // the figures go back through Amount for their text.
                cells += cell(part == 2 ? (v.isValid() ? czechNumber(v.toDouble(), 1) + QStringLiteral(" %") : QStringLiteral("–"))
                                        : figureText(Amount::fromDouble(v.toDouble()).value_or(0)));
            }
            const QString what = part == 0 ? QString::number(spec.year)
                                 : part == 1 ? QString::number(spec.year - 1)
                                             : QStringLiteral("změna");
            // The name only goes on a row's first line, the kind of line only when last year is
            // shown, and the last table row is marked as the totals row.
            lines.push_back({{QStringLiteral("nazev"), part == 0 ? tableValue(r, 0).toString() : QString()},
                             {QStringLiteral("druh"), previous_ ? what : QString()},
                             {QStringLiteral("trida"), r == tableRows() - 1 ? QStringLiteral("celkem") : QStringLiteral("r")},
                             {QStringLiteral("bunky"), cells}});
        }
    }
    in.lists = {{QStringLiteral("hlavicka"), heads}, {QStringLiteral("radek"), lines}};
    return report::prepare(t, in);
}

} // namespace qor::report
