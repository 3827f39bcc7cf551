#include "desktop/qt_translation.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

QString file_dialog_text(const char* label)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.findChild<QLabel*>(label)->text();
}

QString file_dialog_button(QDialogButtonBox::StandardButton which)
{
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return dialog.findChild<QDialogButtonBox*>()->button(which)->text();
}

// An entry of a text field's own context menu, without its shortcut.
QString context_menu_entry(int index)
{
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    return menu->actions().at(index)->text().section(u'\t', 0, 0);
}

QString message_box_button(QMessageBox::StandardButton which)
{
    QMessageBox box(QMessageBox::Warning, "Exportar CSV", "", which);
    return box.button(which)->text();
}

struct QtText
{
    const char* name;
    std::function<QString()> read;
    QString english;
    QString spanish;
};

// Qt's words read from its dialogs and menus, before and after the translation
// is installed, on a system whose language is not Spanish.
TEST(QtTranslation, QtsOwnWordsAreSpanishWhateverTheSystemsLanguage)
{
    ASSERT_NE(QLocale::system().language(), QLocale::Spanish);
    const QtText texts[] = {
        {"file dialog's folder", [] { return file_dialog_text("lookInLabel"); }, "Look in:", "Ver en:"},
        {"file dialog's name", [] { return file_dialog_text("fileNameLabel"); }, "File &name:", "&Nombre de fichero:"},
        {"file dialog's save", [] { return file_dialog_button(QDialogButtonBox::Save); }, "&Save", "&Guardar"},
        {"file dialog's cancel", [] { return file_dialog_button(QDialogButtonBox::Cancel); }, "Cancel", "Cancelar"},
        {"message box's OK", [] { return message_box_button(QMessageBox::Ok); }, "OK", "Aceptar"},
        {"message box's cancel", [] { return message_box_button(QMessageBox::Cancel); }, "Cancel", "Cancelar"},
        {"context menu's undo", [] { return context_menu_entry(0); }, "&Undo", "&Deshacer"},
        {"context menu's copy", [] { return context_menu_entry(4); }, "&Copy", "&Copiar"},
        {"context menu's select all", [] { return context_menu_entry(8); }, "Select All", "Seleccionar todo"},
    };
    for (const QtText& text : texts)
        EXPECT_EQ(text.read(), text.english) << text.name << ", before";

    ASSERT_TRUE(install_qt_spanish(*qApp, qt_translation_folders(QCoreApplication::applicationDirPath())))
        << "no qtbase_es.qm in "
        << qt_translation_folders(QCoreApplication::applicationDirPath()).join(", ").toStdString();
    for (const QtText& text : texts)
        EXPECT_EQ(text.read(), text.spanish) << text.name;
}

} // namespace
