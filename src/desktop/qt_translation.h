#pragma once

#include <QStringList>

class QCoreApplication;

// Qt's own words (the file dialog's, the standard buttons', the context menus')
// in Spanish like the window's, whatever the system's language.

// Where Qt's Spanish translation is looked for, in this order: on Windows the
// "translations" folder beside the program, where its zip and its installer
// put it; then Qt's own folder of translations.
QStringList qt_translation_folders(const QString& program_folder);

// Installs Qt's Spanish translation (qtbase_es.qm) from the first of `folders`
// that holds it; false when none does, and Qt's words stay English.
bool install_qt_spanish(QCoreApplication& application, const QStringList& folders);
