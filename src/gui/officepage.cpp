// The office page: the office list and the pick lists of recipients and holders.

#include "officepage.h"

#include "data/datasetmodel.h"
#include "filterpanel.h"
#include "lookuppage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace qor {

OfficePage::OfficePage(Session &session, Messages &messages, QWidget *parent)
    : QWidget(parent), session_(session), officeFilter_(std::make_unique<OfficeFilter>(session.ds(Session::Office)))
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    officePages_ = new QTabWidget(this);
    officePages_->setObjectName(QStringLiteral("RzPageControl1"));
    officePages_->addTab(buildList(), QStringLiteral(" E - Office "));
    people_ = new LookupPage(session_, messages, officePages_);
    people_->addList({Session::Prij, "DBGridKli", {{&office::Klient, "Příjemce", 350}}, " Příjemce "});
    people_->addList({Session::Drz, "DBGridPri", {{&office::Zakaznik, "Držitel", 350}}, " Držitel "});
    officePages_->addTab(people_, QStringLiteral(" Příjemci a držitelé "));
    connect(officePages_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1)
            people_->toFirst();
    });
    v->addWidget(officePages_);
    connectLists();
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
    editPrij_->setMinimumContentsLength(25);
    top->addWidget(editDrz_);
    top->addWidget(editPrij_);
    top->addStretch(1);
    auto *upoz = new QLabel(QStringLiteral("Upozorňování v modulu\nE - Office aktivováno"), list);
    top->addWidget(upoz);
    boxUpEoff1_ = new QCheckBox(QStringLiteral("ANO"), list);
    boxUpEoff1_->setObjectName(QStringLiteral("box_up_eoff1"));
    top->addWidget(boxUpEoff1_);
    lv->addLayout(top);
    grZak_ = new QTableView(list);
    grZak_->setObjectName(QStringLiteral("gr_zak"));
    grZak_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grZak_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grZak_->setWordWrap(false);
    grZak_->verticalHeader()->setDefaultSectionSize(18);
    officeModel_ = new DatasetModel(&session_.ds(Session::Office), this);
    grZak_->setModel(officeModel_);
    lv->addWidget(grZak_, 1);
    auto *sl = new QHBoxLayout;
    sl->addWidget(new QLabel(QStringLiteral("Seřadit dle..."), list));
    struct Sort {
        const char *name, *text, *index;
    };
    const Sort sorts[] = {{"dat", "Datum", "dat"}, {"kli", "Klient", "kli"}, {"drz", "Držitel", "zak"},
                          {"model", "Model", "mod"}, {"ozn", "Označení", "ozn"}};
    for (const Sort &s : sorts) {
        auto *r = new QRadioButton(QString::fromUtf8(s.text), list);
        r->setObjectName(QLatin1String(s.name));
        const QString index = QLatin1String(s.index);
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
    return list;
}

void OfficePage::connectLists()
{
    connect(editDrz_, &QComboBox::activated, this, [this] {
        officeFilter_->holder = editDrz_->currentText();
        officeFilter_->holderPicked();
        editPrij_->setCurrentText(officeFilter_->recipient);
    });
    connect(editPrij_, &QComboBox::activated, this, [this] {
        officeFilter_->recipient = editPrij_->currentText();
        officeFilter_->recipientPicked();
        editDrz_->setCurrentText(officeFilter_->holder);
    });
}

void OfficePage::fillLists(const QStringList &recipients, const QStringList &holders)
{
    for (auto [box, items] : {std::pair{editPrij_, &recipients}, std::pair{editDrz_, &holders}}) {
        box->clear();
        box->addItems(*items);
    }
}

} // namespace qor
