/*
 * Builds the date-range dialog once. It has two text fields set to today in d.M.yyyy form, each
 * with a drop-down button whose menu gets a calendar only on the first show. It also has three
 * accept buttons, and ask() leaves exactly one of them visible and default. Every confirm button
 * and Storno close the dialog, and from() and to() read the field texts whatever the result, so
 * the fields carry the last range from one call to the next.
 */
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
// A picker beside a field: its menu gets the calendar when the dialog is first shown.
QToolButton *picker(QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("▼"));
    // InstantPopup opens the menu on any click of the button, not only on an arrow part.
    b->setPopupMode(QToolButton::InstantPopup);
    // The menu starts empty; showEvent uses that emptiness to know the calendars are still to be
    // added.
    b->setMenu(new QMenu(b));
    return b;
}

// The chosen day goes into the field as d.M.yyyy.
void addCalendar(QToolButton *picker, QLineEdit *field, const QDate &today)
{
    QMenu *menu = picker->menu();
    // The menu owns the calendar, and the widget action embeds it as the menu's only entry.
    auto *cal = new QCalendarWidget(menu);
    cal->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    cal->setSelectedDate(today);
    auto *act = new QWidgetAction(menu);
    act->setDefaultWidget(cal);
    menu->addAction(act);
    // With the field as context object, the connection ends when the field is destroyed. Closing
    // the menu after a click hides the calendar at once.
    QObject::connect(cal, &QCalendarWidget::clicked, field, [field, menu](const QDate &d) {
        field->setText(values::formatDate(d));
        menu->close();
    });
}
} // namespace

DateRangeDialog::DateRangeDialog(const QDate &today, QWidget *parent) : QDialog(parent), today_(today)
{
    setObjectName(QStringLiteral("TQueryCustDlg"));
    setWindowTitle(QStringLiteral("Vybrat datum"));
    auto *lay = new QGridLayout(this);
    lay->addWidget(new QLabel(QStringLiteral("Vyberte rozsah data (od - do...)"), this), 0, 0, 1, 3);
    // Both fields start at today, so an untouched dialog gives a one-day range.
    from_ = new QLineEdit(values::formatDate(today), this);
    from_->setObjectName(QStringLiteral("FromEdit"));
    to_ = new QLineEdit(values::formatDate(today), this);
    to_->setObjectName(QStringLiteral("ToEdit"));
    lay->addWidget(new QLabel(QStringLiteral("Od:"), this), 1, 0);
    lay->addWidget(from_, 1, 1);
    fromPicker_ = picker(this);
    lay->addWidget(fromPicker_, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("Do:"), this), 2, 0);
    lay->addWidget(to_, 2, 1);
    toPicker_ = picker(this);
    lay->addWidget(toPicker_, 2, 2);
    auto *buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("OKbtn2"));
    jiste_ = new QPushButton(QStringLiteral("Jistě"), this);
    jiste_->setObjectName(QStringLiteral("OkBtn"));
    jisteDots_ = new QPushButton(QStringLiteral("Jistě..."), this);
    jisteDots_->setObjectName(QStringLiteral("OkBtn1"));
    auto *storno = new QPushButton(QStringLiteral("Storno"), this);
    buttons->addStretch(1);
    // All three confirm buttons accept; ask() changes only which one is visible and which is
    // default.
    for (QPushButton *b : {ok_, jiste_, jisteDots_}) {
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, &QDialog::accept);
    }
    buttons->addWidget(storno);
    connect(storno, &QPushButton::clicked, this, &QDialog::reject);
    lay->addLayout(buttons, 3, 0, 1, 3);
    // The size is taken while all three confirm buttons are laid out. The calendars live in popup
    // menus, so adding them later does not change it.
    setFixedSize(sizeHint());
}

void DateRangeDialog::showEvent(QShowEvent *e)
{
    // The dialog is built with the main window, at the start; most runs never show it.
    if (fromPicker_->menu()->isEmpty()) {
        // Both pickers are filled together, so checking the first menu is enough for both.
        addCalendar(fromPicker_, from_, today_);
        addCalendar(toPicker_, to_, today_);
    }
    QDialog::showEvent(e);
}

void DateRangeDialog::ask(Confirm which)
{
    // Example: Confirm::Jiste shows only "Jistě" and makes it the default, so Enter accepts
    // through it.
    ok_->setVisible(which == Confirm::Ok);
    jiste_->setVisible(which == Confirm::Jiste);
    jisteDots_->setVisible(which == Confirm::JisteDots);
    (which == Confirm::Ok ? ok_ : which == Confirm::Jiste ? jiste_ : jisteDots_)->setDefault(true);
    // exec() blocks until the dialog closes; its result is dropped because the caller reads the
    // fields either way.
    exec();
}

QString DateRangeDialog::from() const { return from_->text(); }
QString DateRangeDialog::to() const { return to_->text(); }

} // namespace qor
