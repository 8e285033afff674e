/*
 * Builds the non-modal search dialog. Each button press calls search_ with the field's text and
 * with whether a search has already run since opening or reset. The dialog deletes itself when
 * closed and opens centred on the primary screen.
 */
#include "searchdialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qor {

SearchDialog::SearchDialog(std::function<void(const QString &, bool)> search, QWidget *parent)
    : QDialog(parent), search_(std::move(search))
{
    setObjectName(QStringLiteral("TFormhledej"));
    setWindowTitle(QStringLiteral("Hledání"));
    setModal(false);
    // Closing the dialog deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Zadejte text, který chcete hledat : "), this));
    auto *h = new QHBoxLayout;
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("Edit1"));
    field_->setMinimumWidth(220);
    button_ = new QPushButton(QStringLiteral("     &Hledej"), this);
    button_->setObjectName(QStringLiteral("Button1"));
    button_->setToolTip(QStringLiteral("Napište text, který chcete hledat a klikněte na toto tlačítko"));
    // Enter in the field presses the button; Esc closes the dialog (QDialog).
    button_->setDefault(true);
    h->addWidget(field_, 1);
    h->addWidget(button_);
    v->addLayout(h);
    connect(button_, &QPushButton::clicked, this, [this] {
        // again is read before searched_ is set, so the first press passes false and every later
        // press passes true.
        const bool again = searched_;
        searched_ = true;
        search_(field_->text(), again);
    });
    adjustSize();
    // Centred on the primary screen's available area, after adjustSize has given the dialog its
    // size.
    if (QScreen *sc = QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - rect().center());
    field_->setFocus();
}

void SearchDialog::reset()
{
    field_->clear();
    searched_ = false;
    field_->setFocus();
}

} // namespace qor
