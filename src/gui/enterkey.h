/*
 * EnterKey::on installs an event filter on the target, parented to it, that swallows Return and
 * keypad Enter presses and runs the action instead; other events pass through unchanged.
 */
#pragma once
// Enter (either key) on a widget runs an action instead of its own handling.

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <functional>

namespace qor {

class EnterKey : public QObject {
public:
    static EnterKey *on(QObject *target, std::function<void()> action)
    {
        auto *f = new EnterKey(target);
        f->action_ = std::move(action);
        target->installEventFilter(f);
        return f;
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            // With an empty action Enter falls through to the widget's own handling.
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && action_) {
                action_();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    using QObject::QObject;
    std::function<void()> action_;
};

} // namespace qor
