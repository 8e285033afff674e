#pragma once
// A page of pick lists: each list a grid that edits its dataset in place, with
// its navigator bar above it, side by side. The lists' changes are written back
// by the main window's ListWriteBack.

#include "app/session.h"

#include <QWidget>
#include <vector>

class QHBoxLayout;

namespace qor {

class EditGrid;

class LookupPage : public QWidget {
    Q_OBJECT
public:
    struct Column {
        const FieldId *field;   // null: the row's key
        const char *title;
        int width;
    };
    struct List {
        Session::Dataset dataset;
        const char *name;   // the grid's object name; its navigator's is "nav" + name
        std::vector<Column> columns;
        const char *boxTitle = nullptr;   // the list inside a titled box
    };

    LookupPage(Session &session, Messages &messages, QWidget *parent = nullptr);
    // Adds a list right of the others.
    EditGrid *addList(const List &list);
    // Room right of the lists, which keep their widths.
    void addStretch();
    // The page was chosen: each open list goes to its first entry.
    void toFirst();

private:
    Session &session_;
    Messages &messages_;
    QHBoxLayout *row_;
    std::vector<Session::Dataset> datasets_;
};

} // namespace qor
