/*
 * Lays out the deal list's totals as a two-page stack. Page 0 is a group box with the expected
 * sums in columns 0–1 and the actual sums in columns 2–3; page 1 is an empty group box that the
 * graph panel fills. The constructor builds a caption and a value label per cell and records each
 * value label with its deal field. refresh pulls the display text of each field from the shared
 * Totals object, and showGraphPanel switches the page.
 */
#include "gui/totalsbox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

namespace qor {

TotalsBox::TotalsBox(Totals &totals, QWidget *parent) : QStackedWidget(parent), totals_(totals)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *box = new QGroupBox(QStringLiteral(" Celkové součty "), this);
    box->setObjectName(QStringLiteral("totals"));
    auto *grid = new QGridLayout(box);
    constexpr int kMargin = 4, kSpacing = 4;
    grid->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    grid->setHorizontalSpacing(kSpacing);
    grid->setVerticalSpacing(1);
    auto heading = [&](const QString &t, int col) {
        auto *l = new QLabel(t, box);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        grid->addWidget(l, 0, col, 1, 2);
    };
    heading(QStringLiteral("Předpoklad"), 0);
    heading(QStringLiteral("Skutečnost"), 2);
    // Each entry puts its caption at (line, col) and its value at col + 1. The CISLO9 entry has an
    // empty caption because its text comes from the Totals object.
    const struct {
        int col, line;
        const char *caption;
        DealField field;
    } cells[] = {{0, 1, "Podpora Celkem:", deal::CISLO1}, {0, 2, "Náklady Celkem:", deal::CISLO2},
                 {0, 3, "Výnosy Celkem:", deal::CISLO3}, {0, 4, "Total Celkem:", deal::CISLO4},
                 {2, 1, "Podpora Celkem:", deal::PODDOSTOT}, {2, 2, "Náklady Celkem:", deal::SKUTNAKTOT},
                 {2, 3, "Výnosy Celkem:", deal::SKUTVYNTOT}, {2, 4, "Skutečnost:", deal::CISLO8},
                 {2, 5, "", deal::CISLO9}, {2, 6, "Total celkem: ", deal::CELKEMTOT}};
    // Room for a year's sums of a large dealership, so that the strip keeps its place as they change.
    reserved_ = QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("9 999 999 999,99 Kč"));
    for (const auto &c : cells) {
        auto *caption = new QLabel(QString::fromUtf8(c.caption), box);
        auto *value = new QLabel(box);
        value->setObjectName(QStringLiteral("lbl_") + c.field.str());
        value->setMinimumWidth(reserved_);
        // Only the CISLO9 value is left-aligned, and only its caption is kept in naCeste_ so that
        // refresh can rewrite it.
        const bool onTheWay = c.field == deal::CISLO9;
        value->setAlignment(onTheWay ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        if (onTheWay) {
            naCeste_ = caption;
            caption->setObjectName(QStringLiteral("lblNaCeste"));
            caption->setText(totals_.naCesteCaption());
            caption->setToolTip(QStringLiteral("Znázorňuje částku, kterou lze ještě předpokládat"));
        }
        grid->addWidget(caption, c.line, c.col);
        grid->addWidget(value, c.line, c.col + 1);
        values_.emplace_back(c.field, value);
    }
    // Row 7 takes the spare height, so the six rows of labels stay at the top of the box.
    grid->setRowStretch(7, 1);
    addWidget(box);
    graphBox_ = new QGroupBox(QStringLiteral(" Data grafu "), this);
    graphBox_->setObjectName(QStringLiteral("grafPanel"));
    addWidget(graphBox_);
}

void TotalsBox::refresh()
{
    for (const auto &[field, label] : values_) {
        label->setText(totals_.display(field));
        // A sum is never cut: a figure without its first digits reads as another figure.
        label->setMinimumWidth(std::max(reserved_, label->sizeHint().width()));
    }
    // The caption comes from the totals like the values, so it is reread on every refresh.
    naCeste_->setText(totals_.naCesteCaption());
}

// Page indices follow the order of addWidget in the constructor: 0 is the sums box and 1 is the
// graph box.
void TotalsBox::showGraphPanel(bool on) { setCurrentIndex(on ? 1 : 0); }

} // namespace qor
