#pragma once
#include <QDialog>

class QListWidget;

namespace qor {

// "Vybrat rok": the trial data or one year; the trial choice is preselected.
class YearDialog : public QDialog {
    Q_OBJECT
public:
    YearDialog(const QStringList &choices, QWidget *parent = nullptr);
    int chosen() const;   // index into the choices

private:
    QListWidget *list_;
};

} // namespace qor
