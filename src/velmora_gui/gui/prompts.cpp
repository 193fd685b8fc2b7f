/*
 * Forwards each prompt to the matching Qt dialog or menu call, which blocks until the user has
 * answered, so callers can use the result on the next line.
 */
#include "velmora_gui/gui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

namespace velmora_gui::gui {

void QtPrompts::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void QtPrompts::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

void QtPrompts::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton QtPrompts::question(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text);
}

QString QtPrompts::existing_directory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

std::optional<QString> QtPrompts::text_input(QWidget *parent, const QString &title, const QString &label,
                                             const QString &text)
{
    // Separates a cancelled box from an accepted empty text. Callers stay silent on the first and
    // warn that a name is required on the second, so the two must not be merged into an empty
    // string.
    bool ok = false;
    QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

QAction *QtPrompts::exec_menu(QMenu *menu, const QPoint &global_position)
{
    return menu->exec(global_position);
}

int QtPrompts::exec_dialog(QDialog *dialog)
{
    return dialog->exec();
}

} // namespace velmora_gui::gui
