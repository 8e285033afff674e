// A page of pick lists.

#include "lookuppage.h"

#include "dbnavigator.h"
#include "editgrid.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace qor {

LookupPage::LookupPage(Session &session, Messages &messages, QWidget *parent)
    : QWidget(parent), session_(session), messages_(messages), row_(new QHBoxLayout(this))
{
}

// Builds the navigator above the grid inside a holder, which is a titled group box when boxTitle
// is given. The holder is added with stretch 1, so the lists share the row's width evenly.
EditGrid *LookupPage::addList(const List &list)
{
    ClientDataset &ds = session_.ds(list.dataset);
    QWidget *holder = list.boxTitle ? new QGroupBox(QString::fromUtf8(list.boxTitle), this) : new QWidget(this);
    auto *v = new QVBoxLayout(holder);
    v->setContentsMargins(2, 2, 2, 2);
    auto *nav = new DbNavigator(ds, messages_, holder);
    nav->setObjectName(QStringLiteral("nav") + QLatin1String(list.name));
    nav->setFixedHeight(25);
    nav->setMaximumWidth(300);
    std::vector<EditGrid::Column> columns;
    for (const Column &c : list.columns)
        columns.push_back({c.field ? ds.field(*c.field) : EditGrid::kKeyColumn, QString::fromUtf8(c.title), c.width});
    auto *grid = new EditGrid(ds, messages_, columns, holder);
    grid->setObjectName(QLatin1String(list.name));
    grid->bindNavigator(nav);
    v->addWidget(nav);
    v->addWidget(grid, 1);
    row_->addWidget(holder, 1);
    // Remembered so toFirst can reach each list's dataset.
    datasets_.push_back(list.dataset);
    return grid;
}

void LookupPage::addStretch() { row_->addStretch(1); }

void LookupPage::toFirst()
{
    // Datasets that are not open are skipped.
    for (Session::Dataset d : datasets_)
        if (session_.ds(d).isActive())
            session_.ds(d).first();
}

} // namespace qor
