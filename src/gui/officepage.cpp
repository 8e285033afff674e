// The office page: the office list and the pick lists of recipients and holders.

#include "officepage.h"

#include "data/attempt.h"
#include "data/datasetmodel.h"
#include "enterkey.h"
#include "filterpanel.h"
#include "gridcursor.h"
#include "lookuppage.h"
#include "officeform.h"
#include "reportpreview.h"
#include "reports/officeexport.h"
#include "reports/officereports.h"
#include "rowindicator.h"
#include "searchdialog.h"
#include "sidebar.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// The list's columns, in order, titled by the fields' display labels.
struct GridColumn {
    // The office dataset field this column shows; its display label becomes the column title.
    Field<Columns::Office> field;
    int width;
};
// Column c of the list is kColumns[c]: buildList makes one column spec per entry in this order and
// sets each width by the same index. An added entry therefore gets both a column and its starting
// width.
const GridColumn kColumns[] = {{office::Datum, 80},     {office::Klient, 130},   {office::Zakaznik, 160},
                           {office::Ico, 70},       {office::Dic, 90},       {office::Model, 150},
                           {office::Oznaceni, 72},  {office::VIN, 140},      {office::Cislo_poj, 80},
                           {office::CisloTP, 80},   {office::Tel, 85},       {office::Fax, 85},
                           {office::Mail, 170},     {office::Mobil, 85}};

// Numbers as the planner shows them (a phone number reads as one), dates without a time.
class OfficeModel : public DatasetModel {
public:
    // ds_ is kept beside the base class so that data() can hand the dataset itself to
    // officeTextAt.
    OfficeModel(ClientDataset *ds, QObject *parent) : DatasetModel(ds, parent), ds_(ds) {}
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the display text of a valid row inside the dataset goes through officeTextAt, with
        // the field of that column. Other roles, and rows past rowCount(), fall through to
        // DatasetModel.
        if (role == Qt::DisplayRole && index.isValid() && index.row() < rowCount())
            return officeTextAt(*ds_, index.row(), fieldAt(index.column()));
        return DatasetModel::data(index, role);
    }

private:
    ClientDataset *ds_;
};

// The alarm list: each row's hint names its slot and the reminder's text.
class AlarmModel : public DatasetModel {
public:
    // The rows come from the reminders' own list dataset. reminders_ is kept only so that rowTip
    // can be asked per row.
    AlarmModel(Reminders &reminders, QObject *parent) : DatasetModel(&reminders.list(), parent), reminders_(reminders) {}
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the tooltip role is replaced; the shown text stays DatasetModel's.
        if (role == Qt::ToolTipRole && index.isValid() && index.row() < rowCount())
            return reminders_.rowTip(index.row());
        return DatasetModel::data(index, role);
    }

private:
    Reminders &reminders_;
};

} // namespace

// planner_ is built before reminders_ because Reminders takes *planner_. The header declares them
// in the same order, so the initialisation order matches.
OfficePage::OfficePage(Session &session, Platform platform, QWidget *parent)
    : QWidget(parent), session_(session), platform_(platform),
      planner_(std::make_unique<Planner>(session, platform.messages, &platform.cursor)),
      reminders_(std::make_unique<Reminders>(*planner_, platform.messages, platform.clock))
{
    // The default preview is a QtPreview owned by ownPreview_. preview_ points at it until
    // setPreview swaps in another, which this page does not own.
    auto preview = std::make_unique<QtPreview>(platform.messages);
    preview->parent = this;
    ownPreview_ = std::move(preview);
    preview_ = ownPreview_.get();

    planner_->install();
    // These hooks read alarmBox_ and the combo boxes only when they run. Those widgets are created
    // further down by buildList.
    planner_->statusChanged = [this] { emit statusText(planner_->countText()); };
    planner_->listsChanged = [this] { syncLists(); };
    reminders_->install();
    reminders_->listShown = [this] { alarmBox_->show(); };
    reminders_->repaint = [this] { window()->update(); };

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    officePages_ = new QTabWidget(this);
    officePages_->setObjectName(QStringLiteral("RzPageControl1"));
    // The list is tab index 0 and the pick lists are tab index 1; the currentChanged handler below
    // relies on this order.
    officePages_->addTab(buildList(), QStringLiteral(" E - Office "));
    people_ = new LookupPage(session_, platform_.messages, officePages_);
    // Each pick list is given a dataset, the object name of its grid, one column (field, title,
    // width) and a tab caption.
    people_->addList({Session::Prij, "DBGridKli", {{&office::Klient, "Příjemce", 350}}, " Příjemce "});
    people_->addList({Session::Drz, "DBGridPri", {{&office::Zakaznik, "Držitel", 350}}, " Držitel "});
    officePages_->addTab(people_, QStringLiteral(" Příjemci a držitelé "));
    connect(officePages_, &QTabWidget::currentChanged, this, [this](int index) {
        // Opening the second tab moves its lists to their first record.
        if (index == 1)
            people_->toFirst();
    });
    v->addWidget(officePages_);
    // This must follow buildList, because the connections use editDrz_ and editPrij_, which
    // buildList creates.
    connectLists();
    buildMenu();
}

