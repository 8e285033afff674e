/*
 * Builds a fixed-width bar of collapsible command groups. SideBar keeps a stretch as the last item
 * of its layout and inserts each new SideGroup just above it, so groups stack from the top in the
 * order added. Each SideGroup is a bold header button over a body widget whose own layout takes
 * the command buttons, separators and wrapped text. Clicking the header calls setOpen, which shows
 * or hides the body and emits opened or closed.
 */
#include "sidebar.h"

#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

SideGroup::SideGroup(const QString &objectName, const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 4);
    lay->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setText(title);
    header_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; text-align: left; padding: 4px; "
                                          "background: #3a6ea5; color: white; border: none; }"));
    lay->addWidget(header_);
    body_ = new QWidget(this);
    body_->setStyleSheet(QStringLiteral("background: #eef3fa;"));
    items_ = new QVBoxLayout(body_);
    items_->setContentsMargins(6, 4, 4, 4);
    items_->setSpacing(1);
    lay->addWidget(body_);
    // The toggle reads the stored flag, which starts true, so the first click closes the group.
    connect(header_, &QToolButton::clicked, this, [this] { setOpen(!open_); });
}

QToolButton *SideGroup::addItem(const QString &objectName, const QString &text, const QString &hint)
{
    auto *b = new QToolButton(body_);
    b->setObjectName(objectName);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; color: #12346b; } "
                                    "QToolButton:disabled { color: #9aa4b5; }"));
    items_->addWidget(b);
    return b;
}

void SideGroup::addSeparator()
{
    auto *line = new QFrame(body_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    items_->addWidget(line);
}

void SideGroup::addText(const QString &text)
{
    auto *l = new QLabel(text, body_);
    l->setWordWrap(true);
    items_->addWidget(l);
}

void SideGroup::setOpen(bool open)
{
    // A call that changes nothing returns here, so repeated calls emit no signal.
    if (open == open_)
        return;
    open_ = open;
    body_->setVisible(open);
    emit open ? opened() : closed();
}

SideBar::SideBar(const QString &objectName, QWidget *parent) : QWidget(parent)
{
    setObjectName(objectName);
    setFixedWidth(160);
    groups_ = new QVBoxLayout(this);
    groups_->setContentsMargins(2, 2, 2, 2);
    groups_->setSpacing(2);
    // The trailing stretch keeps the groups packed at the top, and addGroup relies on it staying
    // the last layout item.
    groups_->addStretch(1);
}

SideGroup *SideBar::addGroup(const QString &objectName, const QString &title)
{
    auto *g = new SideGroup(objectName, title, this);
    // count() - 1 is the stretch's index, so the new group goes after the earlier ones and above
    // the stretch; with two groups the count is 3 and the new group lands at index 2.
    groups_->insertWidget(groups_->count() - 1, g);
    return g;
}

} // namespace qor
