/*
 * Builds a row of ten tool buttons, one for each Button value, and routes every click through
 * click(). First the optional beforeClick hook may stop the click, then the optional action hook
 * may handle it. Only after that, and only while the dataset is active, does the matching dataset
 * method run inside attempt(), which reports failures through Messages. Delete asks for
 * confirmation and does nothing on an empty dataset.
 */
#include "gui/dbnavigator.h"
#include "data/attempt.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace qor {

const QString DbNavigator::kDeleteQuestion = QStringLiteral("Odstranit záznam?");

DbNavigator::DbNavigator(ClientDataset &ds, Messages &messages, QWidget *parent)
    : QWidget(parent), ds_(ds), messages_(messages)
{
    struct Spec {
        const char *name, *glyph, *hint;
    };
    // Indexed by Button value, so the order of entries must match the enum.
    const Spec specs[ButtonCount] = {
        {"First", "|◄", "První záznam"},     {"Prior", "◄", "Předchozí záznam"}, {"Next", "►", "Další záznam"},
        {"Last", "►|", "Poslední záznam"},   {"Insert", "+", "Vložit záznam"},    {"Delete", "−", "Odstranit záznam"},
        {"Edit", "▲", "Upravit záznam"},     {"Post", "✔", "Uložit záznam"},     {"Cancel", "✖", "Storno"},
        {"Refresh", "↻", "Obnovit data"},
    };
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    for (int b = 0; b < ButtonCount; ++b) {
        auto *t = new QToolButton(this);
        t->setObjectName(QLatin1String(specs[b].name));
        t->setText(QString::fromUtf8(specs[b].glyph));
        t->setToolTip(QString::fromUtf8(specs[b].hint));
        // Clicking a button does not take keyboard focus away from the widget being edited.
        t->setFocusPolicy(Qt::NoFocus);
        t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        t->setMinimumWidth(24);
        t->setMaximumWidth(40);
        connect(t, &QToolButton::clicked, this, [this, b] { click(Button(b)); });
        lay->addWidget(t);
        buttons_[b] = t;
    }
    lay->addStretch(0);
}

void DbNavigator::setVisibleButtons(std::initializer_list<Button> shown)
{
    // A button is shown only if it is listed; e.g. {Post} hides the other nine.
    for (int b = 0; b < ButtonCount; ++b)
        buttons_[b]->setVisible(std::find(shown.begin(), shown.end(), Button(b)) != shown.end());
}

void DbNavigator::setHint(Button b, const QString &hint) { buttons_[b]->setToolTip(hint); }

void DbNavigator::click(Button b)
{
    if (beforeClick && !beforeClick(b))
        return;
    // An action that returns true has handled the button itself, and the dataset is left alone.
    if (action && action(b))
        return;
    if (!ds_.isActive())
        return;
    attempt(messages_, [&] {
        switch (b) {
        case First: ds_.first(); break;
        case Prior: ds_.prior(); break;
        case Next: ds_.next(); break;
        case Last: ds_.last(); break;
        case Insert: ds_.insert(); break;
        case Delete:
            // An empty dataset, or any answer other than Ok, returns from the lambda before
            // anything is deleted.
            if (ds_.isEmpty() || messages_.ask(kDeleteQuestion, Buttons::OkCancel) != Answer::Ok)
                return;
            ds_.deleteRecord();
            break;
        case Edit: ds_.edit(); break;
        case Post: ds_.post(); break;
        case Cancel: ds_.cancel(); break;
        case Refresh: ds_.refresh(); break;
        // Not a real button; it is listed so the switch names every enumerator.
        case ButtonCount: break;
        }
    });
}

} // namespace qor
