/*
 * Implements the deal editing dialog as a fixed-size body of absolutely positioned widgets. Each
 * widget is bound to a deal field through a Bound entry holding its kind, its widget and its focus
 * widget, and byField_ maps field names to entries. User changes go through edited(), which starts
 * an edit on the editor and stores the typed text. refillEditors() rewrites every widget from the
 * editor's record while refilling_ is set, so the change signals this fires are not taken as new
 * edits. Calculations, saving and moves are left to the editor, reached through buttons, keyboard
 * commands and the navigator's action hook. Showing the form applies the editor's rights and
 * refills lists and editors; closing asks the editor first, then reports a status.
 */
#include "gui/dealform.h"

#include "data/values.h"
#include "gui/dbnavigator.h"
#include "gui/historywindow.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qor {

// Resting colour of a field that must be filled; the leasing contract number gets it only while a
// leasing company is entered.
const QColor DealEditForm::kRequired(255, 255, 0);
// Resting colour of the other fields, also the background of the computed value panels.
const QColor DealEditForm::kNormal(240, 230, 180);
// Colour of an editor while it has focus.
const QColor DealEditForm::kFocused(230, 210, 140);
const QColor DealEditForm::kBackground(234, 219, 149);

namespace {

// Body size before widening, the vertical step between rows and the height of one editor.
constexpr int kWidth = 769, kHeight = 601, kRow = 22, kEditH = 19;
constexpr int kIdentWidth = 124;   // the identification fields
// The widest customer and car model a deal keeps (30 characters): their fields show them whole.
const char *const kWidestTexts[] = {"ZEMĚDĚLSKÉ DRUŽSTVO MŠENO A.S.", "Škoda Octavia Combi RS 2.0 TDI"};
// Lies below any real percentage; PercentSpin's special value text shows it as a blank.
constexpr int kSpinEmpty = -1000;   // the spinner's value standing for an empty percentage

// The date field: text in d.M.yyyy and a calendar drop-down.
class DateField : public QWidget {
public:
    QLineEdit *edit;
    // Called with the field's new text only after a day is chosen in the calendar; typing does not
    // call it.
    std::function<void(const QString &)> picked;

    explicit DateField(QWidget *parent) : QWidget(parent)
    {
        edit = new QLineEdit(this);
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("calendar"));
        button->setText(QStringLiteral("▼"));
        button->setFocusPolicy(Qt::NoFocus);
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        lay->addWidget(edit, 1);
        lay->addWidget(button);
        button->setFixedWidth(18);
        setFocusProxy(edit);
        connect(button, &QToolButton::clicked, this, [this] { openCalendar(); });
    }

    void openCalendar()
    {
        // A local modal dialog that owns the calendar, so both are gone when the method returns.
        QDialog d(this, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        d.setWindowTitle(QStringLiteral("Vyberte datum"));
        auto *cal = new QCalendarWidget(&d);
        cal->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
        cal->setFirstDayOfWeek(Qt::Monday);
        // Text that does not parse as a date counts as an empty field.
        const std::optional<QDateTime> current = values::parseDateTime(edit->text());
        // An empty field opens on today.
        cal->setSelectedDate(current ? current->date() : QDate::currentDate());
        auto *lay = new QVBoxLayout(&d);
        lay->addWidget(cal);
        // activated covers Enter and double-click and clicked covers a single click, so any choice
        // of a day accepts.
        connect(cal, &QCalendarWidget::activated, &d, &QDialog::accept);
        connect(cal, &QCalendarWidget::clicked, &d, &QDialog::accept);
        // Opens just below the field, aligned with its left edge.
        d.move(mapToGlobal(QPoint(0, height())));
        if (d.exec() == QDialog::Accepted) {
            edit->setText(values::formatDate(cal->selectedDate()));
            // picked is needed because setText emits no textEdited, so the typing connection would
            // miss a calendar choice.
            if (picked)
                picked(edit->text());
        }
    }
};

// A percentage spinner whose lowest value stands for "empty": + and - count
// from 0 there, and stepping never lands on the empty value.
class PercentSpin : public QSpinBox {
public:
    explicit PercentSpin(QWidget *parent) : QSpinBox(parent)
    {
        // The range is -1000..999, and the lowest value is drawn as a blank.
        setRange(kSpinEmpty, 999);
        setSpecialValueText(QStringLiteral(" "));
    }

    void stepBy(int steps) override
    {
        // Stepping from empty counts from 0, so one up gives 1 and one down gives -1. The clamp
        // keeps any result between -999 and the maximum, so it never lands back on empty.
        const int from = value() == kSpinEmpty ? 0 : value();
        setValue(std::clamp(from + steps, kSpinEmpty + 1, maximum()));
        selectAll();
    }

protected:
    StepEnabled stepEnabled() const override
    {
        // From empty both directions are offered unless the box is read-only, because stepBy
        // restarts at 0.
        if (value() == kSpinEmpty)
            return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
        StepEnabled on = QSpinBox::stepEnabled();
        // At -999 a step down would reach the empty value, so stepping down is turned off.
        if (value() <= kSpinEmpty + 1)
            on &= ~StepDownEnabled;
        return on;
    }
};

QString upperCzech(const QString &s)
{
    // Upper case by Czech rules, so letters such as č and ž become Č and Ž.
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    return czech.toUpper(s);
}

// Numeric field types, whose line editors are right-aligned.
bool isAmountField(const FieldId &field)
{
    const FieldType t = field.def->type;
    return t == FieldType::Float || t == FieldType::Int16 || t == FieldType::Int32;
}

} // namespace