OfficePage::~OfficePage() = default;

QWidget *OfficePage::buildList()
{
    auto *list = new QWidget(officePages_);
    auto *lv = new QVBoxLayout(list);
    auto *top = new QHBoxLayout;
    editDrz_ = DealFilterPanel::filterList(QStringLiteral("edit_drz"), 35, list);
    editPrij_ = DealFilterPanel::filterList(QStringLiteral("edit_prij"), 35, list);
    // This page has room: the all-entries show whole.
    editDrz_->setMinimumContentsLength(25);
    // Both boxes get the same minimum, so they take equal room on the top row.
    editPrij_->setMinimumContentsLength(25);
    top->addWidget(editDrz_);
    top->addWidget(editPrij_);
    top->addStretch(1);
    auto *upoz = new QLabel(QStringLiteral("Upozorňování v modulu\nE - Office aktivováno"), list);
    top->addWidget(upoz);
    // The page only exposes this box through reminderBox(); nothing here connects to it.
    boxUpEoff1_ = new QCheckBox(QStringLiteral("ANO"), list);
    boxUpEoff1_->setObjectName(QStringLiteral("box_up_eoff1"));
    top->addWidget(boxUpEoff1_);
    lv->addLayout(top);

    ClientDataset &office = session_.ds(Session::Office);
    grZak_ = new QTableView(list);
    grZak_->setObjectName(QStringLiteral("gr_zak"));
    grZak_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grZak_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grZak_->setSelectionMode(QAbstractItemView::SingleSelection);
    grZak_->setWordWrap(false);
    grZak_->setVerticalHeader(new RowIndicatorHeader(grZak_));
    officeModel_ = new OfficeModel(&office, this);
    std::vector<DatasetModel::ColumnSpec> cols;
    for (const GridColumn &c : kColumns)
        cols.push_back({office.field(c.field), {}});
    officeModel_->setColumns(std::move(cols));
    grZak_->setModel(officeModel_);
    // Wide enough for a VIN, a date and a phone number; a saved layout replaces these.
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        grZak_->setColumnWidth(c, kColumns[c].width);
    // The row indicator header is repainted whenever the current row changes, so its mark follows
    // the current row.
    connect(grZak_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { grZak_->verticalHeader()->viewport()->update(); });
    // The grid and the office dataset are linked here. Later commands call showCurrent on this
    // link so the grid shows whichever record is current afterwards.
    gridLink_ = new GridCursorLink(grZak_, office, platform_.messages, true);
    connect(grZak_, &QAbstractItemView::doubleClicked, this, &OfficePage::openRecord);
    // Enter on the list opens the current record.
    EnterKey::on(grZak_, [this] { openRecord(); });
    lv->addWidget(grZak_, 1);

    auto *sl = new QHBoxLayout;
    sl->addWidget(new QLabel(QStringLiteral("Seřadit dle..."), list));
    // name is the button's object name, text its caption, and index the dataset index chosen with
    // it. For example "Držitel" selects index "zak".
    struct Sort {
        const char *name, *text, *index;
    };
    const Sort sorts[] = {{"dat", "Datum", "dat"}, {"kli", "Klient", "kli"}, {"drz", "Držitel", "zak"},
                          {"model", "Model", "mod"}, {"ozn", "Označení", "ozn"}};
    for (const Sort &s : sorts) {
        auto *r = new QRadioButton(QString::fromUtf8(s.text), list);
        r->setObjectName(QLatin1String(s.name));
        const QString index = QLatin1String(s.index);
        // toggled fires for the button switched off as well as the one switched on. The `on` check
        // keeps only the new choice, and an inactive dataset is left alone. After the index
        // changes, the dataset moves to its first record.
        connect(r, &QRadioButton::toggled, this, [this, index](bool on) {
            ClientDataset &office = session_.ds(Session::Office);
            if (on && office.isActive()) {
                office.setIndexName(index);
                office.first();
            }
        });
        officeSort_.push_back(r);
        sl->addWidget(r);
    }
    sl->addStretch(1);
    lv->addLayout(sl);
    auto *al = new QHBoxLayout;
    al->addWidget(buildAlarmList(list));
    al->addStretch(1);
    lv->addLayout(al);
    return list;
}

