/*
 * A modal editor for one sale record, laid out as fixed groups of bound controls. Each control is
 * registered in bound_ with its field name, kind, widget and focus widget. A user's edit goes from
 * the control's signal through changed() to editor_, and refill() writes editor_'s text back into
 * every control while refilling_ is set, so those writes are not taken as new edits. Dataset
 * signals, navigator buttons, shortcuts, calendar picks and Enter steps all end in refill() or
 * focusField(). Closing passes through done(), where editor_.closeQuery() can keep the form open.
 */
#include "gui/officeform.h"

#include "data/attempt.h"
#include "data/values.h"
#include "gui/dbnavigator.h"
#include "gui/historywindow.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

const QString kPickTitle = QStringLiteral("Vyberte datum");
const QString kAlarmHint = QStringLiteral("Vyberte datum aktivace alarmu");
const QString kBadAddress = QStringLiteral("Adresu \"%1\" nelze otevřít.");
// Minimum width of line edits, memos and, less 24 for their "P." button, the name combos.
constexpr int kEditWidth = 150;

// A date: its text in d.M.yyyy and a button that opens the calendar.
class DateField : public QWidget {
public:
    QLineEdit *edit;
    QToolButton *button;

    // The text is the focus proxy and the button takes no focus, so Tab and setFocus on the field
    // both land in the text.
    explicit DateField(QWidget *parent) : QWidget(parent)
    {
        edit = new QLineEdit(this);
        button = new QToolButton(this);
        button->setObjectName(QStringLiteral("calendar"));
        button->setText(QStringLiteral("▼"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedWidth(18);
        auto *lay = new QHBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        lay->addWidget(edit, 1);
        lay->addWidget(button);
        setFocusProxy(edit);
    }
};

// The calendar window: Saturdays and Sundays marked, opened on the proposed date.
std::optional<QDate> calendar(QWidget *near, const QDate &proposed)
{
    // Returns nullopt when the window is closed without a choice; a single click or activation
    // (Enter, double click) accepts at once.
    QDialog d(near, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    d.setWindowTitle(kPickTitle);
    auto *cal = new QCalendarWidget(&d);
    // Czech month and day names, with weeks starting on Monday.
    cal->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    cal->setFirstDayOfWeek(Qt::Monday);
    QTextCharFormat weekend;
    weekend.setForeground(QColor(200, 0, 0));
    weekend.setFontWeight(QFont::Bold);
    cal->setWeekdayTextFormat(Qt::Saturday, weekend);
    cal->setWeekdayTextFormat(Qt::Sunday, weekend);
    cal->setSelectedDate(proposed);
    auto *lay = new QVBoxLayout(&d);
    lay->addWidget(cal);
    QObject::connect(cal, &QCalendarWidget::activated, &d, &QDialog::accept);
    QObject::connect(cal, &QCalendarWidget::clicked, &d, &QDialog::accept);
    // Opens just under the bottom-left corner of the control it belongs to.
    d.move(near->mapToGlobal(QPoint(0, near->height())));
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return cal->selectedDate();
}

} // namespace

// A label drawn as a link: dark blue, underlined, with a pointing hand.
LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 160));
    setPalette(p);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *e)
{
    QLabel::mouseReleaseEvent(e);
    // Emits only for a left-button release still inside the label, so dragging off it cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
}

