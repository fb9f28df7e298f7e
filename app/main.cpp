#include "core/Metatypes.h"
#include "core/Transform.h"
#include "dialogs/ProgressStepper.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    registerMetatypes();
    Transform::initialiseLibrary();

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    ProgressStepper::install();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Korvane"));
    window.resize(1280, 800);
    window.show();
    return application.exec();
}
