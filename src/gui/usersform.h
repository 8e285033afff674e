#pragma once
// TForm_Users: the user administration. The controls show the current user of
// Table_pass; what they may do is decided by UserAdmin (app/users.h).

#include "app/users.h"

#include <QCheckBox>
#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qor {

class EditGrid;

// A check box that reports the mouse button released over it, after its own handling.
class MouseUpCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
signals:
    void mouseUp();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class UsersForm : public QDialog {
    Q_OBJECT
public:
    UsersForm(Session &session, Messages &messages, QWidget *parent = nullptr);
    ~UsersForm() override;

    UserAdmin &admin() { return admin_; }
    EditGrid *grid() const { return grid_; }

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    Messages &messages_;
    UserAdmin admin_;
    EditGrid *grid_ = nullptr;
    std::array<QPushButton *, 7> buttons_{};   // první .. smazat
    QLineEdit *editName_ = nullptr, *editLogin_ = nullptr, *editPass_ = nullptr;
    QCheckBox *boxAdm_ = nullptr, *boxAdm1_ = nullptr, *boxUsr_ = nullptr;
    std::array<MouseUpCheckBox *, 4> branchBoxes_{};
    bool refreshing_ = false;
    bool closed_ = false;

    void build();
    // Every control from the current row (the edit buffer while editing).
    void refresh();
    // The button bar, the branch boxes' enabling and the grid after a change of the row.
    void changed();
    void nextCell();
};

} // namespace qor
