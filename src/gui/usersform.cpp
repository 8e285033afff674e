/*
 * Implements the user administration dialog as a view over UserAdmin. Typing, check-box clicks,
 * button presses and the grid's Enter and Ctrl+Delete are passed to the admin object, and the
 * controls are then brought back in line with it. refresh copies the current row's texts and
 * rights into the fields and boxes under signal blockers, so writing them does not feed back into
 * UserAdmin. changed recomputes which buttons and branch boxes are enabled. Closing goes through
 * UserAdmin::FormClose, which can keep the dialog open.
 */
#include "gui/usersform.h"

#include "gui/editgrid.h"

#include <QAbstractItemDelegate>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

namespace {
const QString kYellow = QStringLiteral("QLineEdit { background-color: rgb(255, 255, 0); }");
// The password shows "°" for every typed character.
const QString kYellowPassword =
    QStringLiteral("QLineEdit { background-color: rgb(255, 255, 0); lineedit-password-character: 176; }");
} // namespace

// The base handler runs first, and it emits clicked for a release over the box, so the clicked
// slot connected in build has already stored the new state when mouseUp is emitted.
void MouseUpCheckBox::mouseReleaseEvent(QMouseEvent *e)
{
    QCheckBox::mouseReleaseEvent(e);
    emit mouseUp();
}

UsersForm::UsersForm(Session &session, Messages &messages, QWidget *parent)
    : QDialog(parent), messages_(messages), admin_(session, messages)
{
    setObjectName(QStringLiteral("Form_Users"));
    setWindowTitle(texts::kUsersCaption);
    // build creates grid_, so the dataChanged connection below must come after it.
    build();
    ClientDataset &users = admin_.users();
    // A reload and a move to another row both redraw every control from UserAdmin.
    connect(&users, &ClientDataset::dataReset, this, [this] { refresh(); });
    connect(&users, &ClientDataset::currentChanged, this, [this] { refresh(); });
    // A cell typed in the grid reaches the fields beside it.
    connect(grid_->model(), &QAbstractItemModel::dataChanged, this, [this] { refresh(); });
}

UsersForm::~UsersForm() = default;