DealEditForm::DealEditForm(Session &session, Messages &messages, Cursor &cursor, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      session_(session), messages_(messages), editor_(session, messages, &cursor)
{
    setObjectName(QStringLiteral("TForm_edit"));
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f = font();
    // Tahoma first, with the other families used where it is not installed.
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPointSize(8);
    setFont(f);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->setSizeConstraint(QLayout::SetFixedSize);   // not resizable; grows by the menu bar when it is shown
    menuBar_ = new QMenuBar(this);
    menuBar_->setObjectName(QStringLiteral("MainMenu1"));
    lay->setMenuBar(menuBar_);
    // Hidden until the Ctrl+Shift+F12 command shows it.
    menuBar_->hide();
    body_ = new QWidget(this);
    // The form grows to the right by what the customer's and the car model's fields need more.
    QComboBox probe(body_);
    // A temporary editable combo that is never shown and only lends its font and style to the
    // measurement; it goes when the constructor returns.
    probe.setEditable(true);
    QStyleOptionComboBox opt;
    opt.initFrom(&probe);
    opt.editable = true;
    int need = 0;
    // need becomes the pixel width of the wider of the two texts in this font.
    for (const char *text : kWidestTexts)
        need = std::max(need, probe.fontMetrics().horizontalAdvance(QString::fromUtf8(text)));
    // The line edit inside keeps a margin on either side of its text.
    need = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(need + 8, probe.fontMetrics().height()), &probe).width();
    // Only the excess over the standard 124 px widens the form; e.g. a need of 180 px gives dx_ =
    // 56, and any need up to 124 gives 0.
    dx_ = std::max(0, need - kIdentWidth);
    // Only the body has a fixed size, and build() shifts or widens everything right of the
    // identification fields by dx_.
    body_->setFixedSize(kWidth + dx_, kHeight);
    lay->addWidget(body_);
    // build() relies on dx_ and body_ already being set, and buildCommands() relies on menuBar_.
    build();
    buildCommands();
}

DealEditForm::~DealEditForm() = default;

// --- building ----------------------------------------------------------------

DealEditForm::Bound &DealEditForm::add(const Field<Columns::Deal> &field, Kind kind, QWidget *w, QWidget *focus)
{
    // The object name is the field name, so a widget can be found by its field.
    w->setObjectName(field.str());
    // focus is the widget that takes keyboard focus and colour, e.g. the date field's inner line
    // edit. required starts false, and build() sets it later for the mandatory fields.
    bound_.push_back({field, field.str(), kind, w, focus ? focus : w, false});
    // Entries are only ever appended, so each stored index stays valid; adding a field twice would
    // point the map at the newer entry.
    byField_[field.str()] = bound_.size() - 1;
    // The returned reference is good only until the next add, whose push_back may reallocate
    // bound_.
    return bound_.back();
}

QWidget *DealEditForm::label(const char *text, int x, int y, int w)
{
    auto *l = new QLabel(QString::fromUtf8(text), body_);
    l->setGeometry(x, y, w, kEditH);
    return l;
}

QWidget *DealEditForm::lineField(const Field<Columns::Deal> &field, int x, int y, int w, bool amount)
{
    auto *e = new QLineEdit(body_);
    e->setGeometry(x, y, w, kEditH);
    const QString name = field.str();
    // Right-aligned when the caller asks for it or when the field's type is numeric.
    if (amount || isAmountField(field))
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(field, Kind::Line, e);
    // Only the VIN field upper-cases what is typed.
    const bool vin = field == deal::VIN;
    connect(e, &QLineEdit::textEdited, this, [this, name, vin, e](const QString &t) {
        if (vin) {
            const QString up = upperCzech(t);
            if (up != t) {
                // setText moves the cursor to the end, so its position is saved and restored to
                // let typing go on mid-text.
                const int pos = e->cursorPosition();
                e->setText(up);
                e->setCursorPosition(pos);
            }
            // The upper-cased text is what the record receives.
            edited(name, up);
            return;
        }
        edited(name, t);
    });
    return e;
}

QWidget *DealEditForm::valueField(const Field<Columns::Deal> &field, int x, int y, int w)
{
    auto *l = new QLabel(body_);
    l->setGeometry(x, y, w, kEditH);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A sunken panel that shows a computed value; build() gives it neither the focus filter nor a
    // resting colour.
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, kNormal);
    l->setPalette(p);
    add(field, Kind::Value, l);
    return l;
}

void DealEditForm::comboField(const Field<Columns::Deal> &field, int x, int y, int w, int buttonIndex, LookupId id)
{
    auto *c = new QComboBox(body_);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(30);
    // Two pixels taller than a line editor.
    c->setGeometry(x, y, w, kEditH + 2);
    const QString name = field.str();
    add(field, Kind::Combo, c);
    const bool leasing = field == deal::LISSPOL;
    connect(c, &QComboBox::editTextChanged, this, [this, name, leasing](const QString &t) {
        // Text set during a refill is not stored as an edit, but the add buttons and the leasing
        // contract colour follow it all the same.
        if (!refilling_)
            edited(name, t);
        updateAddButtons();
        if (leasing)
            updateLeasingContract();
    });
    // A negative index means no P. button, as for the branch field.
    if (buttonIndex < 0)
        return;
    auto *b = new QToolButton(body_);
    b->setObjectName(QStringLiteral("P_") + name);
    b->setText(QStringLiteral("P."));
    // The tooltip comes from the lookup kind.
    b->setToolTip(lookupKind(id).hint);
    b->setGeometry(x + w + 1, y, 22, kEditH + 2);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, [this, id] { kontrola(id); });
    // The index follows the order used by updateAddButtons and addButton: customers, leasing,
    // models, intermediaries.
    addButtons_[buttonIndex] = b;
}

