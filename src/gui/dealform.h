#pragma once
// TForm_edit: the modal form in which one deal of Table1 is entered or
// changed. Its controls are bound to the current deal; what they do is
// decided by DealEditor (deals/dealform.h).

#include "deals/dealform.h"
#include "deals/lookup.h"

#include <QDialog>
#include <map>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QToolButton;

namespace qor {

class HistoryWindow;

class DbNavigator;

class DealEditForm : public QDialog {
    Q_OBJECT
public:
    DealEditForm(Session &session, Messages &messages, Cursor &cursor, QWidget *parent = nullptr);
    ~DealEditForm() override;

    DealEditor &editor() { return editor_; }

    // Hooks of the main window.
    std::function<void(bool)> setRecordCommandsEnabled;
    std::function<void(const QString &)> showStatus;
    std::function<void()> endProgram;   // RESET

    // The control bound to a field (editor, value label or check box).
    QWidget *control(const QString &field) const;
    QWidget *control(const FieldId &field) const { return control(field.str()); }
    // The field a control is bound to; empty for other controls.
    QString fieldOf(const QWidget *w) const;
    QToolButton *addButton(LookupId id) const;
    QPushButton *sumAllButton() const { return btnSectiVse_; }
    QPushButton *commissionButton() const { return btnProvize_; }
    DbNavigator *navigator() const { return navigator_; }
    QPushButton *historyButton() const { return history_; }
    // "Historie" (the button beside the navigator, Ctrl+H): the deal's changes, newest first.
    HistoryWindow *openHistory();
    QLabel *lastChangeLabel() const { return lastChange_; }
    QMenuBar *supportMenuBar() const { return menuBar_; }
    QAction *command(const char *objectName) const;
    // Background of a field's editor when it does not have the focus.
    QColor restingColour(const QString &field) const;

    // Handlers, public so that tests drive them as the controls do.
    void FormShow();
    void enterIn(const QString &field);   // Enter in a field of the chain
    void kontrola(LookupId id);           // a "P." button
    void btnSectiVseClick();              // " Uložit a sečíst &vše "
    void btnProvizeClick();               // " &Sečíst vše + Výpočet provize "
    void refillEditors();

    static const QColor kRequired, kNormal, kFocused, kBackground;

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int dx_ = 0;   // how much wider than its design the form is, for the identification fields
    enum class Kind { Line, Combo, Pick, Date, Memo, Spin, Check, Value };
    struct Bound {
        Field<Columns::Deal> id;
        QString field;     // its name, also the control's object name
        Kind kind;
        QWidget *w;        // the control
        QWidget *focus;    // what takes the focus and gets the colours
        bool required = false;
    };

    Session &session_;
    Messages &messages_;
    DealEditor editor_;
    std::vector<Bound> bound_;
    std::map<QString, size_t> byField_;
    QWidget *body_ = nullptr;
    QMenuBar *menuBar_ = nullptr;
    QPushButton *btnSectiVse_ = nullptr, *btnProvize_ = nullptr, *history_ = nullptr;
    QToolButton *addButtons_[4] = {};
    DbNavigator *navigator_ = nullptr;
    QLabel *lastChange_ = nullptr, *kcLabel_ = nullptr, *zprPercent_ = nullptr, *prodPercent_ = nullptr;
    QList<QAction *> moveActions_;
    bool refilling_ = false;

    void build();
    void buildCommands();
    Bound &add(const Field<Columns::Deal> &field, Kind kind, QWidget *w, QWidget *focus = nullptr);
    QWidget *label(const char *text, int x, int y, int w);
    QWidget *lineField(const Field<Columns::Deal> &field, int x, int y, int w, bool amount = false);
    QWidget *valueField(const Field<Columns::Deal> &field, int x, int y, int w);
    void comboField(const Field<Columns::Deal> &field, int x, int y, int w, int buttonIndex, LookupId id);
    const Bound *find(const QString &field) const;
    const Bound *find(const FieldId &field) const { return find(field.str()); }
    QString editorText(const Bound &b) const;
    void setEditorText(const Bound &b, const QString &text);
    void edited(const QString &field, const QString &text);
    void paint(const Bound &b, const QColor &c);
    void updateLeasingContract();
    void updateAddButtons();
    void updateCommissionArea();
    void modeBoxClicked(bool percentageBox);
    void focusField(const QString &field);
    void fillLists();
    void navigate(int how);
    void FormClose();
};

} // namespace qor