// The title bar has a close button but no minimise or maximise hints.
OfficeForm::OfficeForm(Planner &planner, Platform platform, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      planner_(planner), platform_(platform), editor_(planner)
{
    setObjectName(QStringLiteral("TForm_ed"));
    setModal(true);
    // pickDate can be replaced; by default it opens the calendar under the field's control, or
    // under the form when the field is not bound.
    pickDate = [this](const QString &field, const QDate &proposed) {
        const Bound *b = find(field);
        return calendar(b ? b->w : this, proposed);
    };
    build();
    buildCommands();
}

OfficeForm::~OfficeForm() = default;

// --- building ------------------------------------------------------------------------

QWidget *OfficeForm::bind(const FieldId &field, Kind kind, QWidget *w, QWidget *focus)
{
    // The widget is named after its field, and the focus widget defaults to the widget itself.
    w->setObjectName(field.str());
    bound_.push_back({field.str(), kind, w, focus ? focus : w});
    // The filter on the focus widget is what lets eventFilter() see Enter in every bound control.
    bound_.back().focus->installEventFilter(this);
    return w;
}

QWidget *OfficeForm::line(const FieldId &field)
{
    auto *e = new QLineEdit(this);
    e->setMinimumWidth(kEditWidth);
    // Numeric office fields are right-aligned.
    if (isOfficeNumberField(*field.def))
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString name = field.str();
    // textEdited fires only on typing, not on setText, so refill() needs no guard here.
    connect(e, &QLineEdit::textEdited, this, [this, name](const QString &t) { changed(name, t); });
    return bind(field, Kind::Line, e);
}

QWidget *OfficeForm::combo(const FieldId &field, QToolButton **button, LookupId id)
{
    auto *box = new QWidget(this);
    auto *h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(1);
    auto *c = new QComboBox(box);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(30);
    c->setMinimumWidth(kEditWidth - 24);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(16);
    c->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString name = field.str();
    // editTextChanged also fires on setEditText, clear and addItems, hence the refilling_ guard;
    // the add buttons follow the text either way.
    connect(c, &QComboBox::editTextChanged, this, [this, name](const QString &t) {
        if (!refilling_)
            changed(name, t);
        updateAddButtons();
    });
    auto *b = new QToolButton(box);
    // The button's name is "P_" plus the field name.
    b->setObjectName(QStringLiteral("P_") + name);
    b->setText(QStringLiteral("P."));
    b->setToolTip(lookupKind(id).hint);
    b->setFocusPolicy(Qt::NoFocus);
    // Checks the combo's current text against the lookup given by id, reporting through the
    // platform's messages.
    connect(b, &QToolButton::clicked, this, [this, c, id] {
        checkLookup(planner_.session(), id, c->currentText(), platform_.messages);
    });
    h->addWidget(c, 1);
    h->addWidget(b);
    *button = b;
    // The combo, not the box around it, is the bound widget, so control() returns the QComboBox;
    // the box only goes into the layout.
    bind(field, Kind::Combo, c, c);
    return box;
}

QWidget *OfficeForm::date(const FieldId &field, const QString &hint)
{
    auto *d = new DateField(this);
    d->setMinimumWidth(110);
    d->setMaximumWidth(140);
    if (!hint.isEmpty()) {
        d->edit->setToolTip(hint);
        d->button->setToolTip(hint);
    }
    const QString name = field.str();
    connect(d->edit, &QLineEdit::textEdited, this, [this, name](const QString &t) { changed(name, t); });
    // The calendar button goes through openPicker() by field name, like any other pick.
    connect(d->button, &QToolButton::clicked, this, [this, name] { openPicker(name); });
    // Bound widget is the DateField, focus widget its edit, so Enter is filtered on the edit.
    return bind(field, Kind::Date, d, d->edit);
}

QWidget *OfficeForm::memo(const FieldId &field, int height)
{
    auto *m = new QPlainTextEdit(this);
    m->setTabChangesFocus(true);
    m->setFixedHeight(height);
    // As wide as the column gives, not as the editor would like.
    m->setMinimumWidth(kEditWidth);
    // The horizontal policy Ignored makes the memo take the column's width whatever its contents.
    m->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const QString name = field.str();
    // textChanged fires on setPlainText too, so refill()'s writes are skipped by the guard.
    connect(m, &QPlainTextEdit::textChanged, this, [this, m, name] {
        if (!refilling_)
            changed(name, m->toPlainText());
    });
    return bind(field, Kind::Memo, m);
}

void OfficeForm::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(6);
    // Returns a titled group box with its grid.
    auto group = [this](const char *title) {
        auto *g = new QGroupBox(QString::fromUtf8(title), this);
        auto *grid = new QGridLayout(g);
        grid->setContentsMargins(6, 4, 6, 6);
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(3);
        return std::pair{g, grid};
    };
    auto label = [this](const char *text) { return new QLabel(QString::fromUtf8(text), this); };

    // The two parties: the same ten labels under the name with its "P." button.
    struct Party {
        const char *title, *nameLabel;
        Field<Columns::Office> name, ulice, mesto, psc, ico, dic, tel, fax, mobil, mail, inet;
        LookupId lookup;
        bool holder;
    };
    // Two parties with the same layout: the recipient's name button becomes addKli_, the holder's
    // addPri_, and updateAddButtons() pairs them with Klient and Zakaznik.
    const Party parties[] = {
        {" Příjemce ", "Příjemce:", office::Klient, office::Ulice_k, office::Mesto_k, office::PSC_K, office::Ico_k,
         office::Dic_k, office::Tel_k, office::Fax_k, office::Mobil_k, office::Mail_k, office::Inet_k,
         LookupId::Recipients, false},
        {" Držitel ", "Držitel:", office::Zakaznik, office::Ulice, office::Mesto, office::PSC, office::Ico, office::Dic,
         office::Tel, office::Fax, office::Mobil, office::Mail, office::Inet, LookupId::Holders, true},
    };

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    auto [dateGroup, dateGrid] = group(" Datum prodeje ");
    dateGrid->addWidget(label("Datum:"), 0, 0);
    dateGrid->addWidget(date(office::Datum, {}), 0, 1);
    dateGrid->setColumnStretch(2, 1);
    left->addWidget(dateGroup);
    // Three columns of equal stretch: date and recipient on the left, the holder in the middle,
    // other data on the right.
    std::vector<QLayout *> columns{left};
    for (const Party &p : parties) {
        auto [g, grid] = group(p.title);
        int row = 0;
        grid->addWidget(label(p.nameLabel), row, 0);
        grid->addWidget(combo(p.name, p.holder ? &addPri_ : &addKli_, p.lookup), row++, 1);
        const std::pair<const char *, const Field<Columns::Office> *> fields[] = {
            {"Ulice:", &p.ulice}, {"Město:", &p.mesto}, {"PSČ:", &p.psc},     {"IČ:", &p.ico},
            {"DIČ:", &p.dic},     {"Telefon:", &p.tel}, {"Fax:", &p.fax},     {"Mobil:", &p.mobil},
        };
        for (const auto &[text, f] : fields) {
            grid->addWidget(label(text), row, 0);
            grid->addWidget(line(*f), row++, 1);
        }
        // E-mail and Internet labels open the address typed in the field beside them.
        auto *mail = new LinkLabel(QStringLiteral("E-mail:"), this);
        auto *inet = new LinkLabel(QStringLiteral("Internet:"), this);
        mail->setObjectName(p.holder ? QStringLiteral("lblMail") : QStringLiteral("lblMail_k"));
        inet->setObjectName(p.holder ? QStringLiteral("lblInet") : QStringLiteral("lblInet_k"));
        const bool holder = p.holder;
        connect(mail, &LinkLabel::clicked, this, [this, holder] { openAddress(holder, false); });
        connect(inet, &LinkLabel::clicked, this, [this, holder] { openAddress(holder, true); });
        (holder ? mail_ : mailK_) = mail;
        (holder ? inet_ : inetK_) = inet;
        grid->addWidget(mail, row, 0);
        grid->addWidget(line(p.mail), row++, 1);
        grid->addWidget(inet, row, 0);
        grid->addWidget(line(p.inet), row++, 1);
        grid->setRowStretch(row, 1);
        // The recipient stacks under the date group; the holder gets a column of its own.
        if (!holder) {
            left->addWidget(g, 1);
        } else {
            auto *mid = new QVBoxLayout;
            mid->addWidget(g, 1);
            columns.push_back(mid);
        }
    }

    auto [other, og] = group(" Ostatní údaje ");
    int row = 0;
    og->addWidget(label("Č. pojištění:"), row, 0);
    og->addWidget(line(office::Cislo_poj), row++, 1, 1, 2);
    og->addWidget(label("Financování:"), row, 0);
    auto *leasing = new QCheckBox(QStringLiteral("Leasing"), this);
    auto *cash = new QCheckBox(QStringLiteral("Hotově"), this);
    // The two financing boxes are bound as Kind::Check; a click sets the editor's flag and
    // refill() then shows what the editor holds.
    for (auto [box, field] : {std::pair{leasing, &office::Financ_leasing}, std::pair{cash, &office::Financ_hotov}}) {
        bind(*field, Kind::Check, box);
        const QString name = field->str();
        connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
            editor_.setFlag(name, on);
            refill();
        });
    }
    og->addWidget(leasing, row, 1);
    og->addWidget(cash, row++, 2);
    const std::pair<const char *, const Field<Columns::Office> *> vehicle[] = {
        {"VIN:", &office::VIN}, {"Model:", &office::Model}, {"Barva:", &office::Barva},
        {"Označení:", &office::Oznaceni}, {"Číslo TP:", &office::CisloTP}};
    for (const auto &[text, f] : vehicle) {
        og->addWidget(label(text), row, 0);
        og->addWidget(line(*f), row++, 1, 1, 2);
    }
    og->addWidget(label("Poznámka:"), row, 0, Qt::AlignTop);
    og->addWidget(memo(office::Poznamky, 96), row++, 1, 1, 2);
    og->setRowStretch(row, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(other, 1);
    columns.push_back(right);
    for (QLayout *c : columns)
        top->addLayout(c, 1);
    outer->addLayout(top);

    // Three alarm slots side by side, each using three grid columns: number, label, then date over
    // memo.
    auto [alarms, ag] = group(" Alarmy  ");
    const std::pair<const Field<Columns::Office> *, const Field<Columns::Office> *> alarmSlots[] = {
        {&office::Alarm, &office::AlarmTxt}, {&office::Alarm2, &office::AlarmTxt2}, {&office::Alarm3, &office::AlarmTxt3}};
    for (int k = 0; k < 3; ++k) {
        // col is 0, 3 or 6 for slots 1 to 3.
        const int col = k * 3;
        auto *number = label(k == 0 ? "1." : k == 1 ? "2." : "3.");
        QFont f = number->font();
        f.setBold(true);
        number->setFont(f);
        ag->addWidget(number, 0, col);
        ag->addWidget(label("Upozornit dne: "), 0, col + 1);
        ag->addWidget(date(*alarmSlots[k].first, kAlarmHint), 0, col + 2, Qt::AlignLeft);
        ag->addWidget(label("Text upozornění: "), 1, col + 1, Qt::AlignTop);
        ag->addWidget(memo(*alarmSlots[k].second, 54), 1, col + 2);
        ag->setColumnStretch(col + 2, 1);
    }
    outer->addWidget(alarms);

    // Only Edit, Post, Cancel and Refresh are shown; action() handles exactly those four.
    navigator_ = new DbNavigator(planner_.records(), platform_.messages, this);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setVisibleButtons({DbNavigator::Edit, DbNavigator::Post, DbNavigator::Cancel, DbNavigator::Refresh});
    navigator_->setFixedHeight(25);
    navigator_->action = [this](DbNavigator::Button b) {
        switch (b) {
        case DbNavigator::Edit: editor_.beginEdit(); break;
        case DbNavigator::Post: editor_.UlozitData(); break;
        case DbNavigator::Cancel: editor_.NeulozitNic(); break;
        case DbNavigator::Refresh: {
            ClientDataset &z = planner_.records();
            // Refresh runs only on an active dataset outside editing; a failure is reported by
            // attempt() through messages.
            if (z.isActive() && !editor_.editing())
                attempt(platform_.messages, [&] { z.refresh(); });
            break;
        }
        // Any other button returns false, unhandled here.
        default: return false;
        }
        // After each handled button the controls show the editor's state again.
        refill();
        return true;
    };
    history_ = new QPushButton(QStringLiteral("Historie"), this);
    history_->setObjectName(QStringLiteral("btnHistorie"));
    history_->setToolTip(QStringLiteral("Zobrazí historii změn tohoto záznamu (Ctrl+H)"));
    history_->setFocusPolicy(Qt::NoFocus);
    history_->setFixedHeight(25);
    connect(history_, &QPushButton::clicked, this, [this] { openHistory(); });
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(history_);
    bottom->addWidget(navigator_);
    outer->addLayout(bottom);
    // The dialog takes its layout's size and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // Another record becomes current or the list is re-read: the controls follow.
    ClientDataset &z = planner_.records();
    // A hidden form is not refilled; FormShow() refills it when it is shown.
    connect(&z, &ClientDataset::dataReset, this, [this] {
        if (isVisible())
            refill();
    });
    connect(&z, &ClientDataset::currentChanged, this, [this] {
        if (isVisible())
            refill();
    });
}

