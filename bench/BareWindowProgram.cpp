// The reference of the start-up benchmark: a bare widget application that
// shows an empty main window and quits as soon as its event loop runs, as
// the program does under its quit hook.

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 768);
    window.show();
    QTimer::singleShot(0, &application, &QCoreApplication::quit);
    return QApplication::exec();
}
