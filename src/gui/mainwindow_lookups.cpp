// The pick-list pages of the main window, the write-back of the lists, and
// the opening of the deal edit form.

#include "mainwindow.h"
#include "data/attempt.h"

#include "data/datasetmodel.h"
#include "deals/lookup.h"
#include "gui/dbnavigator.h"
#include "gui/dealform.h"
#include "gui/editgrid.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

// The write-back is made and attached first. Its refill callback refills the filter combo boxes,
// found by object name, whenever a list changes.
void MainWindow::buildLookupPages()
{
    listWriteBack_ = std::make_shared<ListWriteBack>(session_, platform_.messages);
    listWriteBack_->refill = [this](const QString &name, const QStringList &entries) { refillFilterList(name, entries); };
    listWriteBack_->attach();

    struct Column {
        const FieldId *field;   // null: the row's key
        const char *title;
        int width;
    };
    // One list: a grid with its navigator bar above it, optionally inside a titled box.
    auto list = [this](QWidget *parent, QBoxLayout *into, Session::Dataset d, const char *name,
                       std::initializer_list<Column> cols, const char *boxTitle) {
        ClientDataset &ds = session_.ds(d);
        QWidget *holder = boxTitle ? new QGroupBox(QString::fromUtf8(boxTitle), parent) : new QWidget(parent);
        auto *v = new QVBoxLayout(holder);
        v->setContentsMargins(2, 2, 2, 2);
        auto *nav = new DbNavigator(ds, platform_.messages, holder);
        // The navigator's name is "nav" followed by the grid's name, for example navDBGridVozy.
        nav->setObjectName(QStringLiteral("nav") + QLatin1String(name));
        nav->setFixedHeight(25);
        nav->setMaximumWidth(300);
        std::vector<EditGrid::Column> columns;
        for (const Column &c : cols)
            columns.push_back({c.field ? ds.field(*c.field) : EditGrid::kKeyColumn,
                               QString::fromUtf8(c.title), c.width});
        auto *grid = new EditGrid(ds, platform_.messages, columns, holder);
        grid->setObjectName(QLatin1String(name));
        grid->bindNavigator(nav);
        v->addWidget(nav);
        v->addWidget(grid, 1);
        // Stretch 1 makes two lists on one page share its width equally.
        into->addWidget(holder, 1);
        return grid;
    };

    // " Modely vozů"
    {
        // pages_ tabs 2, 3 and 4 hold the lists. The planner's list page is tab 1 of officePages_.
        auto *h = new QHBoxLayout(pages_->widget(2));
        // The second column {nullptr, "", 0} shows the row's key, with no title and zero width.
        list(pages_->widget(2), h, Session::Vozy, "DBGridVozy", {{&vozy::MODEL, "Model vozu", 319}, {nullptr, "", 0}}, nullptr);
        list(pages_->widget(2), h, Session::Rady, "DBGridRady", {{&rady::MODELRADA, "Modelová řada", 319}}, nullptr);
    }
    // " Leasingové společnosti"
    {
        auto *h = new QHBoxLayout(pages_->widget(3));
        list(pages_->widget(3), h, Session::Ls, "DBGridLS", {{&ls::LS, "Seznam leasingových společností", 500}}, nullptr);
        // The stretch stops the single list from spreading across the whole page.
        h->addStretch(1);
    }
    // " Seznam zprostředkovatelů a odběratelů "
    {
        auto *h = new QHBoxLayout(pages_->widget(4));
        list(pages_->widget(4), h, Session::Zpr, "DBGridZP", {{&zpr::ZPROSTRED, "Seznam zprostředkovatelů", 500}}, nullptr);
        list(pages_->widget(4), h, Session::Odber, "DBGridOdb", {{&odber::ODBERATEL, "Odběratel", 368}}, nullptr);
    }
    // " Příjemci a držitelé " of the planner page
    {
        QWidget *page = officePages_->widget(1);
        auto *h = new QHBoxLayout(page);
        list(page, h, Session::Prij, "DBGridKli", {{&office::Klient, "Příjemce", 350}}, " Příjemce ");
        list(page, h, Session::Drz, "DBGridPri", {{&office::Zakaznik, "Držitel", 350}}, " Držitel ");
    }
}

// If no combo box has that object name, nothing happens. Signals are blocked while the box is
// cleared and refilled, so no activation or index change reaches the filter.
void MainWindow::refillFilterList(const QString &name, const QStringList &entries)
{
    auto *box = findChild<QComboBox *>(name);
    if (!box)
        return;
    // The choice survives only as text.
    const QString chosen = box->currentText();
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    // The previous choice is found again by its text. If it has gone, an editable box keeps it as
    // its edit text. Otherwise the box stays on whatever addItems left current.
    const int i = box->findText(chosen);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(chosen);
}

} // namespace qor
