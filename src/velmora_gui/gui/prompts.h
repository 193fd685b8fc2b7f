// The one seam through which the window and the rule dialog open modal boxes,
// choosers, menus and dialogs, so that tests can answer them headless.
#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

namespace velmora_gui::gui {

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void critical(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // Qt's default Yes and No buttons; the answer is the button pressed.
    virtual QMessageBox::StandardButton question(QWidget *parent, const QString &title,
                                                 const QString &text) = 0;
    // Empty when the user cancels.
    virtual QString existing_directory(QWidget *parent, const QString &caption, const QString &dir) = 0;
    // std::nullopt when the user cancels.
    virtual std::optional<QString> text_input(QWidget *parent, const QString &title, const QString &label,
                                              const QString &text) = 0;
    // The chosen action, or null when the menu was dismissed.
    virtual QAction *exec_menu(QMenu *menu, const QPoint &global_position) = 0;
    // QDialog::exec(): Accepted or Rejected.
    virtual int exec_dialog(QDialog *dialog) = 0;
};

// The real boxes: QMessageBox, QFileDialog and QInputDialog statics, QMenu::exec, QDialog::exec.
class QtPrompts final : public Prompts {
public:
    void warning(QWidget *parent, const QString &title, const QString &text) override;
    void critical(QWidget *parent, const QString &title, const QString &text) override;
    void information(QWidget *parent, const QString &title, const QString &text) override;
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text) override;
    QString existing_directory(QWidget *parent, const QString &caption, const QString &dir) override;
    std::optional<QString> text_input(QWidget *parent, const QString &title, const QString &label,
                                      const QString &text) override;
    QAction *exec_menu(QMenu *menu, const QPoint &global_position) override;
    int exec_dialog(QDialog *dialog) override;
};

} // namespace velmora_gui::gui
