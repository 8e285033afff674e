#pragma once
// The deal exports of the "Tisk a Export" groups: the listed deals, in their
// order, with the fields of the command's column set, into a new workbook in
// the program's temporary folder that the desktop then opens in the user's
// spreadsheet program.

#include "deals/columnsets.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/filedialogs.h"
#include "platform/messages.h"
#include "platform/shell.h"

#include <QString>

namespace qor {

class Session;
struct FilterPanels;

namespace report {

class DealExport {
public:
    DealExport(Session &session, const FilterPanels &panels, Messages &messages, Shell &shell,
               Cursor *cursor = nullptr);

    // The command: writes the workbook, named for the report and the clock's day,
    // and has the shell open it (or the user save it elsewhere when nothing opens
    // it). The normal column set and the cursor come back in every case; a
    // workbook that could not be written whole is removed and the message says why.
    void run(ColumnSet set, const Clock &clock, FileDialogs &files);
    // The same workbook to a given file, not opened; false with a Czech message.
    bool write(ColumnSet set, const QString &file, QString *error);

    QString tempFolder;   // where run() writes; the program's temporary folder unless set
    QString lastFile;     // the workbook of the last run that wrote one

private:
    Session &session_;
    const FilterPanels &panels_;
    Messages &messages_;
    Shell &shell_;
    Cursor *cursor_;
};

// The report a column set's workbook is named for: Předpoklad, Skutečnost, Statistiky, Export.
QString exportBaseName(ColumnSet set);

} // namespace report
} // namespace qor
