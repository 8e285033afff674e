#pragma once
// TForm_ed: the modal form in which one office planner record of Table1_z is
// entered or changed. Its controls are bound to the current record; what they
// do is decided by OfficeEditor (planner/planner.h).

#include "deals/lookup.h"
#include "planner/planner.h"
#include "windowplatform.h"

#include <QDialog>
#include <QLabel>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QToolButton;

namespace qor {

class HistoryWindow;

class DbNavigator;

// A label that opens something when clicked, with the hand cursor.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString &text, QWidget *parent);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
};

class OfficeForm : public QDialog {
    Q_OBJECT
public:
    OfficeForm(Planner &planner, Platform platform, QWidget *parent = nullptr);
    ~OfficeForm() override;

    OfficeEditor &editor() { return editor_; }
    // The control bound to a field (its object name is the field's name).
    QWidget *control(const QString &field) const;
    QWidget *control(const FieldId &field) const { return control(field.str()); }
    // The field a control (or its editor) is bound to; empty for other controls.
    QString fieldOf(const QWidget *w) const;
    QToolButton *addButton(bool holder) const { return holder ? addPri_ : addKli_; }
    LinkLabel *mailLabel(bool holder) const { return holder ? mail_ : mailK_; }
    LinkLabel *webLabel(bool holder) const { return holder ? inet_ : inetK_; }
    DbNavigator *navigator() const { return navigator_; }
    QPushButton *historyButton() const { return history_; }
    // "Historie" (the button beside the navigator, Ctrl+H): the record's changes, newest first.
    HistoryWindow *openHistory();
    QAction *command(const char *objectName) const;

    // The calendar of a date field: given the date it proposes, the date picked (none: nothing).
    // Default: a calendar window; tests answer it.
    std::function<std::optional<QDate>(const QString &field, const QDate &proposed)> pickDate;
    // Opens the date picker of a field as its button does.
    void openPicker(const QString &field);

    // Handlers, public so that tests drive them as the controls do.
    void FormShow();
    void enterIn(const QString &field);
    void refill();
    void openAddress(bool holder, bool web);

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    enum class Kind { Line, Combo, Date, Memo, Check };
    struct Bound {
        QString field;
        Kind kind;
        QWidget *w;       // the control
        QWidget *focus;   // what takes the focus
    };

    Planner &planner_;
    Platform platform_;
    OfficeEditor editor_;
    std::vector<Bound> bound_;
    QToolButton *addKli_ = nullptr, *addPri_ = nullptr;
    LinkLabel *mailK_ = nullptr, *inetK_ = nullptr, *mail_ = nullptr, *inet_ = nullptr;
    DbNavigator *navigator_ = nullptr;
    QPushButton *history_ = nullptr;
    bool refilling_ = false;

    void build();
    void buildCommands();
    const Bound *find(const QString &field) const;
    QWidget *bind(const FieldId &field, Kind kind, QWidget *w, QWidget *focus = nullptr);
    QWidget *line(const FieldId &field);
    QWidget *combo(const FieldId &field, QToolButton **button, LookupId id);
    QWidget *date(const FieldId &field, const QString &hint);
    QWidget *memo(const FieldId &field, int height);
    QString editorText(const Bound &b) const;
    void setEditorText(const Bound &b, const QString &text);
    void changed(const QString &field, const QString &text);
    void updateAddButtons();
    void focusField(const QString &field);
};

} // namespace qor