void UsersForm::build()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(6);

    // Button bar.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(2);
    // Each button is bound to one UserAdmin action through a member pointer. The order of specs
    // matches buttons_ and the flags read in changed().
    struct Spec {
        const char *name, *text, *hint;
        bool (UserAdmin::*action)();
    };
    const Spec specs[7] = {
        {"btnPrvni", "První", "Posune se nazačátek seznamu ", &UserAdmin::first},
        {"btnPredchozi", "Předchozí", "Posune se na předchozí záznam", &UserAdmin::prior},
        {"btnDalsi", "Další", "Posune se na další záznam", &UserAdmin::next},
        {"btnPosledni", "Poslední", "Posune se nakonec záznamu", &UserAdmin::last},
        {"btnPridat", "Přidat", "Vloží nový záznam", &UserAdmin::add},
        {"btnUlozit", "Uložit", "Uloží změny", &UserAdmin::save},
        {"btnSmazat", "Smazat", "Odstraní označenou položku", &UserAdmin::remove},
    };
    for (size_t k = 0; k < 7; ++k) {
        auto *b = new QPushButton(QString::fromUtf8(specs[k].text), this);
        b->setObjectName(QLatin1String(specs[k].name));
        b->setToolTip(QString::fromUtf8(specs[k].hint));
        b->setAutoDefault(false);
        // Without focus, pressing a button leaves the keyboard focus in the field or grid being
        // edited.
        b->setFocusPolicy(Qt::NoFocus);
        const auto action = specs[k].action;
        connect(b, &QPushButton::clicked, this, [this, action] {
            // An open cell editor is committed first; if that fails, the action does not run at
            // all.
            if (!grid_->commitEditor())
                return;
            (admin_.*action)();
            refresh();
            // Comparing the member pointer singles out Přidat. The grid is told that a row
            // appeared, and the name field takes focus so typing starts there.
            if (action == &UserAdmin::add) {
                grid_->rowStateChanged();
                editName_->setFocus();
            }
        });
        bar->addWidget(b);
        buttons_[k] = b;
    }
    bar->addStretch(1);
    root->addLayout(bar);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(6);
    root->addLayout(middle);

    // "Nastavení uživatele" with its three sections.
    auto *settings = new QGroupBox(QStringLiteral("Nastavení uživatele"), this);
    settings->setObjectName(QStringLiteral("GroupBox1"));
    auto *sv = new QVBoxLayout(settings);
    sv->setSpacing(4);

    auto *login = new QGroupBox(QStringLiteral("Přihlášení uživatele"), settings);
    auto *lf = new QFormLayout(login);
    lf->setLabelAlignment(Qt::AlignLeft);
    auto lineEdit = [&](const char *name, const QString &style) {
        auto *e = new QLineEdit(login);
        e->setObjectName(QLatin1String(name));
        e->setStyleSheet(style);
        e->setMinimumWidth(150);
        return e;
    };
    editName_ = lineEdit("DBEditJmeno", kYellow);
    // The name and login fields are capped at their column sizes from the pass table definition;
    // the password field has no cap.
    editName_->setMaxLength(pass::JMENOAPRIJ.def->size);
    editLogin_ = lineEdit("DBEditLogin", kYellow);
    editLogin_->setMaxLength(pass::LOGIN.def->size);
    editPass_ = lineEdit("DBEditHeslo", kYellowPassword);
    editPass_->setEchoMode(QLineEdit::Password);
    lf->addRow(QStringLiteral("Jménoa příjmení"), editName_);
    lf->addRow(QStringLiteral("Přihlašovací jméno"), editLogin_);
    lf->addRow(QStringLiteral("Heslo"), editPass_);
    // textEdited is emitted only for user typing, not for setText, so refresh writing the fields
    // does not come back here.
    connect(editName_, &QLineEdit::textEdited, this, [this](const QString &t) {
        admin_.setText(pass::JMENOAPRIJ, t);
        changed();
    });
    connect(editLogin_, &QLineEdit::textEdited, this, [this](const QString &t) {
        admin_.setText(pass::LOGIN, t);
        changed();
    });
    connect(editPass_, &QLineEdit::textEdited, this, [this](const QString &t) {
        // The password goes through setTypedPassword rather than a column setter, and refresh
        // shows back only this typed text.
        admin_.setTypedPassword(t);
        changed();
    });
    sv->addWidget(login);

    auto *rights = new QGroupBox(QStringLiteral("Nastavení oprávnění"), settings);
    auto *rv = new QVBoxLayout(rights);
    rv->setSpacing(2);
    auto rightBox = [&](const char *name, const char *text, const char *hint, const Field<Columns::Pass> &column) {
        auto *b = new QCheckBox(QString::fromUtf8(text), rights);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        connect(b, &QCheckBox::clicked, this, [this, b, column](bool on) {
            // If UserAdmin refuses the change, the box is set back to the stored state with its
            // signals blocked, so the reset emits nothing.
            if (!admin_.setChecked(column, on)) {
                const QSignalBlocker quiet(b);
                b->setChecked(admin_.checked(column));
            }
            changed();   // the sales manager's box opens or closes the branches at once
        });
        rv->addWidget(b);
        return b;
    };
    boxAdm_ = rightBox("dbboxadm", "Administrátor", "Hlavní administrátor nebo hlavní ekonom", pass::ADM);
    boxAdm1_ = rightBox("dbboxadm1", "Vedoucí prodeje", "Administrátor, který nemá přístup k uživatelům (vedoucí prodeje)",
                        pass::ADM1);
    boxUsr_ = rightBox("dbboxusr", "Obchodník", "Obchodník", pass::USR);
    sv->addWidget(rights);

    auto *branches = new QGroupBox(QStringLiteral("Dostupné provozovny"), settings);
    auto *bv = new QVBoxLayout(branches);
    bv->setSpacing(2);
    const char *branchNames[4] = {"dbboxs", "dbboxvw", "dbboxvwu", "dbboxo"};
    const char *branchTexts[4] = {"Provoz - ŠKODA", "Provoz - VW", "Provoz - VWU", "Provoz - Ojeté vozy"};
    for (int k = 0; k < 4; ++k) {
        auto *b = new MouseUpCheckBox(QString::fromUtf8(branchTexts[k]), branches);
        b->setObjectName(QLatin1String(branchNames[k]));
        // branchColumns() supplies each box's column by index, so its order must match branchNames
        // and branchTexts.
        const Field<Columns::Pass> column = branchColumns()[size_t(k)].box;
        // The box is bound to its branch column; the condition text follows only the mouse.
        connect(b, &QCheckBox::clicked, this, [this, b, column](bool on) {
            if (!admin_.setChecked(column, on)) {
                const QSignalBlocker quiet(b);
                b->setChecked(admin_.checked(column));
            }
            changed();
        });
        // The index k is captured rather than the column, because branchMouseUp works by branch
        // position and runs after the clicked handler above.
        connect(b, &MouseUpCheckBox::mouseUp, this, [this, k] {
            admin_.branchMouseUp(k);
            changed();
        });
        bv->addWidget(b);
        branchBoxes_[size_t(k)] = b;
    }
    sv->addWidget(branches);
    sv->addStretch(1);
    middle->addWidget(settings, 0);

    // The grid of all users.
    ClientDataset &users = admin_.users();
    grid_ = new EditGrid(users, messages_,
                         {{users.field(pass::JMENOAPRIJ), QStringLiteral("Jménoa příjmení"), 141},
                          {users.field(pass::LOGIN), QStringLiteral("Login"), 96}},
                         this);
    grid_->setObjectName(QStringLiteral("gridusr"));
    grid_->installEventFilter(this);
    // Enter in a cell editor saves the cell and goes on to the next cell.
    connect(grid_->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                // Only an edit ended with a submit hint moves on. The zero-delay timer lets the
                // delegate finish closing the editor before the current index changes.
                if (hint == QAbstractItemDelegate::SubmitModelCache)
                    QTimer::singleShot(0, this, [this] { nextCell(); });
            });
    // With a frame width of 1 this is 2 + 141 + 96 + 24 = 263 pixels. The 141 and 96 must stay
    // equal to the column widths passed to EditGrid above.
    int gridWidth = 2 * grid_->frameWidth() + 141 + 96 + 24;   // the columns, the row marks and a scroll bar
    grid_->setMinimumWidth(gridWidth);
    middle->addWidget(grid_, 1);

    // The rules, as a guide: the form enforces none of them.
    auto *about = new QGroupBox(QStringLiteral("Popis: "), this);
    about->setObjectName(QStringLiteral("GroupBox3"));
    auto *av = new QVBoxLayout(about);
    auto *rules = new QLabel(texts::kUserRules, about);
    rules->setObjectName(QStringLiteral("lblPravidla"));
    rules->setTextFormat(Qt::PlainText);
    // Without wrapping, the rules keep their own line breaks and the box widens to the longest
    // line.
    rules->setWordWrap(false);
    av->addWidget(rules);
    root->addWidget(about);
}

void UsersForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when restoring a minimised
    // window. Only a show done by the program reopens the form's state.
    if (e->spontaneous())
        return;
    // Clearing closed_ makes the next done() ask FormClose again.
    closed_ = false;
    admin_.FormShow();
    refresh();
    grid_->setFocus();
    // Fixed size, centred on the screen.
    setFixedSize(sizeHint());
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void UsersForm::done(int r)
{
    // On the first done(), any open cell is committed and FormClose decides. A refusal keeps the
    // dialog open, with the controls redrawn from what FormClose left. Once closing is allowed,
    // closed_ keeps a repeated done() in the same close from asking again.
    if (!closed_) {
        grid_->commitEditor();
        const bool mayClose = admin_.FormClose();
        refresh();
        if (!mayClose)
            return;
        closed_ = true;
    }
    QDialog::done(r);
}

bool UsersForm::eventFilter(QObject *o, QEvent *e)
{
    // Enter moves to the next cell, and Ctrl+Delete removes the current user. Both are consumed,
    // so the grid itself never receives them.
    if (o == grid_ && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            nextCell();
            return true;
        }
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            admin_.remove();
            refresh();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void UsersForm::nextCell()
{
    const QModelIndex at = grid_->currentIndex();
    QAbstractItemModel *m = grid_->model();
    if (!at.isValid())
        return;
    // The move goes right within the row, or wraps to column 0 of the next row; with two columns,
    // (3, 1) goes to (4, 0). Past the last row the index is invalid and the current cell stays.
    QModelIndex to = at.column() + 1 < m->columnCount() ? m->index(at.row(), at.column() + 1)
                                                        : m->index(at.row() + 1, 0);
    if (to.isValid())
        grid_->setCurrentIndex(to);
}

void UsersForm::refresh()
{
    // The guard stops re-entry while the controls are being rewritten, in case one of the writes
    // leads back here through the model or dataset signals.
    if (refreshing_)
        return;
    refreshing_ = true;
    auto setText = [](QLineEdit *e, const QString &t) {
        // Only changed text is written, so a field the user is typing in keeps its cursor position
        // when its own edit triggers a refresh.
        if (e->text() != t) {
            const QSignalBlocker quiet(e);
            e->setText(t);
        }
    };
    setText(editName_, admin_.text(pass::JMENOAPRIJ));
    setText(editLogin_, admin_.text(pass::LOGIN));
    setText(editPass_, admin_.typedPassword());   // never a stored password
    // The seven boxes are paired with their columns so one loop sets them. The branch boxes follow
    // branchBoxes_ in the order S, VW, VWU, O.
    const std::pair<QCheckBox *, Field<Columns::Pass>> boxes[] = {
        {boxAdm_, pass::ADM}, {boxAdm1_, pass::ADM1}, {boxUsr_, pass::USR},
        {branchBoxes_[0], pass::S}, {branchBoxes_[1], pass::VW}, {branchBoxes_[2], pass::VWU}, {branchBoxes_[3], pass::O}};
    for (const auto &[box, column] : boxes) {
        const QSignalBlocker quiet(box);
        box->setChecked(admin_.checked(column));
    }
    // The flag is cleared before changed(), which has no guard of its own.
    refreshing_ = false;
    changed();
}

void UsersForm::changed()
{
    const UserAdmin::Commands c = admin_.commands();
    // The flags follow the order of specs and buttons_: first, prior, next, last, add, save,
    // remove.
    const bool on[7] = {c.first, c.prior, c.next, c.last, c.add, c.save, c.remove};
    for (size_t k = 0; k < 7; ++k)
        buttons_[k]->setEnabled(on[k]);
    const bool branches = admin_.branchBoxesEnabled();
    for (MouseUpCheckBox *b : branchBoxes_)
        b->setEnabled(branches);
    ClientDataset &users = admin_.users();
    // A new row begun by typing into an empty list shows in the grid too.
    if (users.state() == DatasetState::Insert && grid_->model()->rowCount() == users.recordCount())
        grid_->rowStateChanged();
    // The viewport is repainted after every change, so the row marks and cells follow the current
    // state.
    grid_->viewport()->update();
}

} // namespace qor
