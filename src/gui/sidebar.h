#pragma once
// A bar of collapsible groups of commands down the left edge.

#include <QWidget>

class QToolButton;
class QVBoxLayout;

namespace qor {

class SideGroup : public QWidget {
    Q_OBJECT
public:
    SideGroup(const QString &objectName, const QString &title, QWidget *parent);
    QToolButton *addItem(const QString &objectName, const QString &text, const QString &hint = {});
    void addSeparator();
    void addText(const QString &text);   // a multi-line entry that is no command
    bool isOpen() const { return open_; }
    void setOpen(bool open);
    QToolButton *header() const { return header_; }

signals:
    void opened();
    void closed();

private:
    QToolButton *header_;
    QWidget *body_;
    QVBoxLayout *items_;
    bool open_ = true;
};

class SideBar : public QWidget {
    Q_OBJECT
public:
    explicit SideBar(const QString &objectName, QWidget *parent = nullptr);
    SideGroup *addGroup(const QString &objectName, const QString &title);

private:
    QVBoxLayout *groups_;
};

} // namespace qor
