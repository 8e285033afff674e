/*
 * Builds a modal about dialog in one vertical layout: an enlarged bold program name, a purpose
 * line, the program text taken from the given connection, a licences browser that takes any extra
 * height, and one close button.
 */
#include "gui/aboutdialog.h"
#include "app/about.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace qor {

AboutDialog::AboutDialog(const Connection &connection, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(about::kCaption);
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *name = new QLabel(QStringLiteral("Qorvena"), this);
    QFont f = name->font();
    // The name gets 1.8 times the label's default point size, e.g. 9 pt becomes 16.2 pt.
    f.setPointSizeF(f.pointSizeF() * 1.8);
    f.setBold(true);
    name->setFont(f);
    layout->addWidget(name);
    auto *purpose = new QLabel(QStringLiteral("Ekonomika prodeje vozů"), this);
    layout->addWidget(purpose);

    auto *program = new QLabel(about::programText(connection), this);
    program->setObjectName(QStringLiteral("programText"));
    // Selectable with the mouse, so the program and database text can be copied out.
    program->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(program);

    auto *licences = new QTextBrowser(this);
    licences->setObjectName(QStringLiteral("licences"));
    licences->setHtml(about::licencesHtml());
    licences->setMinimumSize(420, 170);
    // Stretch factor 1: only the browser grows when the dialog is made taller.
    layout->addWidget(licences, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Zavřít"));
    // The Close button has the reject role, so pressing it ends the dialog with QDialog::Rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace qor
