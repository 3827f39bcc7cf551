// Saves the settings file named on the command line over and over, until killed.
// Each save names this process and its round, so no two saves write the same bytes,
// and every other save is shorter than the one before it.
// With --no-permission-override after the name, root gives up passing over the
// permissions of files and folders (CAP_DAC_OVERRIDE), as any other user is held
// by them: a folder without write permission then takes no new file from it.
#include "settings/settings.h"

#include <QCoreApplication>

#include <cstring>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

static void give_up_permission_override()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ::syscall(SYS_capget, &header, data);
    data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
    ::syscall(SYS_capset, &header, data);
}
#endif

int main(int argc, char* argv[])
{
    if (argc < 2)
        return 2;
    if (argc > 2 && std::strcmp(argv[2], "--no-permission-override") == 0) {
#ifdef __linux__
        give_up_permission_override();
#else
        return 2;
#endif
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    for (int round = 0;; ++round) {
        const QString host = QStringLiteral("radio-%1-%2.example").arg(QCoreApplication::applicationPid()).arg(round);
        save_settings(path, {QRect(round % 2 == 0 ? 0 : 1000000, 200, 450, 520), host, QStringLiteral("8000"),
                             QStringLiteral("Icecast")});
    }
}