// This builds the bold caption and a fixed grid of listed reminders inside alarmBox_. The box is
// what reminders_->listShown reveals.
QWidget *OfficePage::buildAlarmList(QWidget *parent)
{
    alarmBox_ = new QWidget(parent);
    auto *v = new QVBoxLayout(alarmBox_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    alarmCaption_ = new QLabel(remindertexts::kListCaption, alarmBox_);
    alarmCaption_->setObjectName(QStringLiteral("RzLabel_alarm"));
    QFont bold = alarmCaption_->font();
    bold.setBold(true);
    alarmCaption_->setFont(bold);
    v->addWidget(alarmCaption_);

    ClientDataset &list = reminders_->list();
    rxDBGrid7_ = new QTableView(alarmBox_);
    rxDBGrid7_->setObjectName(QStringLiteral("RxDBGrid7"));
    rxDBGrid7_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rxDBGrid7_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rxDBGrid7_->setSelectionMode(QAbstractItemView::SingleSelection);
    rxDBGrid7_->setWordWrap(false);
    rxDBGrid7_->setToolTip(remindertexts::kListHint);
    rxDBGrid7_->verticalHeader()->hide();
    rxDBGrid7_->verticalHeader()->setDefaultSectionSize(18);
    auto *model = new AlarmModel(*reminders_, this);
    // The two columns show the recipient (Klient) and the VIN of each listed reminder.
    model->setColumns({{list.field(office::Klient), QStringLiteral("Příjemce")}, {list.field(office::VIN), QStringLiteral("VIN")}});
    rxDBGrid7_->setModel(model);
    rxDBGrid7_->setColumnWidth(0, 220);
    rxDBGrid7_->setColumnWidth(1, 170);
    rxDBGrid7_->horizontalHeader()->setStretchLastSection(true);
    // The columns are 220 + 170 = 390 px wide inside a 420 px grid. Because the last section
    // stretches, the VIN column takes the remaining width.
    rxDBGrid7_->setFixedSize(420, 110);
    // The double-clicked row number goes to openListed, which checks that its record still exists.
    connect(rxDBGrid7_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) { openListed(i.row()); });
    v->addWidget(rxDBGrid7_);
    // Hidden until the first reminder is listed; shown from then on.
    alarmBox_->hide();
    return alarmBox_;
}

void OfficePage::showList() { officePages_->setCurrentIndex(0); }

// activated is emitted only for a user's choice. Each handler first stores the text in the
// planner's filter and then tells the planner which list was picked.
void OfficePage::connectLists()
{
    connect(editDrz_, &QComboBox::activated, this, [this] {
        planner_->filter().holder = editDrz_->currentText();
        planner_->holderPicked();
    });
    connect(editPrij_, &QComboBox::activated, this, [this] {
        planner_->filter().recipient = editPrij_->currentText();
        planner_->recipientPicked();
    });
}

// The two boxes mirror the planner's filter. QSignalBlocker keeps their signals quiet while the
// page sets them.
void OfficePage::syncLists()
{
    const OfficeFilter &f = planner_->filter();
    for (auto [box, text] : {std::pair{editDrz_, f.holder}, std::pair{editPrij_, f.recipient}}) {
        const QSignalBlocker quiet(box);
        const int i = box->findText(text);
        // A text that matches an entry selects it; any other text is put in as edit text instead.
        if (i >= 0)
            box->setCurrentIndex(i);
        else
            box->setEditText(text);
    }
}