void DealEditForm::build()
{
    auto frame = [this](int x, int y, int w, int h) {
        auto *f = new QFrame(body_);
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Raised);
        f->setGeometry(x, y, w, h);
        return f;
    };
    auto heading = [this](const char *text, int x, int y, int w, int size = 9) {
        auto *l = new QLabel(QString::fromUtf8(text), body_);
        QFont f = l->font();
        f.setBold(true);
        f.setPointSize(size);
        l->setFont(f);
        l->setGeometry(x, y, w, kEditH + 2);
        return l;
    };
    const int dx = dx_;
    // Panels for the header, the actual-figures column, costs, revenues, commissions and the
    // bottom bar; the panels on the left widen by dx.
    frame(4, 4, 502 + dx, 184);
    frame(510 + dx, 4, 255, 436);
    frame(4, 192, 250 + dx, 248);
    frame(258 + dx, 192, 248, 248);
    frame(4, 444, 761 + dx, 118);
    frame(4, 566, 761 + dx, 31);

    // Identification.
    const int lx = 10, ex = 106, ew = kIdentWidth, wide = kIdentWidth + dx;
    int y = 10;
    label("Datum:", lx, y, 94);
    auto *date = new DateField(body_);
    date->setGeometry(ex, y, ew, kEditH);
    // The date's focus widget is its inner line edit, so colouring and Enter handling act on the
    // text part.
    add(deal::DATUM, Kind::Date, date, date->edit);
    connect(date->edit, &QLineEdit::textEdited, this, [this](const QString &t) { edited(deal::DATUM.str(), t); });
    // The calendar path, which the textEdited connection above does not see.
    date->picked = [this](const QString &t) { edited(deal::DATUM.str(), t); };
    label("Odběratel:", lx, y += kRow, 94);
    comboField(deal::ODBERATEL, ex, y, wide, 0, LookupId::Customers);
    label("Leasingová. spol.:", lx, y += kRow, 94);
    comboField(deal::LISSPOL, ex, y, wide, 1, LookupId::Leasing);
    label("Model vozu:", lx, y += kRow, 94);
    comboField(deal::MODELVOZU, ex, y, wide, 2, LookupId::Models);
    label("Modelová řada:", lx, y += kRow, 94);
    // Not editable: only list entries, or a value that setEditorText inserts, can be chosen.
    auto *rada = new QComboBox(body_);
    rada->setMaxVisibleItems(30);
    rada->setGeometry(ex, y, ew, kEditH + 2);
    add(deal::MODELRADA, Kind::Pick, rada);
    // currentTextChanged also fires when fillLists clears and fills the list, and refilling_ keeps
    // that from becoming an edit.
    connect(rada, &QComboBox::currentTextChanged, this, [this](const QString &t) {
        if (!refilling_)
            edited(deal::MODELRADA.str(), t);
    });
    label("VIN:", lx, y += kRow, 94);
    lineField(deal::VIN, ex, y, wide);
    label("Číslo komise:", lx, y += kRow, 94);
    lineField(deal::CISLOKOMIS, ex, y, ew);
    label("Provozovna:", lx, y += kRow, 94);
    // A narrow branch field without a P. button; fillLists fills it from branchChoices.
    comboField(deal::PROVOZ, ex, y, 60, -1, LookupId::Customers);

    // Second column.
    const int l2 = 262 + dx, e2 = 382 + dx, w2 = 118;
    y = 10;
    label("Prodejce:", l2, y, 118);
    // The seller is shown but can never be edited here.
    lineField(deal::PRODEJCE, e2, y, w2)->setEnabled(false);
    label("Zprostředkovatel:", l2, y += kRow, 118);
    // 23 px narrower, so the P. button fits inside the column.
    comboField(deal::ZPROSTREDK, e2, y, w2 - 23, 3, LookupId::Intermediaries);
    label("Č. fakrury dodavatele:", l2, y += kRow, 118);
    lineField(deal::CISFAKSKOD, e2, y, w2);
    label("Č. fakrury servis DM:", l2, y += kRow, 118);
    lineField(deal::CISFAKSER, e2, y, w2);
    label("Č. faktury ADP:", l2, y += kRow, 118);
    lineField(deal::CISFAKADP, e2, y, w2);
    label("Č. leas. smlouvy:", l2, y += kRow, 118);
    lineField(deal::CISLISSML, e2, y, w2);
    label("Ceníková cena vozu:", l2, y += kRow, 118);
    lineField(deal::CENACENIK, e2, y, w2);
    label("Sleva:", l2, y += kRow, 118);
    lineField(deal::SLEVA, e2, y, w2);

    // Expected costs.
    heading("Náklady", 10, 196, 200);
    y = 218;
    label("Nákupní cena (bez bonusu):", 10, y, 140);
    lineField(deal::NAKCENABEZ, 150, y, 98);
    label("Dodatečná montáž:", 10, y += kRow, 140);
    lineField(deal::DODMONT, 150, y, 98);
    label("Celkem náklady", 10, y += kRow, 140);
    valueField(deal::NAKLAD_CEL, 150, y, 98);
    label("Poznámky: ", 10, y += kRow + 4, 140);
    auto *notes = new QPlainTextEdit(body_);
    // The notes fill the space below their label down to y 430; e.g. with the label at y 288 the
    // box starts at 306 and is 124 px high.
    notes->setGeometry(10, y + 18, 238 + dx, 412 - y);
    notes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves to the next widget instead of inserting a tab character.
    notes->setTabChangesFocus(true);
    add(deal::POZNAMKY1, Kind::Memo, notes);
    // textChanged also fires on setPlainText, so the refill guard is needed.
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] {
        if (!refilling_)
            edited(deal::POZNAMKY1.str(), notes->toPlainText());
    });

    // Expected revenues.
    const int l3 = 264 + dx, e3 = 392 + dx, w3 = 108;
    heading("Výnosy", l3, 196, 200);
    y = 218;
    label("Prodejní cena celkem:", l3, y, 128);
    lineField(deal::PRODCENACE, e3, y, w3);
    label("Bonusy:", l3, y += kRow, 128);
    lineField(deal::BONUSY, e3, y, w3);
    label("Podpora VOS:", l3, y += kRow, 128);
    lineField(deal::PODORA, e3, y, w3);
    label("Dodatečná montáž:", l3, y += kRow, 128);
    lineField(deal::DODMONT1, e3, y, w3);
    label("Provize leasing:", l3, y += kRow, 128);
    lineField(deal::LSPROV, e3, y, w3);
    label("Provize pojišťovna:", l3, y += kRow, 128);
    lineField(deal::POJPROV, e3, y, w3);
    // The extra 2 px set the totals slightly apart from the inputs above.
    label("Celkem výnosy:", l3, y += kRow + 2, 128);
    valueField(deal::VYNOS_CEL, e3, y, w3);
    label("Základní marže:", l3, y += kRow, 128);
    valueField(deal::ZAKLADMAR1, e3, y, w3)->setToolTip(QStringLiteral("Předpokládaná základní marže s bonusem bez podpory"));
    label("Marže (pod.+prov.):", l3, y += kRow, 128);
    valueField(deal::ROZDIL4, e3, y, w3)->setToolTip(QStringLiteral("Předpokládaná marže s podporou a provizemi (leasing + pojišťovna)"));
    label("Marže celkem:", l3, y += kRow, 128);
    valueField(deal::ROZDIL5, e3, y, w3)->setToolTip(QStringLiteral("Předpokládaná marže celkem s provizemi (zprostředkovatel + prodejce)"));

    // Actual figures.
    const int l4 = 516 + dx, e4 = 650 + dx, w4 = 108;
    heading("Skutečnost", l4, 8, 200, 10);
    heading("Náklady", l4, 30, 100);
    y = 50;
    label("Provize zpr. vydaná:", l4, y, 132);
    lineField(deal::ZPRPROVDOS, e4, y, w4);
    label("Provize prodej.vydaná:", l4, y += kRow, 132);
    lineField(deal::PRODPROVDO, e4, y, w4);
    label("Rozdíl skut. provizí:", l4, y += kRow, 132);
    valueField(deal::SKUTNAKROZ, e4, y, w4);
    label("Skutečné náklady:", l4, y += kRow, 132);
    valueField(deal::SKUTNAK, e4, y, w4);
    heading("Výnosy", l4, y += kRow + 6, 80);
    // A hidden, read-only field that only the two commands of the hidden menu show.
    auto *cislo9 = new QLineEdit(body_);
    cislo9->setReadOnly(true);
    cislo9->setFocusPolicy(Qt::NoFocus);
    cislo9->setGeometry(600 + dx, y, 50, kEditH);
    cislo9->hide();
    // Bound as a line editor, so refillEditors fills it like any other field.
    add(deal::CISLO9, Kind::Line, cislo9);
    y += kRow;
    label("Podpora došlá:", l4, y, 132);
    lineField(deal::PODPORADOS, e4, y, w4);
    label("Provize leasing došlá:", l4, y += kRow, 132);
    lineField(deal::LSPROVDOS, e4, y, w4);
    label("Provize poj. došlá:", l4, y += kRow, 132);
    lineField(deal::POJPROVDOS, e4, y, w4);
    label("Rozdíl skut. provizí:", l4, y += kRow, 132);
    valueField(deal::SKUTVYNROZ, e4, y, w4);
    label("Skutečné výnosy:", l4, y += kRow, 132);
    valueField(deal::SKUTVYN, e4, y, w4);
    heading("Celkem vše", l4, y += kRow + 6, 120);
    y += kRow;
    label("Marže (pod.+prov.):", l4, y, 132);
    valueField(deal::ZAKLADMARZ, e4, y, w4);
    label("Marže celkem:", l4, y += kRow, 132);
    valueField(deal::ROZDIL1, e4, y, w4);
    label("Celkem:", l4, y += kRow + 2, 132);
    auto *total = valueField(deal::TOTAL, e4, y, w4);
    total->setFixedHeight(26);
    QFont tf = total->font();
    tf.setPointSize(11);
    tf.setBold(true);
    total->setFont(tf);
    auto *lock = new QCheckBox(QStringLiteral("Uzamknout obchod"), body_);
    lock->setToolTip(QStringLiteral("Uzamkne tento obchod"));
    lock->setGeometry(l4, y += 36, 200, kEditH);
    add(deal::ZAMEK, Kind::Check, lock);
    // clicked fires only on user clicks, not on setChecked during refills. If no edit can start,
    // the box is reset from the record.
    connect(lock, &QCheckBox::clicked, this, [this](bool on) {
        if (!editor_.beginEdit())
            return refillEditors();
        // The bool goes straight to the record and not through the typed texts.
        editor_.calc().attempt([&] { editor_.record().setValue(deal::ZAMEK, on); });
    });
    // The & makes Alt+V the button's mnemonic.
    btnSectiVse_ = new QPushButton(QStringLiteral(" Uložit a sečíst &vše "), body_);
    btnSectiVse_->setObjectName(QStringLiteral("btnSectiVse"));
    btnSectiVse_->setToolTip(QStringLiteral("Sečte všechny náklady a výnosy a uloží záznam"));
    btnSectiVse_->setGeometry(l4, y += 28, 242, 30);
    connect(btnSectiVse_, &QPushButton::clicked, this, &DealEditForm::btnSectiVseClick);

    // Commissions.
    heading("Zadání a výpočet provizí", 10, 448, 300);
    auto *fixedBox = new QCheckBox(QStringLiteral("Provize pro zprostředkovatele (pevná částka)"), body_);
    fixedBox->setToolTip(QStringLiteral("Zaškrtnout pouze v případě, že provize pro zprostředkovatele je pevná částka - NE procenta. (prodejce má 300 - 500 kč)"));
    fixedBox->setGeometry(10, 470, 340, kEditH);
    add(deal::PROVZPRO1, Kind::Check, fixedBox);
    auto *percentBox = new QCheckBox(QStringLiteral("Provize pro zprostředkovatele (%)"), body_);
    percentBox->setToolTip(QStringLiteral("Zaškrtnout pouze v případě, že provize pro zprostředkovatele je v procentech - NE pevná čístka. (prodejce má 300 - 500 kč)"));
    percentBox->setGeometry(10, 490, 340, kEditH);
    add(deal::PROVZPRO, Kind::Check, percentBox);
    // Both boxes go through modeBoxClicked, which works out the two states together.
    connect(percentBox, &QCheckBox::clicked, this, [this] { modeBoxClicked(true); });
    connect(fixedBox, &QCheckBox::clicked, this, [this] { modeBoxClicked(false); });

    auto spinner = [this](const Field<Columns::Deal> &field, int x, int y) {
        auto *s = new PercentSpin(body_);
        s->setAlignment(Qt::AlignRight);
        s->setGeometry(x, y, 52, kEditH + 1);
        s->setToolTip(QStringLiteral("Klináním na znaménka + a - nastavte procenta provizí"));
        const QString name = field.str();
        add(field, Kind::Spin, s);
        // An empty spinner stores an empty string, and any other value its number, e.g. 3 becomes
        // "3".
        connect(s, &QSpinBox::valueChanged, this, [this, name](int v) {
            if (!refilling_)
                edited(name, v == kSpinEmpty ? QString() : QString::number(v));
        });
        return s;
    };
    auto unit = [this](const char *text, int x, int y, int w) {
        auto *l = new QLabel(QString::fromUtf8(text), body_);
        l->setGeometry(x, y, w, kEditH);
        return l;
    };
    y = 514;
    label("Provize zprostředkovatel:", 10, y, 132);
    valueField(deal::ZPRPROV, 144, y, 90);
    unit("Kč", 238, y, 20);
    spinner(deal::PROCZPROST, 262, y);
    zprPercent_ = unit("% provize", 318, y, 60);
    zprPercent_->setObjectName(QStringLiteral("lblZprProc"));
    // Takes the intermediary spinner's place; updateCommissionArea shows it, with its kč label,
    // only in the fixed-amount mode.
    auto *fixed = lineField(deal::ZPRPROV1, 262, y, 80, true);
    fixed->raise();   // covers the spinner in the fixed-amount mode
    kcLabel_ = unit(" kč", 344, y, 24);
    kcLabel_->setObjectName(QStringLiteral("lblZprKc"));
    label("Provize prodejce:", 10, y += kRow + 4, 132);
    valueField(deal::PRODPROV, 144, y, 90);
    unit("Kč", 238, y, 20);
    spinner(deal::PROCPRODEJ, 262, y);
    prodPercent_ = unit("% provize", 318, y, 60);
    prodPercent_->setObjectName(QStringLiteral("lblProdProc"));
    btnProvize_ = new QPushButton(QStringLiteral(" &Sečíst vše + Výpočet provize "), body_);
    btnProvize_->setObjectName(QStringLiteral("btnProvize"));
    btnProvize_->setToolTip(QStringLiteral("Sečte náklady a výnosy aktuálního obchodu a vypočítá provize"));
    btnProvize_->setGeometry(420 + dx, 500, 320, 44);
    connect(btnProvize_, &QPushButton::clicked, this, &DealEditForm::btnProvizeClick);

    // Bottom bar.
    auto *zamek1 = new QLabel(body_);
    zamek1->setGeometry(10, 571, 120, kEditH + 2);
    zamek1->setStyleSheet(QStringLiteral("color: rgb(255,0,0); font-weight: bold;"));
    // A red label bound to ZAMEK1; refillEditors fills it like the other value fields.
    add(deal::ZAMEK1, Kind::Value, zamek1);
    lastChange_ = new QLabel(body_);
    lastChange_->setObjectName(QStringLiteral("lblPosledni"));
    lastChange_->setGeometry(134, 571, 316 + dx, kEditH + 2);
    history_ = new QPushButton(QStringLiteral("Historie"), body_);
    history_->setObjectName(QStringLiteral("btnHistorie"));
    history_->setToolTip(QStringLiteral("Zobrazí historii změn tohoto obchodu (Ctrl+H)"));
    history_->setFocusPolicy(Qt::NoFocus);
    history_->setGeometry(454 + dx, 569, 70, 25);
    connect(history_, &QPushButton::clicked, this, [this] { openHistory(); });
    // Bound to the deals dataset, but the action hook below handles every button it shows.
    navigator_ = new DbNavigator(session_.deals(), messages_, body_);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setGeometry(528 + dx, 569, 232, 25);
    // Record moves, save and cancel only; FormShow narrows this again according to the rights.
    navigator_->setVisibleButtons({DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last,
                                   DbNavigator::Post, DbNavigator::Cancel});
    navigator_->setHint(DbNavigator::Prior, QStringLiteral("Pžedchozí záznam"));
    // Moves go through navigate, and save and cancel through the editor, each followed by a
    // refill. Returning false leaves other buttons to the navigator's own dataset handling.
    navigator_->action = [this](DbNavigator::Button b) {
        switch (b) {
        // Move codes for navigate: 0 first, 1 previous, 2 next, 3 last.
        case DbNavigator::First: navigate(0); break;
        case DbNavigator::Prior: navigate(1); break;
        case DbNavigator::Next: navigate(2); break;
        case DbNavigator::Last: navigate(3); break;
        case DbNavigator::Post: editor_.saveIfEditing(); refillEditors(); break;
        case DbNavigator::Cancel: editor_.cancelEdit(); refillEditors(); break;
        default: return false;
        }
        return true;
    };

    // Every editor except the computed values gets the focus and Enter filter, and check boxes
    // keep their own colours.
    for (const Bound &b : bound_) {
        if (b.kind == Kind::Value)
            continue;
        b.focus->installEventFilter(this);
        if (b.kind != Kind::Check)
            paint(b, restingColour(b.field));
    }
    // These mandatory fields get the required colour at rest.
    for (const FieldId &f : {deal::DATUM, deal::ODBERATEL, deal::MODELVOZU, deal::MODELRADA, deal::VIN, deal::PROVOZ,
                             deal::CISFAKSKOD, deal::CISFAKSER, deal::CISFAKADP, deal::CENACENIK, deal::SLEVA,
                             deal::NAKCENABEZ, deal::DODMONT, deal::PRODCENACE, deal::DODMONT1}) {
        // at() throws for a field that was never added, so this list may name only bound fields.
        bound_[byField_.at(f.str())].required = true;
        const Bound &b = bound_[byField_.at(f.str())];
        paint(b, restingColour(b.field));
    }
    // Enter in an editor then presses no push button, and the event filter decides what Enter
    // does.
    for (QPushButton *p : body_->findChildren<QPushButton *>())
        p->setAutoDefault(false);

    // The amounts change whenever the deal is saved or another one becomes current.
    ClientDataset &deals = session_.deals();
    // Only a visible form refills, because FormShow refills on every show anyway.
    connect(&deals, &ClientDataset::dataReset, this, [this] {
        if (isVisible())
            refillEditors();
    });
    connect(&deals, &ClientDataset::currentChanged, this, [this] {
        if (isVisible())
            refillEditors();
    });
}

