/*
 * Builds a read-only dialog that lists change history entries from a HistoryModel. A field pick
 * list narrows the rows. With withPeriod, the dialog also gets date fields, a show button and an
 * export button. The buttons fetch and export nothing themselves: they call the reload,
 * exportWorkbook and complain hooks the caller sets. setEntries puts fetched rows into the model,
 * refills the field list and sizes the columns.
 */
#include "gui/historywindow.h"

#include "data/values.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace qor {

namespace {
const QString kAllFields = QStringLiteral("Všechna pole");
}

HistoryWindow::HistoryWindow(const QString &caption, bool withPeriod, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      model_(withPeriod)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(caption);
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    if (withPeriod) {
        from_ = new QLineEdit(this);
        from_->setObjectName(QStringLiteral("editOd"));
        to_ = new QLineEdit(this);
        to_->setObjectName(QStringLiteral("editDo"));
        for (QLineEdit *e : {from_, to_})
            e->setFixedWidth(90);
        show_ = new QPushButton(QStringLiteral("&Zobrazit"), this);
        show_->setObjectName(QStringLiteral("btnZobrazit"));
        top->addWidget(new QLabel(QStringLiteral("Změny od:"), this));
        top->addWidget(from_);
        top->addWidget(new QLabel(QStringLiteral("do:"), this));
        top->addWidget(to_);
        top->addWidget(show_);
        top->addSpacing(16);
        // Both dates must parse; otherwise the message goes through complain, when set, and the
        // list stays as it was. Only the date part of each parsed value reaches reload.
        connect(show_, &QPushButton::clicked, this, [this] {
            const auto from = values::parseDateTime(from_->text());
            const auto to = values::parseDateTime(to_->text());
            if (!from || !to) {
                if (complain)
                    complain(QStringLiteral("Zadejte období jako dvě data ve tvaru den.měsíc.rok."));
                return;
            }
            if (reload)
                reload(from->date(), to->date());
        });
    }
    top->addWidget(new QLabel(QStringLiteral("Pole:"), this));
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("cbPole"));
    filter_->setMinimumWidth(220);
    top->addWidget(filter_);
    top->addStretch(1);
    if (withPeriod) {
        export_ = new QPushButton(QStringLiteral("&Export do excelu"), this);
        export_->setObjectName(QStringLiteral("btnExport"));
        top->addWidget(export_);
        connect(export_, &QPushButton::clicked, this, [this] {
            if (exportWorkbook)
                exportWorkbook();
        });
    }
    lay->addLayout(top);
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("gridHistorie"));
    view_->setModel(&model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->horizontalHeader()->setResizeContentsPrecision(50);
    lay->addWidget(view_, 1);
    // activated comes only from the user, so refilling the list in fillFilter does not reach here.
    // Index 0, the all-fields entry, clears the field filter.
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        model_.setFieldFilter(index <= 0 ? QString() : filter_->itemText(index));
    });
    resize(withPeriod ? 1000 : 820, 480);
}

void HistoryWindow::setEntries(std::vector<report::HistoryEntry> entries)
{
    model_.setEntries(std::move(entries));
    fillFilter();
    // Widths from the header and the first rows: a long list opens as fast as a short one.
    const int columns = model_.columnCount();
    // The last column is skipped, as it stretches over the rest of the width.
    for (int c = 0; c + 1 < columns; ++c)
        view_->resizeColumnToContents(c);
}

void HistoryWindow::fillFilter()
{
    const QString current = model_.fieldFilter();
    filter_->clear();
    filter_->addItem(kAllFields);
    filter_->addItems(model_.fieldChoices());
    // The earlier choice is kept by its text. If the new entries lack the field chosen before,
    // findText gives -1. The list then shows the all-fields entry and the model's filter is
    // cleared, so the two agree.
    const int at = current.isEmpty() ? 0 : filter_->findText(current);
    filter_->setCurrentIndex(std::max(at, 0));
    if (at < 0)
        model_.setFieldFilter({});
}

} // namespace qor