// Each box is cleared and refilled; any earlier selection or edit text is lost. Note that
// recipients fill editPrij_ and holders fill editDrz_.
void OfficePage::fillLists(const QStringList &recipients, const QStringList &holders)
{
    for (auto [box, items] : {std::pair{editPrij_, &recipients}, std::pair{editDrz_, &holders}}) {
        box->clear();
        box->addItems(*items);
    }
}

void OfficePage::addCommands(SideGroup *moves, SideGroup *print)
{
    // Each side-bar item gets an object name, a caption and a hint. Its click runs the given
    // command, and a null command leaves it unconnected.
    auto item = [this](SideGroup *g, const char *name, const char *text, const char *hint, void (OfficePage::*run)()) {
        QToolButton *b = g->addItem(QLatin1String(name), QString::fromUtf8(text), QString::fromUtf8(hint));
        if (run)
            connect(b, &QToolButton::clicked, this, run);
        return b;
    };
    moves->addSeparator();
    item(moves, "RzGroup2Items1", "Nový záznam", "Založí nový záznam", &OfficePage::newRecord);
    item(moves, "RzGroup2Items2", "Otevřít záznam", "Otevře označený záznam", &OfficePage::openRecord);
    item(moves, "RzGroup2Items3", "Odstranit záznam", "Odstraní označený záznam", &OfficePage::deleteRecord);
    moves->addSeparator();
    item(moves, "RzGroup2Items5", "Hledání", "Zobrazí dialogové okno pro hledání", &OfficePage::showSearch);
    moves->addSeparator();
    item(moves, "RzGroup2Items7", "Kontrola alarmu", "Zkontroluje alarmy na dnešní den", &OfficePage::checkReminders);

    item(print, "RzGroup3Items0", "Aktuální ...", "Tisková sestava - Aktuální", &OfficePage::printCurrent);
    item(print, "RzGroup3Items1", "Všechny", "Tisková sestava - Všechny", &OfficePage::printAll);
    print->addSeparator();
    item(print, "RzGroup3Items3", "Export do excelu", "Exportuje sestavu do excelu", &OfficePage::exportRecords);
}

void OfficePage::buildMenu()
{
    // Each action is owned by the page and collected in menu_ for menuActions(). The shortcuts
    // work only in a widget the actions are added to.
    auto add = [this](const char *name, const char *caption, const QKeySequence &key, void (OfficePage::*run)()) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, run);
        menu_ << a;
    };
    add("Nov1", "Nový záznam", QKeySequence(Qt::CTRL | Qt::Key_N), &OfficePage::newRecord);
    add("Otevt2", "Otevřít", QKeySequence(Qt::CTRL | Qt::Key_O), &OfficePage::openRecord);
    add("Odstranit2", "Odstranit", QKeySequence(Qt::CTRL | Qt::Key_Delete), &OfficePage::deleteRecord);
    add("Nazatek1", "Na začátek", QKeySequence(Qt::CTRL | Qt::Key_PageUp), &OfficePage::firstRecord);
    // Plain PageUp and PageDown step one record; with Ctrl they go to the first or last record.
    add("pred", "Předchozí záznam", QKeySequence(Qt::Key_PageUp), &OfficePage::priorRecord);
    add("dal", "Další záznam", QKeySequence(Qt::Key_PageDown), &OfficePage::nextRecord);
    add("nakon", "Na konec", QKeySequence(Qt::CTRL | Qt::Key_PageDown), &OfficePage::lastRecord);
    add("Hledat2", "Hledat", QKeySequence(Qt::Key_F3), &OfficePage::showSearch);
}

// --- commands ------------------------------------------------------------------------

bool OfficePage::commandsAllowed() const
{
    // The shortcuts are attached while the page is shown; before a login they must not touch the records.
    ClientDataset &z = session_.ds(Session::Office);
    // The command needs a login, an open office dataset and an enabled page. If any one is
    // missing, every command that checks this does nothing.
    return session_.loggedIn() && z.isActive() && isEnabled();
}

void OfficePage::newRecord()
{
    if (commandsAllowed())
        showRecordForm(true);
}

void OfficePage::openRecord()
{
    if (commandsAllowed())
        showRecordForm(false);
}

void OfficePage::deleteRecord()
{
    if (commandsAllowed())
        planner_->deleteRecord();
}