void DealEditForm::buildCommands()
{
    struct Cmd {
        const char *name, *text;
        QKeySequence keys;
        std::function<void()> run;
        bool move;
    };
    // move marks the record moves, which FormShow enables or disables by the move right. Escape
    // and Alt+X both call close(), which passes through done() and the editor's close query.
    const Cmd cmds[] = {
        {"Nazaatek1", "Na začátek", QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { navigate(0); }, true},
        {"Predchozi1", "Předchozí záznam", QKeySequence(Qt::Key_PageUp), [this] { navigate(1); }, true},
        {"Dalsi1", "Další záznam", QKeySequence(Qt::Key_PageDown), [this] { navigate(2); }, true},
        {"Nakonec1", "Na konec", QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { navigate(3); }, true},
        {"Ulozit1", "Uložit", QKeySequence(Qt::CTRL | Qt::Key_S),
         [this] {
             // Saves only while an edit is open, then refills either way.
             if (editor_.editing())
                 editor_.saveIfEditing();
             refillEditors();
             update();
         },
         false},
        {"Storno1", "Storno", QKeySequence(Qt::Key_Escape), [this] { close(); }, false},
        {"Historie1", "Historie", QKeySequence(Qt::CTRL | Qt::Key_H), [this] { openHistory(); }, false},
        {"Zavrit1", "Zavřít", QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); }, false},
        {"RESET1", "RESET", QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace),
         [this] {
             // Runs only if the owner has set endProgram.
             if (endProgram)
                 endProgram();
         },
         false},
        {"Podpory1", "Vypočet rozdílu podpor", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12),
         [this] { menuBar_->show(); }, false},
    };
    for (const Cmd &c : cmds) {
        auto *a = new QAction(QString::fromUtf8(c.text), this);
        a->setObjectName(QLatin1String(c.name));
        a->setShortcut(c.keys);
        // The keys work while this dialog is the active window, whichever widget has focus.
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, c.run);
        // The actions belong to the dialog, so their shortcuts work while the menu bar is hidden.
        addAction(a);
        if (c.move)
            moveActions_ << a;
    }
    QMenu *menu = menuBar_->addMenu(QStringLiteral("Vypočet rozdílu podpor"));
    menu->setObjectName(QStringLiteral("menuPodpory"));
    QAction *recompute = menu->addAction(QStringLiteral("Vypočet rozdílu podpor"));
    recompute->setObjectName(QStringLiteral("Vypocetrozdilupodpor1"));
    connect(recompute, &QAction::triggered, this, [this] {
        // Recomputes the support flags, then shows CISLO9 and refills so the new values appear.
        editor_.recomputeSupportFlags();
        control(deal::CISLO9)->show();
        refillEditors();
    });
    QAction *show9 = menu->addAction(QStringLiteral("Zobrazit CISLO9"));
    show9->setObjectName(QStringLiteral("ZobrazitCISLO91"));
    connect(show9, &QAction::triggered, this, [this] { control(deal::CISLO9)->show(); });
}

