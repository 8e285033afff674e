/*
 * Shows the year choices in a list and reports the selected row. OK, the default button on Enter
 * and a double-click all accept, and Storno rejects.
 */
#include "yeardialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qor {

YearDialog::YearDialog(const QStringList &choices, int active, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TTablesForm"));
    setWindowTitle(QStringLiteral("Vybrat rok"));
    auto *lay = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Vyberte rok a klikněte na OK"), this);
    auto *gl = new QVBoxLayout(group);
    list_ = new QListWidget(group);
    list_->addItems(choices);
    // An active index outside the list falls back to row 0; for example, active -1 with three
    // choices selects the first.
    list_->setCurrentRow(active >= 0 && active < choices.size() ? active : 0);
    list_->setMinimumHeight(300);
    list_->setMinimumWidth(360);
    gl->addWidget(list_);
    lay->addWidget(group);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Storno"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click makes its row current before accepting, so chosen() returns that row.
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    list_->setFocus();
}

void YearDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only now is the list its final height.
    list_->scrollToItem(list_->currentItem(), QAbstractItemView::PositionAtCenter);
}

// The result is -1 only when the list is empty.
int YearDialog::chosen() const { return list_->currentRow(); }

} // namespace qor
