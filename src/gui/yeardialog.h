#pragma once
#include <QDialog>

class QListWidget;

namespace qor {

// "Vybrat rok": the trial data or one year. The active year is chosen and in
// sight when the dialog opens, so that OK or Enter keeps it; without one, the trial data.
class YearDialog : public QDialog {
    Q_OBJECT
public:
    YearDialog(const QStringList &choices, int active, QWidget *parent = nullptr);
    int chosen() const;   // index into the choices
    QListWidget *list() const { return list_; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QListWidget *list_;
};

} // namespace qor
