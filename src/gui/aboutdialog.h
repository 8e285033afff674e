#pragma once
#include <QDialog>

namespace qor {

class Connection;

// "Co je to ...": the program's name, version, build, database and licences.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(const Connection &connection, QWidget *parent = nullptr);
};

} // namespace qor
