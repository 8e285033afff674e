#pragma once
// TFormhledej: a small dialog that stays on top of its window and is not modal.
// The first press of "Hledej" runs the first search, every later press the
// search again, with the text as it then stands.

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace qor {

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // search(text, again): again is false for the first press after opening or reset.
    SearchDialog(std::function<void(const QString &text, bool again)> search, QWidget *parent);
    // Empty text, next press a first search.
    void reset();
    QLineEdit *field() const { return field_; }
    QPushButton *button() const { return button_; }

private:
    std::function<void(const QString &, bool)> search_;
    QLineEdit *field_;
    QPushButton *button_;
    bool searched_ = false;
};

} // namespace qor
