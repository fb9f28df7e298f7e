#pragma once

// Answers for message boxes and modal dialogs, so that a test drives them
// from inside their event loops. Built on the widgets library (Prompt); a
// target that includes this header links korvane_widgets itself.

#include "widgets/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QTimer>

#include <functional>

namespace TestSupport {

// Keeps a lambda argument from deciding D, so that D falls back to QDialog.
template <class T>
struct NonDeduced
{
    using type = T;
};

// Runs `act` on the next modal dialog of type D once its event loop runs. A
// missing dialog is recorded and whatever modal widget there is gets closed,
// so a failing test never hangs.
template <class D = QDialog>
void whenModal(bool* found, typename NonDeduced<std::function<void(D*)>>::type act)
{
    *found = false;
    QTimer::singleShot(0, [found, act] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = dynamic_cast<D*>(modal);
        *found = dialog != nullptr;
        if (dialog)
            act(dialog);
        else if (modal)
            modal->close();
    });
}

// Answers every message box with Ok and keeps the requests.
struct PromptRecorder
{
    QList<Prompt::Request> requests;
    PromptRecorder()
    {
        Prompt::setResponder([this](const Prompt::Request& request) {
            requests << request;
            return QMessageBox::Ok;
        });
    }
    ~PromptRecorder() { Prompt::setResponder({}); }
};

} // namespace TestSupport
