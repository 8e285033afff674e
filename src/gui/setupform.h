#pragma once
// TFormSetup: the seller's fixed commission per branch. The fields show the
// first row of Table_setup; SettingsEditor (app/setup.h) decides what happens.

#include "app/setup.h"

#include <QDialog>
#include <array>

class QLineEdit;

namespace qor {

class DbNavigator;

class SetupForm : public QDialog {
    Q_OBJECT
public:
    SetupForm(Session &session, Messages &messages, QWidget *parent = nullptr);

    SettingsEditor &editor() { return editor_; }
    QLineEdit *field(const Field<Columns::Setup> &f) const;
    DbNavigator *navigator() const { return navigator_; }

    static constexpr int kWidth = 303, kHeight = 186;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    SettingsEditor editor_;
    std::array<QLineEdit *, 4> fields_{};   // in the order of SettingsEditor::chain()
    QLineEdit *id_ = nullptr;
    DbNavigator *navigator_ = nullptr;

    void refresh();
};

} // namespace qor