// Actions are added to the dialog, so their shortcuts work while it has focus without any visible
// menu.
void OfficeForm::buildCommands()
{
    // The form's menu "Data" is hidden: only its shortcuts are used.
    auto *save = new QAction(QStringLiteral("Uložit"), this);
    // The object names are what command() looks actions up by.
    save->setObjectName(QStringLiteral("del1"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, [this] {
        // Saves, then refreshes the controls and repaints.
        editor_.UlozitData();
        refill();
        update();
    });
    addAction(save);
    auto *storno = new QAction(QStringLiteral("Storno"), this);
    storno->setObjectName(QStringLiteral("Storno1"));
    storno->setShortcut(QKeySequence(Qt::Key_Escape));
    // Escape closes, and closing passes through done(), so closeQuery() is still asked.
    connect(storno, &QAction::triggered, this, [this] { close(); });
    addAction(storno);
    auto *history = new QAction(QStringLiteral("Historie"), this);
    history->setObjectName(QStringLiteral("Historie1"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, [this] { openHistory(); });
    addAction(history);
}

HistoryWindow *OfficeForm::openHistory()
{
    ClientDataset &z = planner_.records();
    std::vector<report::HistoryEntry> entries;
    QString error;
    // When the history cannot be read, the error is shown and nullptr returned; no window opens.
    if (!report::readCurrentRecordHistory(z, planner_.session().connection(), &entries, &error)) {
        platform_.messages.show(report::historyReadError(error), MsgKind::Error);
        return nullptr;
    }
    // The title carries the recipient's name; with an empty dataset the name is empty and
    // trimmed() drops the trailing space.
    const QString who = z.isEmpty() ? QString() : z.text(office::Klient);
    auto *w = new HistoryWindow(QStringLiteral("Historie změn záznamu %1").arg(who).trimmed(), false, this);
    // The window deletes itself on close, so the returned pointer is valid only until then.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setEntries(std::move(entries));
    w->open();
    return w;
}

// --- access -------------------------------------------------------------------------

const OfficeForm::Bound *OfficeForm::find(const QString &field) const
{
    // Linear search ignoring case; the first match wins, nullptr when none.
    for (const Bound &b : bound_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

QWidget *OfficeForm::control(const QString &field) const
{
    const Bound *b = find(field);
    return b ? b->w : nullptr;
}

// Matches either the bound widget or its focus widget; an unbound widget gives an empty name.
QString OfficeForm::fieldOf(const QWidget *w) const
{
    for (const Bound &b : bound_)
        if (b.w == w || b.focus == w)
            return b.field;
    return {};
}

QAction *OfficeForm::command(const char *objectName) const
{
    // Looks an action up among the dialog's children by object name, such as "del1" for save.
    return findChild<QAction *>(QLatin1String(objectName));
}

// --- the record and the controls -------------------------------------------------------

QString OfficeForm::editorText(const Bound &b) const
{
    // Reads the text the way each kind holds it; check boxes give formatBool() of their state.
    switch (b.kind) {
    case Kind::Line: return static_cast<QLineEdit *>(b.w)->text();
    case Kind::Combo: return static_cast<QComboBox *>(b.w)->currentText();
    case Kind::Date: return static_cast<DateField *>(b.w)->edit->text();
    case Kind::Memo: return static_cast<QPlainTextEdit *>(b.w)->toPlainText();
    case Kind::Check: return values::formatBool(static_cast<QCheckBox *>(b.w)->isChecked());
    }
    return {};
}

void OfficeForm::setEditorText(const Bound &b, const QString &text)
{
    switch (b.kind) {
    case Kind::Line: {
        auto *e = static_cast<QLineEdit *>(b.w);
        // Writing only on a difference leaves the cursor where it was when nothing changed; a new
        // text is shown from its start.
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
            c->lineEdit()->setCursorPosition(0);
        }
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
    case Kind::Check:
        // Text that parseBool() cannot read unchecks the box.
        static_cast<QCheckBox *>(b.w)->setChecked(values::parseBool(text).value_or(false));
        break;
    }
}

void OfficeForm::changed(const QString &field, const QString &text)
{
    // When the editor is not editing after the edit, it refused it, and refill() puts the record's
    // text back.
    editor_.edited(field, text);
    if (!editor_.editing())
        refill();   // refused: the controls show the record again
}

void OfficeForm::refill()
{
    // refilling_ stays set for the whole loop so combo and memo signals do not reach changed().
    refilling_ = true;
    // With an inactive dataset every control is emptied.
    const bool active = planner_.records().isActive();
    for (const Bound &b : bound_) {
        QString t;
        if (active) {
            t = editor_.text(b.field);
            if (b.kind == Kind::Check)
                t = values::formatBool(values::parseBool(t).value_or(false));
        }
        setEditorText(b, t);
    }
    refilling_ = false;
    // The sale date proposes today while it is empty.
    static_cast<DateField *>(control(office::Datum))->edit->setPlaceholderText(values::formatDate(platform_.clock.today()));
    updateAddButtons();
}

void OfficeForm::updateAddButtons()
{
    // An add button is enabled only while its party's name text is not empty; a button or field
    // not yet built is skipped.
    for (auto [button, field] : {std::pair{addKli_, &office::Klient}, std::pair{addPri_, &office::Zakaznik}}) {
        const Bound *b = find(field->str());
        if (button && b)
            button->setEnabled(!editorText(*b).isEmpty());
    }
}

void OfficeForm::focusField(const QString &field)
{
    const Bound *b = find(field);
    if (!b)
        return;
    // Focus then select all, for line edits and editable combos alike.
    b->focus->setFocus(Qt::OtherFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(b->focus))
        e->selectAll();
    else if (auto *c = qobject_cast<QComboBox *>(b->focus); c && c->lineEdit())
        c->lineEdit()->selectAll();
}

void OfficeForm::openPicker(const QString &field)
{
    const Bound *b = find(field);
    if (!b || b->kind != Kind::Date || !pickDate)
        return;
    // An empty or unparsable date proposes today's date.
    const std::optional<QDateTime> shown = values::parseDateTime(editorText(*b));
    const QDate proposed = shown ? shown->date() : platform_.clock.today();
    const std::optional<QDate> picked = pickDate(b->field, proposed);
    // A cancelled or invalid pick leaves the field as it was.
    if (!picked || !picked->isValid())
        return;
    const QString text = values::formatDate(*picked);
    // setText does not emit textEdited, so changed() is called explicitly.
    static_cast<DateField *>(b->w)->edit->setText(text);
    changed(b->field, text);
}

void OfficeForm::openAddress(bool holder, bool web)
{
    // Holder fields are Mail and Inet, the recipient's Mail_k and Inet_k; web selects the Internet
    // one.
    const FieldId field = web ? (holder ? office::Inet : office::Inet_k) : (holder ? office::Mail : office::Mail_k);
    const Bound *b = find(field.str());
    // Without a bound control the editor's text for the field is used.
    const QString address = b ? editorText(*b) : editor_.text(field.str());
    const QString url = web ? webUrl(address) : mailUrl(address);
    // An address that gives no URL warns only when it is not blank; a blank one does nothing.
    if (url.isEmpty()) {
        if (!address.trimmed().isEmpty())
            platform_.messages.show(kBadAddress.arg(address.trimmed()), MsgKind::Warning);
        return;
    }
    platform_.shell.open(url);
}

// --- handlers -------------------------------------------------------------------------------

bool OfficeForm::eventFilter(QObject *o, QEvent *e)
{
    // Enter or Return in a bound focus widget is consumed when officeEnterStep() accepts that
    // field; all other keys go on as usual.
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const QString field = fieldOf(qobject_cast<QWidget *>(o));
            if (officeEnterStep(field)) {
                enterIn(field);
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void OfficeForm::enterIn(const QString &field)
{
    // nullopt means nothing to do, an empty name means stay and refill, any other name is the next
    // field to focus.
    const std::optional<QString> next = editor_.enter(field);
    if (!next)
        return;
    if (next->isEmpty()) {
        refill();
        return;
    }
    focusField(*next);
}

void OfficeForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centred on the main window, and whole on its screen.
    adjustSize();
    if (QWidget *p = parentWidget()) {
        QRect r(QPoint(), size());
        r.moveCenter(p->window()->geometry().center());
        if (QScreen *sc = p->screen()) {
            const QRect room = sc->availableGeometry();
            r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() + 1 - r.width())));
            r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() + 1 - r.height())));
        }
        move(r.topLeft());
    }
    // Every showing reloads the lists and the record through FormShow().
    FormShow();
}

void OfficeForm::FormShow()
{
    refilling_ = true;
    // The name combos' lists are reloaded from the session's entries for both parties under
    // refilling_, so clear and addItems are not taken as edits; refill() then sets the record's
    // text and focus goes to the sale date.
    for (auto [field, ds, column] : {std::tuple{&office::Klient, Session::Prij, &office::Klient},
                                     std::tuple{&office::Zakaznik, Session::Drz, &office::Zakaznik}}) {
        auto *box = static_cast<QComboBox *>(control(field->str()));
        box->clear();
        box->addItems(planner_.session().listEntries(ds, *column));
    }
    refilling_ = false;
    refill();
    focusField(office::Datum.str());
}

void OfficeForm::done(int r)
{
    // A visible form whose editor refuses to close stays open with its controls refilled;
    // otherwise the dialog closes first and afterClose() follows.
    if (isVisible() && !editor_.closeQuery()) {
        refill();
        return;
    }
    QDialog::done(r);
    editor_.afterClose();
}

} // namespace qor
