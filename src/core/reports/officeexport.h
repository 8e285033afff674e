#pragma once
// "Export do excelu" of the office planner: the listed records of Table1_z, in
// their order, with the fields its list may show, into a new workbook (sheet
// "D-Idezez") in the program's temporary folder that the desktop then opens.

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "reports/xlsxexport.h"

#include <QString>

namespace qor {

class ClientDataset;

namespace report {

// The columns of the export: every field of the records not hidden in grids,
// titled as the record form labels it (the recipient's and the holder's told
// apart); the postcodes, phones and numbers as whole numbers.
std::vector<XlsxColumn> officeColumns(const ClientDataset &office);
// That title of a field of the records; the field's name when it has none.
QString officeTitle(const QString &field);

class OfficeExport {
public:
    OfficeExport(ClientDataset &office, Messages &messages, Shell &shell, Cursor *cursor = nullptr);

    // The command: writes the workbook, named for the clock's day, and has the shell
    // open it (or the user save it elsewhere when nothing opens it); a workbook that
    // could not be written whole is removed and the message says why.
    void run(const Clock &clock, FileDialogs &files);
    // The same workbook to a given file, not opened; false with a Czech message.
    bool write(const QString &file, QString *error);

    QString tempFolder;   // where run() writes; the program's temporary folder unless set
    QString lastFile;     // the workbook of the last run that wrote one

private:
    ClientDataset &office_;
    Messages &messages_;
    Shell &shell_;
    Cursor *cursor_;
};

} // namespace report
} // namespace qor
