#pragma once
// A record navigator bar: buttons that move through a client dataset and
// insert, delete, edit, save, cancel and re-read its records.

#include "data/dataset.h"
#include "platform/messages.h"

#include <QWidget>
#include <functional>

class QToolButton;

namespace qor {

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    DbNavigator(ClientDataset &ds, Messages &messages, QWidget *parent = nullptr);

    QToolButton *button(Button b) const { return buttons_[b]; }
    void setVisibleButtons(std::initializer_list<Button> shown);
    void setHint(Button b, const QString &hint);
    // Runs first for every button; false stops the button (an edit grid hands over its editor's text).
    std::function<bool(Button)> beforeClick;
    // Replaces the dataset action of a button (the deal form routes through its editor).
    std::function<bool(Button)> action;
    // Runs a button as a click does; errors are shown through Messages.
    void click(Button b);

    static const QString kDeleteQuestion;

private:
    ClientDataset &ds_;
    Messages &messages_;
    QToolButton *buttons_[ButtonCount] = {};
};

} // namespace qor
