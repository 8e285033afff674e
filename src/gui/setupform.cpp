/*
 * Builds the fixed-size settings dialog for four commission amounts and keeps its line edits in
 * step with SettingsEditor. Typing goes to editor_.typed. Enter moves along SettingsEditor::chain,
 * or refreshes when there is no next field. The navigator's Post and Cancel save or cancel, then
 * refresh. fields_ holds the edits in chain order, so index k in fields_ and in chain names the
 * same field. refresh writes the editor's texts back quietly, and closing passes through
 * closeQuery.
 */
#include "gui/setupform.h"

#include "gui/dbnavigator.h"
#include "gui/enterkey.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

SetupForm::SetupForm(Session &session, Messages &messages, QWidget *parent)
    : QDialog(parent), editor_(session, messages)
{
    setObjectName(QStringLiteral("FormSetup"));
    setWindowTitle(texts::kSetupCaption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 2, 4, 4);
    auto *banner = new QGroupBox(QStringLiteral(" Nastavení programu "), this);
    banner->setObjectName(QStringLiteral("GroupBox1"));
    root->addWidget(banner);
    auto *g = new QGridLayout(banner);
    g->setContentsMargins(8, 4, 8, 4);
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(1);

    auto *title = new QLabel(QStringLiteral("Pevné částky - provize prodejci"), banner);
    title->setObjectName(QStringLiteral("Label1"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    g->addWidget(title, 0, 0, 1, 5);

    struct Place {
        Field<Columns::Setup> field;
        const char *label;
        int row, col;
    };
    // Škoda above Ojeté on the left, VW above VWU on the right.
    const Place places[4] = {
        {setup::S, "Provoz Škoda", 1, 0}, {setup::O, "Provoz Ojeté", 3, 0},
        {setup::VW, "Provoz VW", 1, 3}, {setup::VWU, "Provoz VWU", 3, 3},
    };
    for (const Place &p : places) {
        auto *label = new QLabel(QString::fromUtf8(p.label), banner);
        g->addWidget(label, p.row, p.col, 1, 2);
        auto *e = new QLineEdit(banner);
        e->setObjectName(QStringLiteral("DBEdit") + p.field.str());
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(255, 255, 0); }"));
        e->setMinimumWidth(90);
        label->setBuddy(e);
        g->addWidget(e, p.row + 1, p.col);
        g->addWidget(new QLabel(QStringLiteral("kč"), banner), p.row + 1, p.col + 1);
        const Field<Columns::Setup> field = p.field;
        // field is copied out so the lambda keeps its own value and not a reference into places,
        // which ends with the constructor.
        connect(e, &QLineEdit::textEdited, this, [this, field](const QString &t) { editor_.typed(field, t); });
        // Each edit is stored at its field's index in chain, whatever the order of places.
        for (size_t k = 0; k < SettingsEditor::chain().size(); ++k)
            if (SettingsEditor::chain()[k] == p.field)
                fields_[k] = e;
    }
    g->setColumnMinimumWidth(2, 12);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(3, 1);

    id_ = new QLineEdit(banner);
    id_->setObjectName(QStringLiteral("DBEditid"));
    id_->setEnabled(false);
    id_->setToolTip(QStringLiteral("Tato hodnota je pouze informativní"));
    id_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    id_->setMaximumWidth(40);
    g->addWidget(id_, 5, 0, Qt::AlignLeft);

    navigator_ = new DbNavigator(editor_.settings(), messages, banner);
    navigator_->setObjectName(QStringLiteral("DBNavigator1"));
    navigator_->setVisibleButtons({DbNavigator::Post, DbNavigator::Cancel});
    navigator_->setHint(DbNavigator::Post, QStringLiteral("Uložit záznam"));
    navigator_->setHint(DbNavigator::Cancel, QStringLiteral("Storno"));
    navigator_->setFixedHeight(24);
    // Either button is followed by a refresh, so the edits show what save or cancel left in the
    // editor.
    navigator_->action = [this](DbNavigator::Button b) {
        if (b == DbNavigator::Post)
            editor_.save();
        else if (b == DbNavigator::Cancel)
            editor_.cancel();
        refresh();
        return true;
    };
    g->addWidget(navigator_, 5, 3, 1, 2, Qt::AlignRight);
    g->setRowStretch(6, 1);

    // Enter: S, O, VW, VWU, then saving.
    for (size_t k = 0; k < fields_.size(); ++k) {
        const Field<Columns::Setup> field = SettingsEditor::chain()[k];
        // When enter names a next field, the focus moves to its edit. When it names none, as after
        // VWU, the form only refreshes.
        EnterKey::on(fields_[k], [this, field] {
            if (const auto next = editor_.enter(field))
                this->field(*next)->setFocus();
            else
                refresh();
        });
    }

    setFixedSize(kWidth, kHeight);
    refresh();
}

QLineEdit *SetupForm::field(const Field<Columns::Setup> &f) const
{
    // A linear lookup by chain index; a field not in chain gives null.
    for (size_t k = 0; k < fields_.size(); ++k)
        if (SettingsEditor::chain()[k] == f)
            return fields_[k];
    return nullptr;
}

void SetupForm::refresh()
{
    for (size_t k = 0; k < fields_.size(); ++k) {
        const QString t = editor_.text(SettingsEditor::chain()[k]);
        // Only texts that differ are set, so the edit being typed in keeps its cursor. The blocker
        // keeps textChanged from firing during the write.
        if (fields_[k]->text() != t) {
            const QSignalBlocker quiet(fields_[k]);
            fields_[k]->setText(t);
        }
    }
    id_->setText(editor_.idText());
}

void SetupForm::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events, which come from the window system, skip FormShow. Only the
    // program's own show runs it, refreshes the edits and focuses the first field.
    if (e->spontaneous())
        return;
    editor_.FormShow();
    refresh();
    fields_[0]->setFocus();
    if (const QScreen *s = screen())
        move(s->availableGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

void SetupForm::done(int r)
{
    // The window's close button and Esc end here: an unsaved amount is asked about.
    if (isVisible() && !editor_.closeQuery()) {
        // A refused close keeps the dialog open, and the refresh shows the editor's state after
        // the question.
        refresh();
        return;
    }
    QDialog::done(r);
}

} // namespace qor
