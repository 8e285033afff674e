/*
 * Builds the graph panel over a GraphStats: two radio buttons choose the graph kind, a read-only
 * grid shows the stats' row dataset in four fixed columns, and a navigator moves through those
 * rows and can delete or post them. A radio button that turns on passes its kind to
 * stats_.kindChosen. sync() shows the stats' state again in the buttons and hides the grid columns
 * the stats mark as not visible. A GridCursorLink with browsingOnly false keeps the grid's current
 * row and the dataset cursor together in both directions, whatever state the dataset is in.
 */
#include "gui/graphpanel.h"

#include "data/datasetmodel.h"
#include "gui/dbnavigator.h"
#include "gui/gridcursor.h"
#include "reports/graphstats.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qor {

GraphPanel::GraphPanel(report::GraphStats &stats, Messages &messages, QWidget *parent)
    : QWidget(parent), stats_(stats)
{
    setObjectName(QStringLiteral("PanelGraf"));
    using Kind = report::GraphStats::Kind;
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    auto *kinds = new QHBoxLayout;
    kinds->addWidget(new QLabel(QStringLiteral("Druh grafu: "), this));
    sellers_ = new QRadioButton(report::GraphStats::kindName(Kind::Seller), this);
    sellers_->setObjectName(QStringLiteral("box_graf_obch"));
    models_ = new QRadioButton(report::GraphStats::kindName(Kind::Model), this);
    models_->setObjectName(QStringLiteral("box_graf_mr"));
    kinds->addWidget(sellers_);
    kinds->addWidget(models_);
    kinds->addStretch(1);
    v->addLayout(kinds);

    ClientDataset &rows = stats.rows();
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("gridGraf"));
    model_ = new DatasetModel(&rows, grid_);
    // The order of these columns fixes the indexes 0 to 3 that sync() passes to columnVisible: the
    // seller and its result, then the model and its result.
    model_->setColumns({{rows.field(deal::PRODEJCE), QStringLiteral("Prodejce")},
                        {rows.field(deal::CISLO1), QStringLiteral("Výsledek")},
                        {rows.field(deal::MODELRADA), QStringLiteral("Model")},
                        {rows.field(deal::CISLO7), QStringLiteral("Výsledek")}});
    grid_->setModel(model_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 4);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setStretchLastSection(false);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->addWidget(grid_, 1);
    // The grid's current row is the table's.
    new GridCursorLink(grid_, rows, messages, false);

    navigator_ = new DbNavigator(rows, messages, this);
    navigator_->setObjectName(QStringLiteral("navGraf"));
    // Only moving, deleting and posting are offered; rows are not inserted from this bar.
    navigator_->setVisibleButtons({DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last,
                                   DbNavigator::Delete, DbNavigator::Post});
    navigator_->setFixedHeight(20);
    v->addWidget(navigator_);

    // Switching kinds toggles both buttons; the one turning off is ignored, so kindChosen runs
    // once per change.
    connect(sellers_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            stats_.kindChosen(report::GraphStats::Kind::Seller);
    });
    connect(models_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            stats_.kindChosen(report::GraphStats::Kind::Model);
    });
    sync();
}

void GraphPanel::sync()
{
    using Kind = report::GraphStats::Kind;
    // The blockers keep setChecked from firing toggled, so showing the state never calls
    // kindChosen back.
    const QSignalBlocker a(sellers_), b(models_);
    sellers_->setChecked(stats_.kind() == Kind::Seller);
    models_->setChecked(stats_.kind() == Kind::Model);
    for (int c = 0; c < 4; ++c)
        grid_->setColumnHidden(c, !stats_.columnVisible(c));
}

} // namespace qor
