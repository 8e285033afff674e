// qorreport: the reports of the "Tisk a Export" groups as PDF files and the
// exports as workbooks, without the window: logged in as a user of the program,
// with his rights, on a year, through the same report and export code.
//
// The reports and exports are rows of a table (outputs()), each with the
// options it needs or takes; the options are rows of another (options()).
// The planner's (d-idezez) work on its records, which belong to no year.

#include "app/password.h"
#include "app/session.h"
#include "cli.h"
#include "data/values.h"
#include "deals/dealfilter.h"
#include "planner/planner.h"
#include "reports/dealexport.h"
#include "reports/dealreports.h"
#include "reports/graphstats.h"
#include "reports/monthend.h"
#include "reports/officeexport.h"
#include "reports/officereports.h"
#include "reports/changehistory.h"
#include "charts/qtchartrenderer.h"
#include "totals/totals.h"

#include <QDir>
#include <QApplication>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qor;

namespace {

// The tool's name, handed to cli::fail with every message this file reports.
const char kTool[] = "qorreport";

// Callers return its result as the exit code: 1 by default for a failure at run time, and 2 where
// an argument is bad, as chooseOutput and setFilter pass it.
int fail(const QString &text, int code = 1) { return cli::fail(kTool, text, code); }

// Messages of the program's code go to standard error, one line each; a
// question takes its first button, as an unattended program does.
class LineMessages : public Messages {
public:
    // While held, texts wait in held (the start's word on a year other than the one asked for).
    bool holding = false;
    // Filled only while holding is set; runTool prints these texts only when the start fails, and
    // drops them otherwise.
    QStringList held;
    // The message kind is ignored: every kind gets the same one line, and the code that fail
    // returns is discarded here.
    void show(const QString &text, MsgKind) override
    {
        // While runTool holds the start's messages, nothing reaches standard error until it knows
        // whether the start failed.
        if (holding)
            held << text;
        else
            fail(text);
    }
    // The question is printed like any other message, and nobody is asked.
    Answer ask(const QString &text, Buttons buttons, MsgKind) override
    {
        fail(text);
        // Ok for the Ok and OkCancel button sets, and Yes for any other set, which is how a
        // question takes its first button.
        return buttons == Buttons::OkCancel || buttons == Buttons::Ok ? Answer::Ok : Answer::Yes;
    }
};

// Nothing is shown or opened: the output goes to the file given.
class NoPreview : public Preview {
public:
    // The prepared pages are dropped; each output writes them itself with writePdf to the file it
    // was given.
    void show(ReportPages &) override {}
};
// Stands in for the shell that the exporters are constructed with, so that nothing is opened after
// a workbook is written.
class NoShell : public Shell {
public:
    // Opening a file always reports failure, and nothing is launched.
    bool open(const QString &) override { return false; }
    // Starting a program likewise always reports failure.
    bool start(const QString &, const QStringList &, const QString &) override { return false; }
};

// --- options --------------------------------------------------------------------

struct Option {
    // The option exactly as typed on the command line, with both dashes.
    const char *name;
    // For the usage text, a value option is printed as "name value" and a flag as its name alone.
    const char *value;   // what the value is, for the usage; null: a flag
    // chooseOutput accepts these options for any output whose dealFilter is set, without listing
    // them in its needs or takes.
    bool dealFilter;     // one of the deal filter's options
};

// The single list of every option the tool knows; knownOptions, usage and chooseOutput all read
// it, so an option added here becomes parseable and checkable at once.
const std::vector<Option> &options()
{
    // Built once, on the first call, and kept for the life of the process.
    static const std::vector<Option> list = {
        {"--login", "LOGIN", false},
        {"--password-stdin", nullptr, false},
        {"--year", "YYYY|qor", false},
        {"--branch", "S|VW|VWU|O", true},
        {"--seller", "NAME", true},
        {"--model", "LINE", true},
        {"--customer", "NAME", true},
        {"--leasing", "NAME", true},
        {"--from", "D.M.YYYY", true},
        {"--to", "D.M.YYYY", true},
        {"--no-used", nullptr, true},
        {"--no-locked", nullptr, true},
        {"--report", "NAME", false},
        {"--export", "NAME", false},
        {"--pdf", "FILE", false},
        {"--xlsx", "FILE", false},
        {"--invoice", "CISFAKADP", false},
        {"--sellers", "\"NAME;NAME;...\"", false},
        {"--models", "\"LINE;LINE;...\"", false},
        {"--vin", "VIN", false},
        {"--holder", "NAME", false},
        {"--recipient", "NAME", false},
        {"--rows", "seller|branch|model", false},
        {"--figure", "total|revenue|cost|count", false},
        {"--actual", nullptr, false},
        {"--previous-year", nullptr, false},
        {"--history", nullptr, false},
    };
    return list;
}

// The table handed to cli::parseOptions: each option's name, mapped to whether it takes a value.
QHash<QString, bool> knownOptions()
{
    QHash<QString, bool> known;
    for (const Option &o : options())
        known.insert(QLatin1String(o.name), o.value != nullptr);
    return known;
}

// --- what an output works with ----------------------------------------------------

struct Run {
    // Every reference points at an object that lives in runTool's frame, so a Run must not outlive
    // that call.
    Session &session;
    DealFilter &filter;
    Totals &totals;
    Messages &messages;
    Clock &clock;
    const cli::Args &args;
    // Set by runTool as the negation of session.isUsr(), so any user who is not the salesman kind
    // counts as an administrator.
    bool administrator;
    // The value of the output's file option (--pdf or --xlsx), which the output writes to.
    QString file;
};

// A deal report to PDF, as its command prepares it (totals, variables, rows).
bool dealReport(Run &run, report::DealReport which, QString *error)
{
    // Gives the report somewhere to show its pages that shows nothing; the PDF is written from the
    // prepared pages below.
    NoPreview preview;
    report::DealReports reports(run.session, run.filter, run.totals, run.messages, run.clock, preview);
    // The totals are prepared before the pages, in the same order the report command uses.
    reports.prepareTotals(which);
    const std::unique_ptr<report::PreparedReport> pages = reports.prepare(which, error);
    // A null result from prepare ends with false, and the error stays as prepare left it.
    return pages && pages->writePdf(run.file, error);
}

// The current-deal report: every deal of the year with the invoice number, as
// the command does with the current deal's, and of those only the user's own.
bool currentDeal(Run &run, QString *error)
{
    // For this output, runTool has already limited a salesman's deals to his own, but setFilter
    // below replaces that filter, so the own-deals clause is added back into the expression.
    ClientDataset &deals = run.session.deals();
    const QString invoice = run.args.values.value(QStringLiteral("--invoice"));
    // For example, invoice 123 gives the CISFAKADP field, then " = ", then filterLiteral's
    // rendering of "123".
    QString expr = deal::CISFAKADP.str() + QStringLiteral(" = ") + filterLiteral(invoice);
    if (!run.administrator)
        expr = run.session.ownDealsFilter() + QStringLiteral(" and ") + expr;
    // Filtering is switched off before the new expression is set and on again after it, so the
    // dataset is filtered by this expression alone.
    deals.setFiltered(false);
    deals.setFilter(expr);
    deals.setFiltered(true);
    // With no match, the message's %1 is either empty or "of yours ". That gives "no deal of the
    // year has the invoice number 123" for an administrator, or "no deal of the year of yours has
    // ..." for a salesman.
    if (deals.isEmpty()) {
        *error = QStringLiteral("no deal of the year %1has the invoice number %2")
                     .arg(run.administrator ? QString() : QStringLiteral("of yours "), invoice);
        return false;
    }
    // The dataset now holds only the matching deals, and the current-deal report is prepared from
    // them.
    return dealReport(run, report::DealReport::Aktualni, error);
}

bool dealExport(Run &run, ColumnSet set, QString *error)
{
    // The export takes the filter panel's state rather than the DealFilter itself, and the shell
    // it gets opens nothing.
    NoShell shell;
    report::DealExport e(run.session, run.filter.state, run.messages, shell);
    return e.write(set, run.file, error);
}

// A graph report: one statistics row per name, as the "..." button beside the
// seller (model) list adds it, the deals filtered to the name and, as every
// option of the tool, to the other filter options; the last name ends on top,
// as on the graph panel.
bool graphReport(Run &run, report::GraphStats::Kind kind, QString *error)
{
    using Kind = report::GraphStats::Kind;
    // Kind::Seller reads --sellers and checks against the users' names; any other kind reads
    // --models and checks against the model lines.
    const bool sellers = kind == Kind::Seller;
    const QString option = sellers ? QStringLiteral("--sellers") : QStringLiteral("--models");
    // The names are split on ';' with the empty parts skipped. For example, "A; B;" gives "A" and
    // " B", which the loop trims to "A" and "B".
    const QStringList names = run.args.values.value(option).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The names the lists offer: the users' names, the model lines.
    const QStringList known = sellers ? run.session.listEntries(Session::Pass, pass::JMENOAPRIJ)
                                      : run.session.listEntries(Session::Rady, rady::MODELRADA);
    // The checked names, kept in the order they were given; that order sets the graph's rows.
    QStringList rows;
    for (const QString &n : names) {
        const QString name = n.trimmed();
        // A part holding only spaces trims to empty and is skipped rather than refused.
        if (name.isEmpty())
            continue;
        // A name must match an entry exactly after trimming; the first unknown name stops the
        // whole report.
        if (!known.contains(name)) {
            *error = QStringLiteral("%1: \"%2\" is not in the %3 list").arg(option, name, sellers ? QStringLiteral("seller") : QStringLiteral("model line"));
            return false;
        }
        rows << name;
    }
    // Reached for a value such as ";;" or " ; ", which names nothing once the empty parts are
    // dropped.
    if (rows.isEmpty()) {
        *error = QStringLiteral("%1 names no %2").arg(option, sellers ? QStringLiteral("seller") : QStringLiteral("model line"));
        return false;
    }
    // Static, so the renderer outlives stats, which keeps only a pointer to it.
    static const report::QtChartRenderer charts;
    report::GraphStats stats(run.session, run.filter, run.messages, run.clock);
    stats.charts = &charts;
    // The kind is chosen before any row is added.
    stats.kindChosen(kind);
    // Each row is computed from its own filtering: the name goes into the panel state, the filter
    // is applied again, the totals are recomputed, and only then is the row added.
    for (const QString &name : rows) {
        (sellers ? run.filter.state.seller : run.filter.state.model) = name;
        // Applied as an administrator; outputs puts both graph reports in the administrator's
        // group only, so only an administrator gets here.
        run.filter.applyAll(true);
        run.totals.PrepocitejSoucty();
        if (sellers)
            stats.PridejDataDoGrafu();
        else
            stats.PridejDataDoGrafu1();
    }
    // The pages are prepared only after every row has been added.
    const std::unique_ptr<report::PreparedReport> pages = stats.prepare(kind, error);
    return pages && pages->writePdf(run.file, error);
}

// The planner's records as the page's pick lists leave them: --holder and
// --recipient name an entry of the holder (recipient) list, each picked as on
// the page; a name the list does not offer is refused.
bool plannerPicked(Run &run, Planner &planner, QString *error)
{
    // One entry per pick list of the page. It names the list to check against, the field the list
    // is read from, and the entry that stands for "all".
    struct Pick {
        const char *option, *what;
        // The dataset whose pick list offers the names for this option.
        Session::Dataset list;
        const Field<Columns::Office> &field;
        // Held by reference, so it must refer to a constant that outlives the picks table, such as
        // the texts constants used below.
        const QString &all;
        bool holder;
    };
    // The holder list is read from office::Zakaznik and the recipient list from office::Klient.
    const Pick picks[] = {{"--holder", "holder", Session::Drz, office::Zakaznik, texts::kAllHolders, true},
                          {"--recipient", "recipient", Session::Prij, office::Klient, texts::kAllRecipients, false}};
    for (const Pick &p : picks) {
        const QString option = QLatin1String(p.option);
        // An absent option leaves that list as it is. chooseOutput has already refused a call that
        // gives both options.
        if (!run.args.has(option))
            continue;
        const QString name = run.args.values.value(option);
        // The name must be one of the entries the page's pick list would offer.
        if (!run.session.pickList(p.list, p.field, p.all).contains(name)) {
            *error = QStringLiteral("%1: \"%2\" is not in the %3 list").arg(option, name, QLatin1String(p.what));
            return false;
        }
        // The filter belongs to this planner, so a pick affects only the records this planner
        // shows.
        OfficeFilter &f = planner.filter();
        // Picking may fail while the records are read again. The dataset error is turned into the
        // returned message rather than escaping.
        try {
            // As on the page, the field is set first and the pick handler then acts on it.
            if (p.holder) {
                f.holder = name;
                f.holderPicked();
            } else {
                f.recipient = name;
                f.recipientPicked();
            }
        } catch (const DatasetError &e) {
            *error = e.message();
            return false;
        }
    }
    return true;
}

// "Aktuální ..." with --vin: the records with that VIN, as the command lists
// the current record's; "Všechny" without: every record, whatever the pick lists.
bool plannerReport(Run &run, QString *error)
{
    // A planner of its own, built for this one output.
    Planner planner(run.session, run.messages, nullptr);
    ClientDataset &z = planner.records();
    // Whether --vin was given decides between the two reports; chooseOutput has already refused an
    // empty VIN.
    const bool current = run.args.has(QStringLiteral("--vin"));
    const QString vin = run.args.values.value(QStringLiteral("--vin"));
    try {
        // Unfiltered first, so without --vin every record is listed, whatever a filter left
        // before.
        z.setFiltered(false);
        if (current) {
            // The records are filtered by the expression report::officeVinFilter builds from the
            // VIN.
            z.setFilter(report::officeVinFilter(vin));
            z.setFiltered(true);
        }
        // Moves to the first record; report::OfficeReports is created only after this point.
        z.first();
    } catch (const DatasetError &e) {
        *error = e.message();
        return false;
    }
    // Only the VIN report fails on no records. The report of all records is prepared even when
    // there are none.
    if (current && z.isEmpty()) {
        *error = QStringLiteral("no planner record has the VIN %1").arg(vin);
        return false;
    }
    NoPreview preview;
    report::OfficeReports reports(planner, run.clock, preview);
    // With current set to true, prepare builds the handover sheet of the usage text; with false,
    // it builds the list of all records.
    const std::unique_ptr<report::PreparedReport> pages = reports.prepare(current, error);
    return pages && pages->writePdf(run.file, error);
}

// "Export do excelu" of the page: the records its pick lists let through.
bool plannerExport(Run &run, QString *error)
{
    // The picks are made first, so the export writes the records that remain after them.
    Planner planner(run.session, run.messages, nullptr);
    if (!plannerPicked(run, planner, error))
        return false;
    NoShell shell;
    report::OfficeExport e(planner.records(), run.messages, shell);
    return e.write(run.file, error);
}

// "Výpis provizí": the deals dated --from to --to, both days included, of
// --seller or of every seller (a salesman: his own only), whatever the list shows.
bool commissionStatement(Run &run, QString *error)
{
    // Dereferenced below without a check. That holds because this output needs --from and --to,
    // and chooseOutput refused any value that does not parse.
    const auto from = values::parseDateTime(run.args.values.value(QStringLiteral("--from")));
    const auto to = values::parseDateTime(run.args.values.value(QStringLiteral("--to")));
    // Without --seller, the statement's own constant for every seller is used. For a salesman,
    // setFilter has already refused any --seller but his own name.
    const QString seller = run.args.values.value(QStringLiteral("--seller"), report::CommissionStatement::kAllSellers);
    report::CommissionStatement statement(run.session, run.totals, run.clock);
    // Only the date parts are passed; the deal filter plays no part here.
    const std::unique_ptr<report::PreparedReport> pages = statement.prepare(from->date(), to->date(), seller, error);
    return pages && pages->writePdf(run.file, error);
}

// "Přehled hrubého zisku" of the deals the filter options leave, to PDF or workbook.
bool profitOverview(Run &run, bool workbook, QString *error)
{
    report::ProfitOverview overview(run.session, run.clock);
    // Without --rows the rows are by seller, and without --figure the figure is the total.
    const QString rows = run.args.values.value(QStringLiteral("--rows"), QStringLiteral("seller"));
    const QString figure = run.args.values.value(QStringLiteral("--figure"), QStringLiteral("total"));
    using report::PivotFigure;
    using report::PivotRows;
    // chooseOutput has already checked both values, so the last branch of each chain is reached
    // only by "seller" or "total".
    overview.spec.rows = rows == QLatin1String("branch")  ? PivotRows::Branch
                         : rows == QLatin1String("model") ? PivotRows::Model
                                                          : PivotRows::Seller;
    // "total" maps to PivotFigure::Result; there is no figure called Total.
    overview.spec.figure = figure == QLatin1String("revenue") ? PivotFigure::Revenue
                           : figure == QLatin1String("cost")  ? PivotFigure::Cost
                           : figure == QLatin1String("count") ? PivotFigure::Count
                                                              : PivotFigure::Result;
    overview.spec.actual = run.args.has(QStringLiteral("--actual"));
    // A salesman who asks for --actual is refused here, after the options check and before
    // anything is built.
    if (overview.spec.actual && !overview.mayShowActual()) {
        *error = QStringLiteral("--actual: a salesman sees the expected figures only");
        return false;
    }
    // Last year's figures are loaded before build, and a failed load ends the output with that
    // load's error.
    if (run.args.has(QStringLiteral("--previous-year")) && !overview.loadPreviousYear(error))
        return false;
    // Build runs once and serves both the workbook and the PDF.
    overview.build();
    if (workbook)
        return overview.writeWorkbook(run.file, error);
    const std::unique_ptr<report::PreparedReport> pages = overview.prepare(error);
    return pages && pages->writePdf(run.file, error);
}

// --history: the changes of the deals the filter options list, made from --from to --to
// (the period of the changes here, not of the deals' dates), newest first.
bool changeHistory(Run &run, QString *error)
{
    // Both panels' date boxes are cleared, so the deals are not limited by date. Here --from and
    // --to are the period of the changes instead.
    FilterPanels &s = run.filter.state;
    s.boxDat = s.boxDat1 = false;
    // The remaining filter options choose which deals' changes are read.
    run.filter.applyAll(run.administrator);
    const QDate today = run.clock.today();
    // The dates may be absent here, as this output does not need them; absent dates are replaced
    // by the defaults below.
    const auto from = values::parseDateTime(run.args.values.value(QStringLiteral("--from")));
    const auto to = values::parseDateTime(run.args.values.value(QStringLiteral("--to")));
    std::vector<report::HistoryEntry> entries;
    // Without dates, the period runs from the first of January of the clock's year up to the
    // clock's today.
    if (!report::readListedDealsHistory(run.session.deals(), run.session.connection(),
                                        from ? from->date() : QDate(today.year(), 1, 1), to ? to->date() : today,
                                        &entries, error))
        return false;
    // The entries are moved into the model, which writes them out.
    report::HistoryModel model(true);
    model.setEntries(std::move(entries));
    // chooseOutput ensured exactly one of --pdf and --xlsx, so the absence of --xlsx means PDF.
    if (run.args.has(QStringLiteral("--xlsx")))
        return model.writeWorkbook(run.file, error);
    // The pages carry the title "Historie změn".
    return model.pages(QStringLiteral("Historie změn"))->writePdf(run.file, error);
}

// One row per output the tool can write. chooseOutput matches a row on option, name and, for
// --history, the file option.
struct Output {
    const char *option;       // --report or --export
    const char *name;
    // The option that must give the file to write; the same pair of option and name can appear
    // once per file option.
    const char *fileOption;   // --pdf or --xlsx
    // runTool refuses an output that is not in the logged-in user's group, with exit code 2.
    bool admin, user;         // in the administrator's and in the salesman's group
    bool dealFilter;          // the deal filter's options apply
    // Each option listed here must be given. usage prints them as required, together with their
    // value descriptions.
    QStringList needs;        // further options it needs
    // Called by runTool with the Run and an error text; false means failure.
    std::function<bool(Run &, QString *)> write;
    // Placed after write, so the rows without takes can end at write in aggregate initialisation.
    QStringList takes = {};   // further options it may be given
    // A planner output drops --year from the required options and is never run against the deals.
    bool planner = false;     // the planner's records: no year, no deals
};

// The rows are kept in one static vector, so the pointer that chooseOutput hands out stays valid
// until the process ends.
const std::vector<Output> &outputs()
{
    using R = report::DealReport;
    // Makes the write function for one deal report; the report kind is captured by value.
    auto report = [](R r) { return [r](Run &run, QString *e) { return dealReport(run, r, e); }; };
    // The same for one export column set.
    auto exportOf = [](ColumnSet s) { return [s](Run &run, QString *e) { return dealExport(run, s, e); }; };
    // Some names, such as "zisk" and "d-idezez", appear under both --report and --export, while
    // the two --history rows differ only by their file option.
    static const std::vector<Output> list = {
        {"--report", "predpoklady", "--pdf", true, true, true, {}, report(R::Predpoklad)},
        {"--report", "skutecnost", "--pdf", true, false, true, {}, report(R::Skutecnost)},
        {"--report", "statistiky", "--pdf", true, false, true, {}, report(R::Statistiky)},
        {"--report", "prehledy", "--pdf", true, false, true, {}, report(R::Prehled)},
        {"--report", "sktualQOR", "--pdf", true, true, false, {"--invoice"}, currentDeal},
        {"--report", "grafy", "--pdf", true, false, true, {"--sellers"},
         [](Run &run, QString *e) { return graphReport(run, report::GraphStats::Kind::Seller, e); }},
        {"--report", "grafy_1", "--pdf", true, false, true, {"--models"},
         [](Run &run, QString *e) { return graphReport(run, report::GraphStats::Kind::Model, e); }},
        {"--export", "pr", "--xlsx", true, false, true, {}, exportOf(ColumnSet::Vyp_f_pr)},
        {"--export", "sk", "--xlsx", true, false, true, {}, exportOf(ColumnSet::Vyp_f_sk)},
        {"--export", "st", "--xlsx", true, false, true, {}, exportOf(ColumnSet::Vyp_f_st)},
        {"--export", "u", "--xlsx", false, true, true, {}, exportOf(ColumnSet::Vyp_f_u)},
        {"--report", "provize", "--pdf", true, true, false, {"--from", "--to"}, commissionStatement, {"--seller"}},
        {"--report", "zisk", "--pdf", true, true, true, {}, [](Run &run, QString *e) { return profitOverview(run, false, e); },
         {"--rows", "--figure", "--actual", "--previous-year"}},
        {"--export", "zisk", "--xlsx", true, true, true, {}, [](Run &run, QString *e) { return profitOverview(run, true, e); },
         {"--rows", "--figure", "--actual", "--previous-year"}},
        // Everyone who may log in sees the planner's page and its "Tisk a Export" group.
        {"--report", "d-idezez", "--pdf", true, true, false, {}, plannerReport, {"--vin"}, true},
        {"--export", "d-idezez", "--xlsx", true, true, false, {}, plannerExport, {"--holder", "--recipient"}, true},
        // --history: a flag, as PDF or workbook.
        {"--history", "", "--pdf", true, true, true, {}, changeHistory},
        {"--history", "", "--xlsx", true, true, true, {}, changeHistory},
    };
    return list;
}

// The header lists the common options; the line for each output is built from outputs() and
// options(), so a new row appears in the help text without further change.
QString usage()
{
    QString text = QStringLiteral(
        "usage: qorreport DIR --login LOGIN --password-stdin --year YYYY|qor\n"
        "                 [--branch S|VW|VWU|O] [--seller NAME] [--model LINE] [--customer NAME] [--leasing NAME]\n"
        "                 [--from D.M.YYYY --to D.M.YYYY] [--no-used] [--no-locked]\n");
    // The first output line opens a parenthesis and each later line starts with "|"; the group is
    // closed after --history.
    bool first = true;
    for (const Output &o : outputs()) {
        // The --history rows are written by hand below, as one alternative with a choice of file.
        if (qstrcmp(o.option, "--history") == 0)
            continue;
        text += QStringLiteral("                 %1 %2 %3").arg(first ? QStringLiteral("(") : QStringLiteral("|"),
                                                                  QLatin1String(o.option), QLatin1String(o.name));
        // Every needed option is printed with its value description, as a required part of the
        // line.
        for (const QString &n : o.needs)
            for (const Option &opt : options())
                if (n == QLatin1String(opt.name))
                    text += QStringLiteral(" %1 %2").arg(n, QLatin1String(opt.value));
        // Flags print bare. For "--report zisk", the taken options give "[--rows
        // seller|branch|model] [--figure total|revenue|cost|count] [--actual] [--previous-year]".
        QStringList optional;
        for (const QString &n : o.takes)
            for (const Option &opt : options())
                if (n == QLatin1String(opt.name))
                    optional << (opt.value ? QStringLiteral("%1 %2").arg(n, QLatin1String(opt.value)) : n);
        // The planner's pick lists exclude each other; the overview's choices combine.
        if (!optional.isEmpty() && o.planner)
            text += QStringLiteral(" [%1]").arg(optional.join(QStringLiteral(" | ")));
        else if (!optional.isEmpty())
            text += QStringLiteral(" [%1]").arg(optional.join(QStringLiteral("] [")));
        // The line for an output always ends with its file option and FILE.
        text += QStringLiteral(" %1 FILE\n").arg(QLatin1String(o.fileOption));
        first = false;
    }
    text += QStringLiteral(
        "                 | --history (--pdf FILE | --xlsx FILE)\n"
        "                 )\n"
        "--history writes who changed what in the deals the filter options list, newest first; its --from and\n"
        "--to are the period of the changes (default: from the first of the year to today).\n"
        "The password is read from standard input. The filter options combine (every one must hold);\n"
        "--from and --to are the date dialog's range: deals after FROM and before TO.\n"
        "A salesman gets his own deals and the outputs of his group: --report predpoklady, sktualQOR, provize,\n"
        "zisk, --export u, zisk.\n"
        "--report provize is the commission statement of the deals dated FROM to TO, both days included, of\n"
        "--seller NAME or of every seller, each on pages of his own; the other filter options do not apply.\n"
        "--report zisk (--export zisk) is the gross profit overview of the filtered deals: rows by --rows\n"
        "(seller by default), the months of the year and the total of --figure (total by default) as\n"
        "expected, or as actual with --actual; --previous-year sets last year's figures and the change beside them.\n"
        "The planner's outputs (d-idezez) are everyone's and take no --year and no deal filter option:\n"
        "--report d-idezez --vin VIN is the handover sheet of the record with that VIN, without --vin the list\n"
        "of all records; --export d-idezez writes the records that the pick list --holder or --recipient lets through.\n");
    return text;
}

// The names that outputs() offers under one option. Only the message for an unknown name uses
// them.
QStringList namesOf(const char *option)
{
    QStringList out;
    for (const Output &o : outputs())
        if (qstrcmp(o.option, option) == 0)
            out << QLatin1String(o.name);
    return out;
}

// The output the arguments ask for and the checks that need no database; 2 on a bad argument.
int chooseOutput(const cli::Args &a, const Output **out)
{
    const bool report = a.has(QStringLiteral("--report")), exp = a.has(QStringLiteral("--export"));
    const bool history = a.has(QStringLiteral("--history"));
    // Exactly one of the three options may be given; none, or two, is an error.
    if (int(report) + int(exp) + int(history) != 1)
        return fail(QStringLiteral("give either --report NAME or --export NAME, or --history (see qorreport --help)"), 2);
    // Having both file options, or neither, makes the two sides equal.
    if (history && a.has(QStringLiteral("--pdf")) == a.has(QStringLiteral("--xlsx")))
        return fail(QStringLiteral("--history needs either --pdf FILE or --xlsx FILE"), 2);
    const char *option = report ? "--report" : exp ? "--export" : "--history";
    const QString name = a.values.value(QLatin1String(option));
    // The search does not stop at the first match; for --history, only the row whose file option
    // was given can match.
    for (const Output &o : outputs())
        if (qstrcmp(o.option, option) == 0 && name == QLatin1String(o.name)
            && (!history || a.has(QLatin1String(o.fileOption))))
            *out = &o;
    if (!*out)
        return fail(QStringLiteral("unknown %1 \"%2\" (expected %3)")
                        .arg(QLatin1String(report ? "report" : "export"), name,
                             namesOf(option).join(QStringLiteral(", "))),
                    2);
    const Output &o = **out;
    // --year is required only of the outputs on deals.
    QStringList required{QStringLiteral("--login"), QStringLiteral("--year"), QLatin1String(o.fileOption)};
    if (o.planner)
        required.removeOne(QStringLiteral("--year"));
    for (const QString &r : required)
        if (!a.has(r))
            return fail(QStringLiteral("%1 %2 needs %3").arg(QLatin1String(o.option), name, r), 2);
    // The password option is checked on its own, so its message can say why it is needed.
    if (!a.has(QStringLiteral("--password-stdin")))
        return fail(QStringLiteral("the password is read from standard input only: give --password-stdin"), 2);
    // The output's own needs are checked after the common requirements.
    for (const QString &n : o.needs)
        if (!a.has(n))
            return fail(QStringLiteral("%1 %2 needs %3").arg(QLatin1String(o.option), name, n), 2);
    // Options that mean nothing for this output are refused rather than ignored.
    for (const Option &opt : options()) {
        const QString n = QLatin1String(opt.name);
        if (!a.has(n))
            continue;
        // --year counts as general only for an output on deals.
        const bool general = n == QLatin1String("--login") || n == QLatin1String("--password-stdin")
                             || (n == QLatin1String("--year") && !o.planner) || n == QLatin1String(o.option)
                             || n == QLatin1String(o.fileOption);
        if (general || o.needs.contains(n) || o.takes.contains(n) || (opt.dealFilter && o.dealFilter))
            continue;
        QString why;
        if (o.planner && n == QLatin1String("--year"))
            why = QStringLiteral(": the planner's records belong to no year");
        else if (o.planner && n == QLatin1String("--vin"))
            why = QStringLiteral(": the export writes the records the pick lists let through");
        else if (o.planner && report && (n == QLatin1String("--holder") || n == QLatin1String("--recipient")))
            why = QStringLiteral(": the report lists every record (or those with --vin), as its command does");
        return fail(QStringLiteral("%1 does not apply to %2 %3%4").arg(n, QLatin1String(o.option), name, why), 2);
    }
    // The page's two pick lists: picking one replaces the other's filter.
    if (a.has(QStringLiteral("--holder")) && a.has(QStringLiteral("--recipient")))
        return fail(QStringLiteral("--holder and --recipient exclude each other, as the page's two pick lists"), 2);
    // A value made only of spaces counts as missing.
    for (const char *named : {"--vin", "--holder", "--recipient"})
        if (a.has(QLatin1String(named)) && a.values.value(QLatin1String(named)).trimmed().isEmpty())
            return fail(QStringLiteral("%1 needs a value").arg(QLatin1String(named)), 2);
    // A graph report names its sellers (model lines) in its own list.
    const QString graphOwn = name == QLatin1String("grafy")     ? QStringLiteral("--seller")
                             : name == QLatin1String("grafy_1") ? QStringLiteral("--model")
                                                                : QString();
    if (report && !graphOwn.isEmpty() && a.has(graphOwn))
        return fail(QStringLiteral("%1 does not apply to --report %2: name them in %3")
                        .arg(graphOwn, name, o.needs.value(0)),
                    2);
    // Each entry holds an option and its allowed values, which must match exactly, case included.
    const std::pair<const char *, QStringList> choices[] = {
        {"--rows", {"seller", "branch", "model"}}, {"--figure", {"total", "revenue", "cost", "count"}}};
    for (const auto &[option, allowed] : choices)
        if (a.has(QLatin1String(option)) && !allowed.contains(a.values.value(QLatin1String(option))))
            return fail(QStringLiteral("%1 needs %2").arg(QLatin1String(option), allowed.join(QStringLiteral(", "))), 2);
    // The file option was required above but may still have been given an empty value.
    if (a.values.value(QLatin1String(o.fileOption)).isEmpty())
        return fail(QStringLiteral("%1 needs a file name").arg(QLatin1String(o.fileOption)), 2);
    const QString year = a.values.value(QStringLiteral("--year"));
    bool isNumber = false;
    const int y = year.toInt(&isNumber);
    // Planner outputs skip this check. "qor" is accepted, and otherwise the value must be a whole
    // number between catalogue::kFirstYear and the current year; "abc" fails toInt and is refused.
    if (!o.planner && year != QLatin1String("qor")
        && (!isNumber || y < catalogue::kFirstYear || y > QDate::currentDate().year()))
        return fail(QStringLiteral("--year needs a year from %1 to %2, or qor for the trial data")
                        .arg(catalogue::kFirstYear)
                        .arg(QDate::currentDate().year()),
                    2);
    if (a.has(QStringLiteral("--branch"))
        && !QStringList{"S", "VW", "VWU", "O"}.contains(a.values.value(QStringLiteral("--branch"))))
        return fail(QStringLiteral("--branch needs S, VW, VWU or O"), 2);
    // One date alone is refused, because the date range takes both ends.
    if (a.has(QStringLiteral("--from")) != a.has(QStringLiteral("--to")))
        return fail(QStringLiteral("--from and --to go together"), 2);
    for (const char *d : {"--from", "--to"})
        if (a.has(QLatin1String(d)) && !values::parseDateTime(a.values.value(QLatin1String(d))))
            return fail(QStringLiteral("%1 needs a date as D.M.YYYY, not \"%2\"")
                            .arg(QLatin1String(d), a.values.value(QLatin1String(d))),
                        2);
    // The two flags cannot be combined, as on the filter panel.
    if (a.has(QStringLiteral("--no-used")) && a.has(QStringLiteral("--no-locked")))
        return fail(QStringLiteral("--no-used and --no-locked exclude each other, as on the filter panel"), 2);
    return 0;
}

// The panel state the options stand for; 2 when the user's panel does not offer one.
int setFilter(const cli::Args &a, bool administrator, const QString &userName, FilterPanels &s)
{
    using Adm = FilterPanels::Adm;
    using Usr = FilterPanels::Usr;
    const QString branch = a.values.value(QStringLiteral("--branch"));
    const bool dates = a.has(QStringLiteral("--from"));
    // The date strings are stored for both panels; the box set below decides whether they count.
    s.from = a.values.value(QStringLiteral("--from"));
    s.to = a.values.value(QStringLiteral("--to"));
    if (administrator) {
        // No --branch, or an unknown one, gives Adm::None, although chooseOutput allows only S,
        // VW, VWU and O.
        s.adm = branch == QLatin1String("S")     ? Adm::Skoda
                : branch == QLatin1String("VW")  ? Adm::VW
                : branch == QLatin1String("VWU") ? Adm::VWU
                : branch == QLatin1String("O")   ? Adm::Ojete
                                                 : Adm::None;
        // Each missing option falls back to the panel's "all" entry.
        s.seller = a.values.value(QStringLiteral("--seller"), filtertexts::kAllSellers);
        s.model = a.values.value(QStringLiteral("--model"), filtertexts::kAllModels);
        s.customer = a.values.value(QStringLiteral("--customer"), filtertexts::kAllCustomers);
        s.company = a.values.value(QStringLiteral("--leasing"), filtertexts::kAllCompanies);
        s.boxDat = dates;
        s.boxOj = a.has(QStringLiteral("--no-used"));
        s.boxZam = a.has(QStringLiteral("--no-locked"));
        return 0;
    }
    // A --seller equal to the user's own name is accepted, although it changes nothing.
    if (a.has(QStringLiteral("--seller")) && a.values.value(QStringLiteral("--seller")) != userName)
        return fail(QStringLiteral("a salesman gets his own deals only: --seller may name only %1").arg(userName), 2);
    for (const char *o : {"--no-used", "--no-locked"})
        if (a.has(QLatin1String(o)))
            return fail(QStringLiteral("%1 is not on the salesman's filter panel").arg(QLatin1String(o)), 2);
    if (branch == QLatin1String("O"))
        return fail(QStringLiteral("--branch O is not on the salesman's filter panel (S, VW or VWU)"), 2);
    // A salesman's seller is always his own name, whatever was given.
    s.seller = userName;
    // No branch gives Usr::All. Branch O was refused above.
    s.usr = branch == QLatin1String("S")     ? Usr::Skoda
            : branch == QLatin1String("VW")  ? Usr::VW
            : branch == QLatin1String("VWU") ? Usr::VWU
                                             : Usr::All;
    s.model1 = a.values.value(QStringLiteral("--model"), filtertexts::kAllModels);
    s.customer1 = a.values.value(QStringLiteral("--customer"), filtertexts::kAllCustomers);
    s.company1 = a.values.value(QStringLiteral("--leasing"), filtertexts::kAllCompanies);
    s.boxDat1 = dates;
    return 0;
}

// Runs in order: password, data folder, start, login, group check, then either the planner's
// records or the year's deals with the filter, then the output. Each failure returns its own exit
// code.
int runTool(const cli::Args &a, const Output &o)
{
    QString password, error;
    // The password is read before anything is opened, and a failure to read it counts as a bad
    // argument (2).
    if (!cli::readPassword(true, {}, &password, &error))
        return fail(error, 2);

    // DIR is made absolute, so the required files are checked and the session started against the
    // same folder.
    const QString dir = QDir(a.positional.value(0)).absolutePath();
    // A non-empty result is the message to print.
    if (const QString missing = Session::checkRequiredFiles(dir); !missing.isEmpty())
        return fail(missing);
    LineMessages messages;
    SystemClock clock;
    Session session(messages, clock);
    // The start opens the year the program last had; its word on that year does not
    // matter unless the start fails.
    messages.holding = true;
    // A start counts only when it returns Ok and the users' dataset is also active.
    const bool started = session.start(dir) == Session::Start::Ok && session.ds(Session::Pass).isActive();
    messages.holding = false;
    if (!started) {
        for (const QString &text : messages.held)
            fail(text);
        // When the held texts were printed, they stand as the reason for exit code 1; otherwise a
        // general message is given.
        return messages.held.isEmpty() ? fail(QStringLiteral("cannot open the data of %1").arg(dir)) : 1;
    }
    // A blocked login gets the program's own text; any other failure has already printed its
    // message through messages.
    const Session::Login login = session.login(a.values.value(QStringLiteral("--login")), password);
    if (login == Session::Login::Blocked)
        return fail(texts::kBlockedManager);
    if (login != Session::Login::Success)
        return 1;   // the login's own message was said

    // The group check uses the same test as Run's administrator field.
    const bool administrator = !session.isUsr();
    if (!(administrator ? o.admin : o.user))
        return fail(QStringLiteral("%1 %2 is not in the %3's group")
                        .arg(QLatin1String(o.option), QLatin1String(o.name),
                             administrator ? QStringLiteral("administrator") : QStringLiteral("salesman")),
                    2);
    // The filter and the totals are built on the deals dataset even for planner outputs, which
    // leave the deals closed.
    ClientDataset &deals = session.deals();
    DealFilter filter(deals, messages);
    Totals totals(deals, session.ds(Session::Total));
    // Planner outputs need the dataset of the planner's records, and no year.
    if (o.planner) {
        if (!session.ds(Session::Office).isActive())
            return fail(QStringLiteral("the planner's records cannot be read"));
    } else {
        const QString year = a.values.value(QStringLiteral("--year"));
        // The year is appended to the table name: "qor" reads the table qor, and a year YYYY reads
        // qorYYYY.
        session.statement = QStringLiteral("SELECT * from qor") + (year == QLatin1String("qor") ? QString() : year);
        try {
            // A failure to open the deals is caught and reported together with the year asked for.
            session.openDeals();
        } catch (const DatasetError &e) {
            return fail(QStringLiteral("the deals of %1 cannot be read: %2").arg(year, e.message()));
        }
        // The panel is set only after the deals are open, and before the filter is applied to
        // them.
        if (const int status = setFilter(a, administrator, session.userName(), filter.state))
            return status;
        // Outputs that use the deal filter apply the whole panel. The others leave an
        // administrator's deals unfiltered and limit a salesman's to his own.
        if (o.dealFilter)
            filter.applyAll(administrator);
        else if (!administrator) {
            deals.setFilter(session.ownDealsFilter());
            deals.setFiltered(true);
        }
    }

    // From here on, the output reads everything from run.
    Run run{session, filter, totals, messages, clock, a, administrator, a.values.value(QLatin1String(o.fileOption))};
    // When an output fails without saying why, a general message names the file.
    if (!o.write(run, &error))
        return fail(error.isEmpty() ? QStringLiteral("%1 could not be written").arg(run.file) : error);
    // On success, the file's absolute path in native form is printed on standard output; nothing
    // else in this file writes to standard output.
    std::printf("%s\n", QDir::toNativeSeparators(QFileInfo(run.file).absoluteFilePath()).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Reports are laid out with fonts but shown nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Standard error carries our one line; the toolkit's notes about the desktop
    // session (no runtime folder, no screen) would only bury it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        // Only critical and fatal messages are printed, each as one line through fail; debug, info
        // and warning messages are dropped.
        if (type == QtCriticalMsg || type == QtFatalMsg)
            fail(text);
    });
    // The graph reports' charts are drawn by a scene of widgets.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Help is looked for before parsing, so --help or -h works with any other arguments, even ones
    // that would not parse.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(usage().toUtf8().constData(), stdout);
        return 0;
    }
    cli::Args a;
    QString error;
    // Any error that parseOptions gives is reported as a bad argument, with a pointer to the help.
    if (!cli::parseOptions(args, 1, knownOptions(), 1, {}, &a, &error))
        return fail(error + QStringLiteral(" (see qorreport --help)"), 2);
    // The first positional argument is the program folder, which runTool makes absolute.
    if (a.positional.isEmpty())
        return fail(QStringLiteral("missing DIR (the program folder)"), 2);
    // Must start as null, because chooseOutput tells an unknown name by a null result.
    const Output *o = nullptr;
    // A non-zero status from chooseOutput is the exit code, and runTool is never reached.
    if (const int status = chooseOutput(a, &o))
        return status;
    return runTool(a, *o);
}
