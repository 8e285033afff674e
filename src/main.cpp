#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("QOR"));
    w.resize(1024, 772);
    w.show();
    return app.exec();
}
