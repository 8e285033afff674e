#pragma once
#include <QDate>
#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace qor {

// TQueryCustDlg "Vybrat datum": the range of dates for the filters. Created once;
// its two fields keep the last range for the whole run.
class DateRangeDialog : public QDialog {
    Q_OBJECT
public:
    DateRangeDialog(const QDate &today, QWidget *parent = nullptr);
    enum class Confirm { Ok, Jiste, JisteDots };
    // Shows it modally with the one confirm button that fits; the caller uses the
    // fields however it was closed.
    void ask(Confirm which);
    QString from() const;
    QString to() const;
    QLineEdit *fromEdit() const { return from_; }
    QLineEdit *toEdit() const { return to_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QDate today_;
    QLineEdit *from_, *to_;
    QToolButton *fromPicker_, *toPicker_;
    QPushButton *ok_, *jiste_, *jisteDots_;
};

} // namespace qor
