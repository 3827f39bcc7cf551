// Saves the settings file named on the command line over and over, until killed.
// Each save names this process and its round, so no two saves write the same bytes.
#include "settings/settings.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    for (int round = 0;; ++round) {
        const QString host = QStringLiteral("radio-%1-%2.example").arg(QCoreApplication::applicationPid()).arg(round);
        save_settings(path,
                      {QRect(round % 1000, 200, 450, 520), host, QStringLiteral("8000"), QStringLiteral("Icecast")});
    }
}