void OfficePage::showSearch()
{
    if (!commandsAllowed())
        return;
    ClientDataset &z = session_.ds(Session::Office);
    // In Browse state the dataset first moves to record one, inside attempt with the message sink.
    // In other states the cursor is left alone.
    if (z.state() == DatasetState::Browse)
        attempt(platform_.messages, [&] { z.first(); });
    // Every "Hledání" opens a new dialog, whose first press searches from the first record.
    if (search_)
        search_->close();
    // The callback chooses the planner's repeat search when the dialog asks again, and the first
    // search otherwise. search_ is a QPointer, so it turns null once the dialog is destroyed.
    auto *dialog = new SearchDialog(
        [this](const QString &text, bool again) { again ? planner_->HledejznovaZ(text) : planner_->HledejZ(text); },
        window());
    dialog->setObjectName(QStringLiteral("TFormhledejZ"));
    search_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QDialog *OfficePage::searchDialog() const { return search_.data(); }

void OfficePage::firstRecord()
{
    // Moving is allowed only in Browse state, so a record that is being edited or inserted is
    // never left this way. The same holds for the three moves below.
    if (commandsAllowed() && session_.ds(Session::Office).state() == DatasetState::Browse)
        session_.ds(Session::Office).first();
}

void OfficePage::priorRecord()
{
    if (commandsAllowed() && session_.ds(Session::Office).state() == DatasetState::Browse)
        session_.ds(Session::Office).prior();
}

void OfficePage::nextRecord()
{
    if (commandsAllowed() && session_.ds(Session::Office).state() == DatasetState::Browse)
        session_.ds(Session::Office).next();
}

void OfficePage::lastRecord()
{
    if (commandsAllowed() && session_.ds(Session::Office).state() == DatasetState::Browse)
        session_.ds(Session::Office).last();
}

void OfficePage::report(bool current)
{
    if (!commandsAllowed())
        return;
    report::OfficeReports r(*planner_, platform_.clock, *preview_);
    // true runs the "Aktuální" report and false runs "Všechny". The grid is then brought back to
    // the current record.
    current ? r.aktualni() : r.vsechny();
    gridLink_->showCurrent();
}

void OfficePage::exportRecords()
{
    if (!commandsAllowed())
        return;
    // The export works on the whole office dataset, with the messages, shell, cursor, clock and
    // file dialogs of the platform.
    report::OfficeExport(session_.ds(Session::Office), platform_.messages, platform_.shell, &platform_.cursor)
        .run(platform_.clock, platform_.files);
}

void OfficePage::checkReminders()
{
    if (!commandsAllowed())
        return;
    reminders_->checkOnDemand();
    gridLink_->showCurrent();
}

void OfficePage::openListed(int row)
{
    if (!commandsAllowed())
        return;
    bool found = false;
    // found stays false if findListed returns false or if attempt stops on a failure. Either way
    // the grid is resynced, but the form opens only for a found record.
    attempt(platform_.messages, [&] { found = reminders_->findListed(row); });
    gridLink_->showCurrent();
    if (found)
        showRecordForm(false);
}

void OfficePage::printCurrent() { report(true); }
void OfficePage::printAll() { report(false); }

// --- the record form -----------------------------------------------------------------------

OfficeForm *OfficePage::recordForm()
{
    // The form is created once, parented to the top window, and reused for every new or opened
    // record.
    if (!form_)
        form_ = new OfficeForm(*planner_, platform_, window());
    return form_;
}

OfficeForm *OfficePage::prepareRecordForm(bool isNew)
{
    OfficeForm *form = recordForm();
    if (isNew) {
        // For a new record the planner must first insert one. If that fails, null is returned and
        // no form is shown.
        if (!planner_->newRecord())
            return nullptr;
        form->setWindowTitle(plannertexts::kNewCaption);
    } else {
        form->setWindowTitle(plannertexts::kEditCaption);
    }
    return form;
}

void OfficePage::showRecordForm(bool isNew)
{
    // When preparation fails nothing is shown. Either way the grid is resynced and the record
    // count is sent out again, because the form may have added or changed records.
    if (OfficeForm *form = prepareRecordForm(isNew))
        form->exec();
    gridLink_->showCurrent();
    emit statusText(planner_->countText());
}

} // namespace qor
