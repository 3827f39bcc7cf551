// The floor for the start-up figures: an empty Qt Widgets window.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt Widgets window"));
    window.setGeometry(200, 200, 450, 520);
    window.show();
    return app.exec();
}
