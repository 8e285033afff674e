#pragma once
// The file dialogs in which the user chooses where the program saves something.

#include <QString>

namespace qor {

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The file the user chose to save to, starting at suggested and offering the files of
    // filter ("Sešit Excelu (*.xlsx)"); the dialog asks before an existing file is replaced.
    // Empty when he cancelled.
    virtual QString saveFileName(const QString &caption, const QString &suggested, const QString &filter) = 0;
};

} // namespace qor
