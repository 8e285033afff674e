/*
 * Builds two report dialogs. CommissionDialog asks for a date range and a seller for a statement,
 * starting on the month that ended last, and returns them through from, to and seller once it
 * closes. ProfitWindow shows a gross-profit pivot held by a report::ProfitOverview. Its combo
 * boxes and radio buttons write into the overview's spec, rebuild has the overview build, and then
 * fillTable and drawChart read the result. Export and print also go through the overview: export
 * writes a temporary workbook, and print shows a prepared report in the Preview passed in.
 */
#include "gui/monthend.h"

#include "app/programfiles.h"
#include "app/session.h"
#include "charts/qtchartrenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qor {

namespace {
// Displays day.month.year without leading zeros and uses the Czech locale for the popup calendar.
// The object name is set so the editor can be found by name.
QDateEdit *dateEdit(const QDate &d, const char *name, QWidget *parent)
{
    auto *e = new QDateEdit(d, parent);
    e->setObjectName(QLatin1String(name));
    e->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    e->setCalendarPopup(true);
    e->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    return e;
}
} // namespace

CommissionDialog::CommissionDialog(const QDate &today, const QStringList &sellers, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("provizeDlg"));
    setWindowTitle(report::statementtexts::kTitle);
    // The month that ended last: what a statement is made for at the month's end.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Vyberte období (datum obchodu od - do, včetně) a prodejce:"), this));
    auto *form = new QFormLayout;
    from_ = dateEdit(first, "FromDate", this);
    to_ = dateEdit(first.addMonths(1).addDays(-1), "ToDate", this);
    seller_ = new QComboBox(this);
    seller_->setObjectName(QStringLiteral("ProdejceList"));
    seller_->addItems(sellers);
    // With a single entry (one name) the box is disabled, so that choice cannot change.
    seller_->setEnabled(sellers.size() > 1);   // a salesman's own name only
    form->addRow(QStringLiteral("Od:"), from_);
    form->addRow(QStringLiteral("Do:"), to_);
    form->addRow(QStringLiteral("Prodejce:"), seller_);
    lay->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *print = buttons->addButton(QStringLiteral("Tisk"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("TiskBtn"));
    print->setDefault(true);
    buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // Fixes the dialog at the size its layout asks for.
    setFixedSize(sizeHint());
}

// These read the editors when called, so they give what the user left there after exec.
QDate CommissionDialog::from() const { return from_->date(); }
QDate CommissionDialog::to() const { return to_->date(); }
QString CommissionDialog::seller() const { return seller_->currentText(); }

