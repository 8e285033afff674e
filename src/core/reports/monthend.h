#pragma once
// The month-end outputs of the deal desk: the commission statement of one
// seller or of all for a period ("Výpis provizí") and the gross profit overview
// ("Přehled hrubého zisku"), a pivot of the listed deals by seller, branch or
// model line and month, beside the previous year's when there is one.
// Every figure comes from the deal fields the totals panel sums.

#include "data/amount.h"
#include "reports/engine.h"
#include "reports/xlsxexport.h"

#include "platform/clock.h"

#include <QDate>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

class ClientDataset;
class Session;
class Totals;

namespace report {

// --- commission statement ---------------------------------------------------------

struct SellerCommissions {
    QString seller;
    int deals = 0;
    Amount expected;   // PRODPROV
    Amount paid;       // PRODPROVDO
    Amount unpaid() const { return expected - paid; }
};

class CommissionStatement {
public:
    CommissionStatement(Session &session, Totals &totals, Clock &clock);

    // The seller list's first entry: a statement for every seller.
    static const QString kAllSellers;
    // What the dialog's seller list offers: a salesman himself only; anyone else
    // every seller with a deal in the loaded year, after the all-entry.
    QStringList sellerChoices() const;
    // The seller a statement is made for: a salesman always gets his own.
    QString allowedSeller(const QString &wanted) const;
    // The filter of a seller's deals dated from..to, both days included.
    static QString dealsFilter(const QDate &from, const QDate &to, const QString &seller);

    // print/provize.html below the program folder, else the installed one.
    QString templatePath() const;
    // Lays out one statement per seller (all of them for the all-entry), each
    // starting on a new page, over the loaded deals dated from..to. The deal
    // list's filter and place are back as they were afterwards. Null with a
    // message when the template cannot be used or the period is wrong.
    std::unique_ptr<PreparedReport> prepare(const QDate &from, const QDate &to, const QString &seller,
                                            QString *message);
    // The sums of each seller of the last statement, from the totals engine.
    const std::vector<SellerCommissions> &sums() const { return sums_; }

private:
    Session &session_;
    Totals &totals_;
    Clock &clock_;
    std::vector<SellerCommissions> sums_;
    QStringList sellersIn(const QDate &from, const QDate &to);
};

// Texts of the commission statement the user sees.
namespace statementtexts {
inline const QString kTitle = QStringLiteral("Výpis provizí");
inline const QString kBadPeriod = QStringLiteral("Datum \"od\" je pozdější než datum \"do\". Vyberte prosím správné období.");
inline const QString kNoDeals = QStringLiteral("Ve vybraném období nemá vybraný prodejce žádné obchody.");
} // namespace statementtexts

// --- gross profit overview --------------------------------------------------------

enum class PivotRows { Seller, Branch, Model };
// The figures of the totals panel: the result (Total), revenues, costs; and the deal count.
enum class PivotFigure { Result, Revenue, Cost, Count };

struct PivotSpec {
    PivotRows rows = PivotRows::Seller;
    PivotFigure figure = PivotFigure::Result;
    bool actual = false;   // "Skutečnost"; else "Předpoklad"
    int year = 0;          // whose months are the columns
};

struct Pivot {
    static constexpr int kOther = 12;   // column of the deals dated outside the year or not at all
    static constexpr int kTotal = 13;
    static constexpr int kColumns = 14;
    using Line = std::array<Amount, kColumns>;

    PivotSpec spec;
    QStringList names;          // row captions, in Czech order
    std::vector<Line> cells;    // per row: months 1..12 at 0..11, kOther, kTotal
    Line total;                 // the column sums
    bool otherDates = false;    // some deal falls into kOther

    // The row of a caption; -1 when there is none.
    int row(const QString &name) const { return int(names.indexOf(name)); }
};

// The deal field whose sum is a figure: the one the totals panel sums for it.
// (No field for the count.)
const char *pivotField(PivotFigure figure, bool actual);
// The pivot of the listed deals of a dataset, in one pass over its columns.
Pivot buildPivot(const ClientDataset &deals, const PivotSpec &spec);
// The caption of a row: the branch's name for a branch code; "(neuvedeno)" when empty.
QString pivotRowCaption(PivotRows rows, const QString &value);
// Czech names of the choices, for captions and headings.
QString pivotRowsName(PivotRows rows);
QString pivotFigureName(PivotFigure figure, bool actual);
// The month columns' titles: "leden" .. "prosinec".
QString monthName(int month);
// A list filter for the year before: the days of its date terms a year back.
QString yearEarlier(const QString &filter);
// The change from last year's figure to this year's in per cent; none when last year's is 0.
std::optional<double> changePercent(const Amount &previous, const Amount &current);

class ProfitOverview {
public:
    ProfitOverview(Session &session, Clock &clock);
    ~ProfitOverview();

    PivotSpec spec;
    // A salesman sees the expected figures only.
    bool mayShowActual() const;
    // The year of the active deal table (for the trial table: the clock's year).
    int activeYear() const;

    // The pivot of the deals the list shows now.
    void build();
    const Pivot &current() const { return current_; }
    // The previous year's table, read with the user's rights, the list's filter
    // applied with its dates a year back; false with the reason (Czech) when it
    // does not exist or cannot be read.
    bool loadPreviousYear(QString *why);
    void dropPreviousYear();
    // The previous year's pivot, when it was loaded (built by build()).
    const std::optional<Pivot> &previous() const { return previous_; }

    // The report (print/zisk.html) over the pivot; null with a message.
    QString templatePath() const;
    std::unique_ptr<PreparedReport> prepare(QString *message) const;
    // The pivot (and last year's with the changes) as a worksheet.
    bool writeWorkbook(const QString &file, QString *error) const;
    // The sheet's columns and rows, as the window's table shows them too.
    std::vector<XlsxColumn> tableColumns() const;
    QVariant tableValue(int row, int column) const;
    int tableRows() const;

private:
    Session &session_;
    Clock &clock_;
    Pivot current_;
    std::optional<Pivot> previous_;
    std::unique_ptr<ClientDataset> previousDeals_;
    // The month columns shown: all twelve, and kOther when a deal falls there.
    std::vector<int> shownColumns() const;
    QString figureText(const Amount &a) const;
};

} // namespace report
} // namespace qor
