#include "datedialog.h"

#include "data/values.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidgetAction>

namespace qor {

namespace {
// A picker beside a field: the chosen day goes into the field as d.M.yyyy. The calendar
// is made when the picker first opens: the dialog is built with the main window, at the start.
QToolButton *picker(QLineEdit *field, const QDate &today, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("▼"));
    b->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(b);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [field, today, menu] {
        if (!menu->isEmpty())
            return;
        auto *cal = new QCalendarWidget(menu);
        cal->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        cal->setSelectedDate(today);
        auto *act = new QWidgetAction(menu);
        act->setDefaultWidget(cal);
        menu->addAction(act);
        QObject::connect(cal, &QCalendarWidget::clicked, field, [field, menu](const QDate &d) {
            field->setText(values::formatDate(d));
            menu->close();
        });
    });
    b->setMenu(menu);
    return b;
}
} // namespace

DateRangeDialog::DateRangeDialog(const QDate &today, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TQueryCustDlg"));
    setWindowTitle(QStringLiteral("Vybrat datum"));
    auto *lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Vyberte rozsah data (od - do...)"), this), 0, 0, 1, 3);
    from_ = new QLineEdit(values::formatDate(today), this);
    from_->setObjectName(QStringLiteral("FromEdit"));
    to_ = new QLineEdit(values::formatDate(today), this);
    to_->setObjectName(QStringLiteral("ToEdit"));
    lay->addWidget(new QLabel(QStringLiteral("Od:"), this), 1, 0);
    lay->addWidget(from_, 1, 1);
    lay->addWidget(picker(from_, today, this), 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("Do:"), this), 2, 0);
    lay->addWidget(to_, 2, 1);
    lay->addWidget(picker(to_, today, this), 2, 2);
    auto *buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKbtn2"));
    jiste_ = new QPushButton(QStringLiteral("Jistě"), this);
    jiste_->setObjectName(QStringLiteral("OkBtn"));
    jisteDots_ = new QPushButton(QStringLiteral("Jistě..."), this);
    jisteDots_->setObjectName(QStringLiteral("OkBtn1"));
    auto *storno = new QPushButton(QStringLiteral("Storno"), this);
    buttons->addStretch(1);
    for (QPushButton *b : {ok_, jiste_, jisteDots_}) {
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
    }
    buttons->addWidget(storno);
    connect(storno, &QPushButton::clicked, this, &QDialog::reject);
    lay->addLayout(buttons, 3, 0, 1, 3);
    setFixedSize(sizeHint());
}

void DateRangeDialog::ask(Confirm which)
{
    ok_->setVisible(which == Confirm::Ok);
    jiste_->setVisible(which == Confirm::Jiste);
    jisteDots_->setVisible(which == Confirm::JisteDots);
    (which == Confirm::Ok ? ok_ : which == Confirm::Jiste ? jiste_ : jisteDots_)->setDefault(true);
    exec();
}

QString DateRangeDialog::from() const { return from_->text(); }
QString DateRangeDialog::to() const { return to_->text(); }

} // namespace qor