// --- access ------------------------------------------------------------------

const DealEditForm::Bound *DealEditForm::find(const QString &field) const
{
    // The exact name is tried first, then a case-insensitive scan, so e.g. "vin" finds the VIN
    // entry.
    const auto it = byField_.find(field);
    if (it != byField_.end())
        return &bound_[it->second];
    for (const Bound &b : bound_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

// Null when no field matches.
QWidget *DealEditForm::control(const QString &field) const
{
    const Bound *b = find(field);
    return b ? b->w : nullptr;
}

QString DealEditForm::fieldOf(const QWidget *w) const
{
    // Matches either the outer widget or the focus widget, so a date field's inner edit gives
    // DATUM.
    for (const Bound &b : bound_)
        if (b.w == w || b.focus == w)
            return b.field;
    return {};
}

// Null for lookups that have no P. button.
QToolButton *DealEditForm::addButton(LookupId id) const
{
    switch (id) {
    case LookupId::Customers: return addButtons_[0];
    case LookupId::Leasing: return addButtons_[1];
    case LookupId::Models: return addButtons_[2];
    case LookupId::Intermediaries: return addButtons_[3];
    default: return nullptr;
    }
}

HistoryWindow *DealEditForm::openHistory()
{
    ClientDataset &deals = session_.deals();
    std::vector<report::HistoryEntry> entries;
    QString error;
    // A failed read shows the error and opens no window.
    if (!report::readCurrentRecordHistory(deals, session_.connection(), &entries, &error)) {
        messages_.show(report::historyReadError(error), MsgKind::Error);
        return nullptr;
    }
    // Without a current deal the title is just the fixed text, trimmed.
    const QString adp = deals.isEmpty() ? QString() : deals.text(deal::CISFAKADP);
    auto *w = new HistoryWindow(QStringLiteral("Historie změn obchodu %1").arg(adp).trimmed(), false, this);
    // The window deletes itself when closed, so the returned pointer is good only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setEntries(std::move(entries));
    w->open();
    return w;
}

// Finds a command by its object name, e.g. "Ulozit1".
QAction *DealEditForm::command(const char *objectName) const
{
    return findChild<QAction *>(QLatin1String(objectName));
}

QColor DealEditForm::restingColour(const QString &field) const
{
    // The leasing contract number counts as required exactly while the leasing company field holds
    // text.
    if (field == deal::CISLISSML.latin1()) {
        const Bound *ls = find(deal::LISSPOL);
        return ls && !editorText(*ls).isEmpty() ? kRequired : kNormal;
    }
    const Bound *b = find(field);
    return b && b->required ? kRequired : kNormal;
}

void DealEditForm::paint(const Bound &b, const QColor &c)
{
    QPalette p = b.focus->palette();
    p.setColor(QPalette::Base, c);
    // A non-editable combo shows its text on a button face, so a Pick field also gets the Button
    // colour.
    if (b.kind == Kind::Pick)
        p.setColor(QPalette::Button, c);
    b.focus->setPalette(p);
    // Composite widgets such as the date field also get the colour on their outer widget.
    if (b.w != b.focus) {
        QPalette q = b.w->palette();
        q.setColor(QPalette::Base, c);
        b.w->setPalette(q);
    }
}

// --- editors and the record ----------------------------------------------------

QString DealEditForm::editorText(const Bound &b) const
{
    // Gives the text each kind of editor shows, in the same form edited() stores; an empty spinner
    // gives an empty string.
    switch (b.kind) {
    case Kind::Line: return static_cast<QLineEdit *>(b.w)->text();
    case Kind::Combo:
    case Kind::Pick: return static_cast<QComboBox *>(b.w)->currentText();
    case Kind::Date: return static_cast<DateField *>(b.w)->edit->text();
    case Kind::Memo: return static_cast<QPlainTextEdit *>(b.w)->toPlainText();
    case Kind::Spin: {
        const int v = static_cast<QSpinBox *>(b.w)->value();
        return v == kSpinEmpty ? QString() : QString::number(v);
    }
    case Kind::Check: return values::formatBool(static_cast<QCheckBox *>(b.w)->isChecked());
    case Kind::Value: return static_cast<QLabel *>(b.w)->text();
    }
    return {};
}

void DealEditForm::setEditorText(const Bound &b, const QString &text)
{
    switch (b.kind) {
    case Kind::Line: {
        auto *e = static_cast<QLineEdit *>(b.w);
        // Compared first, so an editor that already shows the text keeps its cursor; a new text
        // shows from its start.
        if (e->text() != text) {
            e->setText(text);
            e->setCursorPosition(0);
        }
        break;
    }
    case Kind::Combo: {
        auto *c = static_cast<QComboBox *>(b.w);
        if (c->currentText() != text) {
            c->setEditText(text);
            c->lineEdit()->setCursorPosition(0);   // the start of a long name
        }
        break;
    }
    case Kind::Pick: {
        auto *c = static_cast<QComboBox *>(b.w);
        int i = c->findText(text);
        if (i < 0 && !text.isEmpty()) {
            // A value no longer in the list is still shown.
            c->insertItem(0, text);
            i = 0;
        }
        // Empty text leaves index -1, which clears the selection.
        c->setCurrentIndex(i);
        break;
    }
    case Kind::Date: {
        auto *e = static_cast<DateField *>(b.w)->edit;
        if (e->text() != text)
            e->setText(text);
        break;
    }
    case Kind::Memo: {
        auto *m = static_cast<QPlainTextEdit *>(b.w);
        if (m->toPlainText() != text)
            m->setPlainText(text);
        break;
    }
    case Kind::Spin: {
        // Text that is not an integer leaves the spinner empty.
        const std::optional<qint64> v = values::parseInt(text);
        static_cast<QSpinBox *>(b.w)->setValue(v ? int(*v) : kSpinEmpty);
        break;
    }
    // Text that does not parse as a bool leaves the box unchecked.
    case Kind::Check: static_cast<QCheckBox *>(b.w)->setChecked(values::parseBool(text).value_or(false)); break;
    case Kind::Value: static_cast<QLabel *>(b.w)->setText(text); break;
    }
}

void DealEditForm::edited(const QString &field, const QString &text)
{
    // When no edit can start, the editors are reset from the record, which throws away what the
    // user just entered.
    if (!editor_.beginEdit()) {
        refillEditors();
        return;
    }
    // Stored as typed text; conversion and calculation are left to the editor.
    editor_.typed().set(field, text);
}

void DealEditForm::refillEditors()
{
    // Set for the whole loop, so the change signals of the widgets being filled do not come back
    // as edits.
    refilling_ = true;
    ClientDataset &deals = session_.deals();
    for (const Bound &b : bound_) {
        QString text;
        // An inactive dataset empties every editor.
        if (deals.isActive()) {
            text = editor_.record().text(b.id);
            // Only when the user has not typed a date, so typed text is shown as it was entered.
            if (b.id == deal::DATUM && !editor_.typed().contains(b.field)) {
                // The date alone, with a four-digit year.
                const std::optional<QDateTime> dt = values::parseDateTime(text);
                text = dt ? values::formatDate(dt->date()) : text;
            }
        }
        setEditorText(b, text);
    }
    refilling_ = false;
    // The calculation may give colours for the two difference labels and the total.
    const LabelColours &c = editor_.calc().colours();
    auto colour = [this](const FieldId &field, const std::optional<Rgb> &rgb) {
        QWidget *w = control(field);
        QPalette p = w->palette();
        // Without a colour from the calculation, the label takes the form's own text colour.
        p.setColor(QPalette::WindowText, rgb ? QColor(rgb->red, rgb->green, rgb->blue) : palette().color(QPalette::WindowText));
        w->setPalette(p);
    };
    colour(deal::SKUTNAKROZ, c.costDifference);
    colour(deal::SKUTVYNROZ, c.revenueDifference);
    colour(deal::TOTAL, c.total);
    lastChange_->setText(lastChangeLine(deals));
    // These run after the loop because they read the refilled editor texts.
    updateLeasingContract();
    updateAddButtons();
    updateCommissionArea();
}

void DealEditForm::updateLeasingContract()
{
    const Bound *b = find(deal::CISLISSML);
    // A focused field keeps the focus colour, and the filter repaints it when focus leaves.
    if (b && !b->focus->hasFocus())
        paint(*b, restingColour(b->field));
}

void DealEditForm::updateAddButtons()
{
    const FieldId fields[] = {deal::ODBERATEL, deal::LISSPOL, deal::MODELVOZU, deal::ZPROSTREDK};
    // Same index order as addButtons_; an empty field disables its P. button.
    for (int k = 0; k < 4; ++k) {
        const Bound *b = find(fields[k]);
        if (addButtons_[k] && b)
            addButtons_[k]->setEnabled(!editorText(*b).isEmpty());
    }
}

void DealEditForm::updateCommissionArea()
{
    // The mode comes from the mode boxes stored in the commissions, not from the widgets.
    const CommissionArea a = commissionArea(commissionMode(editor_.commissions().modeBoxes()));
    control(deal::PROCZPROST)->setEnabled(a.intermediaryPercentEnabled);
    control(deal::ZPRPROV1)->setVisible(a.fixedAmountVisible);
    kcLabel_->setVisible(a.fixedAmountVisible);
    zprPercent_->setVisible(a.intermediaryLabelVisible);
    zprPercent_->setEnabled(a.intermediaryLabelEnabled);
    control(deal::PROCPRODEJ)->setEnabled(a.sellerPercentEnabled);
    prodPercent_->setEnabled(a.sellerLabelEnabled);
}

void DealEditForm::modeBoxClicked(bool percentageBox)
{
    auto *pct = static_cast<QCheckBox *>(control(deal::PROVZPRO));
    auto *fix = static_cast<QCheckBox *>(control(deal::PROVZPRO1));
    if (!editor_.beginEdit())
        return refillEditors();
    // The states after Qt has already toggled the clicked box.
    ModeBoxes boxes{pct->isChecked(), fix->isChecked()};
    // The click rules may change the other box too; the result goes to the record and then back to
    // both boxes.
    boxes = percentageBox ? percentageBoxClicked(boxes) : fixedAmountBoxClicked(boxes);
    editor_.calc().attempt([&] { editor_.commissions().setModeBoxes(boxes); });
    // setChecked emits no clicked, so this does not call modeBoxClicked again.
    pct->setChecked(boxes.percentage);
    fix->setChecked(boxes.fixedAmount);
    updateCommissionArea();
}

void DealEditForm::focusField(const QString &field)
{
    const Bound *b = find(field);
    if (!b)
        return;
    b->focus->setFocus(Qt::OtherFocusReason);
    // The text is selected, so typing replaces it.
    if (auto *e = qobject_cast<QLineEdit *>(b->focus))
        e->selectAll();
    else if (auto *c = qobject_cast<QComboBox *>(b->focus); c && c->lineEdit())
        c->lineEdit()->selectAll();
}

// --- handlers ------------------------------------------------------------------

bool DealEditForm::eventFilter(QObject *o, QEvent *e)
{
    auto *w = qobject_cast<QWidget *>(o);
    // A focus change repaints every Bound whose focus widget this is.
    if (w && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) {
        for (const Bound &b : bound_)
            if (b.focus == w && b.kind != Kind::Check)
                paint(b, e->type() == QEvent::FocusIn ? kFocused : restingColour(b.field));
    } else if (w && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString field = fieldOf(w);
            // Enter is consumed only where enterStep accepts the field; otherwise the key passes
            // on.
            if (enterStep(field)) {
                enterIn(field);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void DealEditForm::enterIn(const QString &field)
{
    // The editor handles Enter in the field and may name the next field to focus.
    const std::optional<QString> next = editor_.enter(field);
    // Refilled before the focus moves, so the next field already shows the new values when its
    // text is selected.
    refillEditors();
    if (next)
        focusField(*next);
}

void DealEditForm::kontrola(LookupId id)
{
    // Checks the text currently in the field bound to the lookup's record field.
    const Bound *b = find(lookupKind(id).recordField.str());
    if (b)
        checkLookup(session_, id, editorText(*b), messages_);
}

// Runs the editor's whole sum and save, then refills every editor to show the results.
void DealEditForm::btnSectiVseClick()
{
    editor_.sumAll();
    refillEditors();
}

// Runs the commission calculation, then refills so the amounts and the commission area follow.
void DealEditForm::btnProvizeClick()
{
    editor_.runCommissions();
    refillEditors();
}

void DealEditForm::navigate(int how)
{
    // Without the move right nothing happens, whether the move comes from a key or from the
    // navigator.
    if (!editor_.rights().moveCommands)
        return;
    editor_.move(how);
    refillEditors();
}

void DealEditForm::showEvent(QShowEvent *e)
{
    // The base show runs first, then the form is centred on its screen's available area.
    QDialog::showEvent(e);
    if (QScreen *sc = screen())
        move(sc->availableGeometry().center() - rect().center());
    FormShow();
}

void DealEditForm::fillLists()
{
    struct List {
        Session::Dataset ds;
        FieldId column, field;
        bool refresh;
    };
    // Each list is refreshed first where marked, then its combo is refilled from the list's
    // column; the series list is never refreshed.
    const List lists[] = {{Session::Vozy, vozy::MODEL, deal::MODELVOZU, true},
                          {Session::Ls, ls::LS, deal::LISSPOL, true},
                          {Session::Zpr, zpr::ZPROSTRED, deal::ZPROSTREDK, true},
                          {Session::Odber, odber::ODBERATEL, deal::ODBERATEL, true},
                          {Session::Rady, rady::MODELRADA, deal::MODELRADA, false}};
    // Clearing and filling combos fires text-change signals, and the flag keeps them from becoming
    // edits.
    refilling_ = true;
    for (const List &l : lists) {
        ClientDataset &set = session_.ds(l.ds);
        // A list that is not active is not refreshed, but its entries are still read.
        if (l.refresh && set.isActive())
            editor_.calc().attempt([&] { set.refresh(); });
        auto *box = static_cast<QComboBox *>(control(l.field));
        box->clear();
        box->addItems(session_.listEntries(l.ds, l.column));
    }
    auto *branch = static_cast<QComboBox *>(control(deal::PROVOZ));
    branch->clear();
    branch->addItems(branchChoices(session_.isAdm1(), session_.branchConditions));
    refilling_ = false;
}

void DealEditForm::FormShow()
{
    const EditRights r = editor_.rights();
    // NastavPrava1
    if (r.fullNavigator)
        navigator_->setVisibleButtons({DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last,
                                       DbNavigator::Post, DbNavigator::Cancel});
    else
        navigator_->setVisibleButtons({DbNavigator::Post});
    // The move keys follow the moveCommands right.
    for (QAction *a : moveActions_)
        a->setEnabled(r.moveCommands);
    fillLists();
    // NastavEdit / NastavEdit_adm
    for (const FieldId &f : {deal::PODPORADOS, deal::ZPRPROVDOS, deal::PRODPROVDO, deal::LSPROVDOS, deal::POJPROVDOS})
        control(f)->setEnabled(r.actualFigures);
    control(deal::ZAMEK)->setEnabled(r.lockBox);
    btnSectiVse_->setEnabled(r.sumAllButton);
    // The owner's record commands stay disabled while the form is shown, and FormClose turns them
    // back on.
    if (setRecordCommandsEnabled)
        setRecordCommandsEnabled(false);
    for (QToolButton *b : addButtons_)
        b->setEnabled(false);
    refillEditors();   // the buttons follow their fields from here on
    // Focus goes to the field the rights name first, with its text selected.
    focusField(r.firstFocus.str());
}

void DealEditForm::done(int r)
{
    // A hidden form closes without asking; a refused close query refills and keeps the form open.
    if (isVisible() && !editor_.closeQuery()) {
        refillEditors();
        return;
    }
    QDialog::done(r);
    // Runs after the base done(), so the form is already closed when the status is worked out.
    FormClose();
}

void DealEditForm::FormClose()
{
    if (setRecordCommandsEnabled)
        setRecordCommandsEnabled(true);
    // The editor's afterClose text is shown as the status only if the owner has set showStatus.
    const QString status = editor_.afterClose();
    if (showStatus)
        showStatus(status);
}

} // namespace qor
