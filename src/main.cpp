#include "diagnostics/diagnostics.h"
#include "stats.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    attach_parent_console();
    QApplication app(argc, argv);
    AppStreaming window;
    window.show();
    return app.exec();
}
