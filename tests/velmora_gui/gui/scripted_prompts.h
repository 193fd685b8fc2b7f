// A Prompts that records every call and answers from a script, so that handlers run
// headless without blocking on a modal box.
#pragma once

#include "velmora_gui/gui/prompts.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace velmora_gui::gui::testing {

class ScriptedPrompts final : public Prompts {
public:
    struct Call {
        QString kind; // "warning", "critical", "information", "question", "directory", "text", "menu", "dialog"
        QWidget *parent = nullptr;
        QString title;
        QString text;  // the message, the chooser's start folder or the proposed text
        QString label; // the text input's label
    };

    std::vector<Call> calls;

    // Answers, consumed in order; when one runs out the default is used:
    // No, cancel (empty / nullopt), a dismissed menu, a rejected dialog.
    std::deque<QMessageBox::StandardButton> questions;
    std::deque<QString> directories;
    std::deque<std::optional<QString>> texts;
    std::deque<QString> menu_choices; // the text of the action to choose
    // Runs on the dialog before it "closes"; its result is the dialog's result.
    std::deque<std::function<int(QDialog *)>> dialogs;

    void warning(QWidget *parent, const QString &title, const QString &text) override
    {
        calls.push_back({"warning", parent, title, text, {}});
    }
    void critical(QWidget *parent, const QString &title, const QString &text) override
    {
        calls.push_back({"critical", parent, title, text, {}});
    }
    void information(QWidget *parent, const QString &title, const QString &text) override
    {
        calls.push_back({"information", parent, title, text, {}});
    }
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text) override
    {
        calls.push_back({"question", parent, title, text, {}});
        return take(questions, QMessageBox::No);
    }
    QString existing_directory(QWidget *parent, const QString &caption, const QString &dir) override
    {
        calls.push_back({"directory", parent, caption, dir, {}});
        return take(directories, QString());
    }
    std::optional<QString> text_input(QWidget *parent, const QString &title, const QString &label,
                                      const QString &text) override
    {
        calls.push_back({"text", parent, title, text, label});
        return take(texts, std::optional<QString>());
    }
    QAction *exec_menu(QMenu *menu, const QPoint &) override
    {
        QStringList actions;
        for (QAction *action : menu->actions())
            actions.append(action->text());
        calls.push_back({"menu", menu->parentWidget(), {}, actions.join(u'|'), {}});
        const QString choice = take(menu_choices, QString());
        for (QAction *action : menu->actions())
            if (action->text() == choice)
                return action;
        return nullptr;
    }
    int exec_dialog(QDialog *dialog) override
    {
        calls.push_back({"dialog", dialog->parentWidget(), dialog->windowTitle(), {}, {}});
        auto script = take(dialogs, std::function<int(QDialog *)>());
        return script ? script(dialog) : int(QDialog::Rejected);
    }

    // The calls of one kind, in order.
    std::vector<Call> of_kind(const QString &kind) const
    {
        std::vector<Call> result;
        for (const Call &call : calls)
            if (call.kind == kind)
                result.push_back(call);
        return result;
    }

private:
    template <typename T>
    static T take(std::deque<T> &queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

} // namespace velmora_gui::gui::testing
