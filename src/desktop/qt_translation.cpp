#include "desktop/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

QStringList qt_translation_folders([[maybe_unused]] const QString& program_folder)
{
    QStringList folders;
#ifdef Q_OS_WIN
    folders.append(program_folder + QStringLiteral("/translations"));
#endif
    folders.append(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return folders;
}

bool install_qt_spanish(QCoreApplication& application, const QStringList& folders)
{
    auto translator = std::make_unique<QTranslator>();
    for (const QString& folder : folders) {
        if (translator->load(QStringLiteral("qtbase_es"), folder)) {
            translator->setParent(&application);
            return QCoreApplication::installTranslator(translator.release());
        }
    }
    return false;
}