// The overview is made in the initializer list, so its active year is known for the title and the
// comparison label below.
ProfitWindow::ProfitWindow(Session &session, Platform platform, Preview &preview, QWidget *parent)
    : QDialog(parent), session_(session), platform_(platform), preview_(preview),
      overview_(std::make_unique<report::ProfitOverview>(session, platform.clock))
{
    using namespace report;
    setObjectName(QStringLiteral("ziskWnd"));
    setWindowTitle(QStringLiteral("Přehled hrubého zisku %1").arg(overview_->activeYear()));
    auto *lay = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    rows_ = new QComboBox(this);
    rows_->setObjectName(QStringLiteral("RadkyList"));
    // Each entry carries its enum value as an int. rebuild turns it back into PivotRows or
    // PivotFigure.
    for (PivotRows r : {PivotRows::Seller, PivotRows::Branch, PivotRows::Model})
        rows_->addItem(pivotRowsName(r), int(r));
    figure_ = new QComboBox(this);
    figure_->setObjectName(QStringLiteral("UkazatelList"));
    for (const auto &[f, name] : {std::pair{PivotFigure::Result, "Total (hrubý zisk)"}, std::pair{PivotFigure::Revenue, "Výnosy"},
                                  std::pair{PivotFigure::Cost, "Náklady"}, std::pair{PivotFigure::Count, "Počet obchodů"}})
        figure_->addItem(QString::fromUtf8(name), int(f));
    expected_ = new QRadioButton(QStringLiteral("Předpoklad"), this);
    expected_->setObjectName(QStringLiteral("PredpokladBtn"));
    expected_->setChecked(true);
    actual_ = new QRadioButton(QStringLiteral("Skutečnost"), this);
    actual_->setObjectName(QStringLiteral("SkutecnostBtn"));
    // Skutečnost is enabled only when the overview allows it. Předpoklad starts checked.
    actual_->setEnabled(overview_->mayShowActual());
    compare_ = new QCheckBox(QStringLiteral("Srovnat s rokem %1").arg(overview_->activeYear() - 1), this);
    compare_->setObjectName(QStringLiteral("LoniBox"));
    choices->addWidget(new QLabel(QStringLiteral("Řádky:"), this));
    choices->addWidget(rows_);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QStringLiteral("Údaj:"), this));
    choices->addWidget(figure_);
    choices->addSpacing(12);
    choices->addWidget(expected_);
    choices->addWidget(actual_);
    choices->addSpacing(12);
    choices->addWidget(compare_);
    choices->addStretch(1);
    lay->addLayout(choices);
    lay->addWidget(new QLabel(QStringLiteral("Obchody podle filtru, který je právě nastaven v seznamu obchodů."), this));

    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("ZiskGrid"));
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    lay->addWidget(table_, 3);
    chartLabel_ = new QLabel(this);
    chartLabel_->setObjectName(QStringLiteral("ZiskGraf"));
    chartLabel_->setMinimumHeight(220);
    chartLabel_->setAlignment(Qt::AlignCenter);
    lay->addWidget(chartLabel_, 2);

    auto *buttons = new QHBoxLayout;
    auto *exportBtn = new QPushButton(QStringLiteral("Export do Excelu"), this);
    exportBtn->setObjectName(QStringLiteral("ExportBtn"));
    auto *printBtn = new QPushButton(QStringLiteral("Tisk"), this);
    printBtn->setObjectName(QStringLiteral("TiskBtn"));
    auto *close = new QPushButton(QStringLiteral("Zavřít"), this);
    buttons->addStretch(1);
    buttons->addWidget(exportBtn);
    buttons->addWidget(printBtn);
    buttons->addWidget(close);
    lay->addLayout(buttons);

    // Any change rebuilds. Watching actual_ alone is enough because the two radio buttons exclude
    // each other. The comparison box goes through comparisonToggled, which loads or drops the
    // previous year first.
    connect(rows_, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(figure_, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(actual_, &QRadioButton::toggled, this, [this] { rebuild(); });
    connect(compare_, &QCheckBox::toggled, this, &ProfitWindow::comparisonToggled);
    connect(exportBtn, &QPushButton::clicked, this, &ProfitWindow::exportClicked);
    connect(printBtn, &QPushButton::clicked, this, &ProfitWindow::printClicked);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(1200, 720);
    // Building once here means the window opens already filled.
    rebuild();
}

ProfitWindow::~ProfitWindow() = default;

// The busy cursor lasts for the whole build. The spec is read fresh from the controls every time.
void ProfitWindow::rebuild()
{
    using namespace report;
    BusyCursor busy(&platform_.cursor);
    overview_->spec.rows = PivotRows(rows_->currentData().toInt());
    overview_->spec.figure = PivotFigure(figure_->currentData().toInt());
    overview_->spec.actual = actual_->isChecked();
    overview_->build();
    fillTable();
    drawChart();
}

// If the previous year cannot be loaded, the reason is shown. The box is then unchecked with its
// signals blocked, so the handler does not run again to drop the year, and no rebuild takes place.
void ProfitWindow::comparisonToggled(bool on)
{
    if (on) {
        QString why;
        if (!overview_->loadPreviousYear(&why)) {
            platform_.messages.show(why, MsgKind::Information);
            const QSignalBlocker quiet(compare_);
            compare_->setChecked(false);
            return;
        }
    } else {
        overview_->dropPreviousYear();
    }
    rebuild();
}

// Clears the table and refills it. The columns, their titles and every value come from the
// overview.
void ProfitWindow::fillTable()
{
    using namespace report;
    const std::vector<XlsxColumn> cols = overview_->tableColumns();
    const int rows = overview_->tableRows();
    table_->clear();
    table_->setColumnCount(int(cols.size()));
    table_->setRowCount(rows);
    QStringList titles;
    for (const XlsxColumn &c : cols)
        titles << c.title;
    table_->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < int(cols.size()); ++c) {
            const QVariant v = overview_->tableValue(r, c);
            QString text;
            // Column 0 is plain text, and an invalid value shows a dash. A title ending in " %"
            // gives one decimal and a " %" suffix. An Integer column drops the fraction through
            // qint64, so 12.9 shows as 12. Every other column uses czechAmount.
            if (c == 0)
                text = v.toString();
            else if (!v.isValid())
                text = QStringLiteral("–");
            else if (cols[size_t(c)].title.endsWith(QLatin1String(" %")))
                text = czechNumber(v.toDouble(), 1) + QStringLiteral(" %");
            else if (cols[size_t(c)].kind == CellKind::Integer)
                text = QString::number(qint64(v.toDouble()));
            else
                text = czechAmount(v.toDouble());
            auto *item = new QTableWidgetItem(text);
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
            // The table's last row is drawn in bold.
            if (r == rows - 1) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
}

void ProfitWindow::drawChart()
{
    using namespace report;
    const Pivot &now = overview_->current();
    // The chart always has 12 month categories, shown without decimals and without value labels.
    ChartSpec spec;
    for (int m = 1; m <= 12; ++m)
        spec.categories << monthName(m);
    spec.decimals = 0;
    spec.valueLabels = false;
    // The renderer's fonts are sized in points of a page: drawn a third larger, they read as the window's.
    const double zoom = 1.35;
    // Example: a 1200 by 300 label gives 1192 by 292 after the margin. Dividing by 1.35 gives
    // about 883 by 216 points. The floors of 400 and 200 apply before the division.
    spec.sizePt = QSizeF(std::max(400, chartLabel_->width() - 8), std::max(200, chartLabel_->height() - 8)) / zoom;
    const QString figure = pivotFigureName(overview_->spec.figure, overview_->spec.actual);
    auto months = [](const Pivot::Line &line) {
        std::vector<double> v;
        for (int m = 0; m < 12; ++m)
            v.push_back(line[size_t(m)].toDouble());
        return v;
    };
    // With a previous year loaded, the chart shows two lines of the total row, one per year, in
    // fixed colours. Otherwise it shows one bar series per row name, with the renderer choosing
    // the colours.
    if (const auto &last = overview_->previous()) {
        // Both years by month, all rows together.
        spec.type = ChartSpec::Lines;
        spec.title = figure + QStringLiteral(" po měsících: %1 a %2").arg(now.spec.year).arg(last->spec.year);
        spec.series.push_back({QString::number(now.spec.year), QColor(0x1f, 0x4e, 0x79), months(now.total)});
        spec.series.push_back({QString::number(last->spec.year), QColor(0xed, 0x7d, 0x31), months(last->total)});
    } else {
        spec.type = ChartSpec::Bars;
        spec.title = figure + QStringLiteral(" po měsících – ") + pivotRowsName(overview_->spec.rows);
        for (int r = 0; r < int(now.names.size()); ++r)
            spec.series.push_back({now.names[r], QColor(), months(now.cells[size_t(r)])});
    }
    // One renderer is shared by every call and every window.
    static const QtChartRenderer renderer;
    // The image is rendered at the zoom times the screen's pixel ratio. Setting that ratio on it
    // afterwards makes it show at the label's logical size.
    chart_ = renderer.render(spec, zoom * devicePixelRatioF());
    chart_.setDevicePixelRatio(devicePixelRatioF());
    chartLabel_->setPixmap(QPixmap::fromImage(chart_));
}

// The chart is redrawn at each resize so that it follows the label's new size.
void ProfitWindow::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    drawChart();
}

// The file itself is written by the overview's writeWorkbook through the callback. exportToTemp is
// given the folder, the name, today's date and the platform services it uses.
void ProfitWindow::exportClicked()
{
    report::exportToTemp(programTempFolder(), QStringLiteral("Přehled hrubého zisku"), platform_.clock.today(),
                         platform_.messages, platform_.shell, platform_.files,
                         [this](const QString &file, QString *error) { return overview_->writeWorkbook(file, error); });
}

// prepare runs under a busy cursor scoped to the braces, so the cursor is back before any message
// or preview. A null result shows the returned message as an error.
void ProfitWindow::printClicked()
{
    QString message;
    std::unique_ptr<report::PreparedReport> pages;
    {
        BusyCursor busy(&platform_.cursor);
        pages = overview_->prepare(&message);
    }
    if (!pages) {
        platform_.messages.show(message, MsgKind::Error);
        return;
    }
    preview_.show(*pages);
}

} // namespace qor
