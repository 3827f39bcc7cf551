#include "desktop/qt_translation.h"
#include "diagnostics/diagnostics.h"
#include "stats.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    attach_parent_console();
    if (said_no_window_system(argc, argv))
        return 1;
    QApplication app(argc, argv);
    install_qt_spanish(app, qt_translation_folders(QCoreApplication::applicationDirPath()));
    AppStreaming window;
    window.show();
    return app.exec();
}
