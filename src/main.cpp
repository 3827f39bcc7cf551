#include "stats.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    AppStreaming window;
    window.show();
    return app.exec();
}
