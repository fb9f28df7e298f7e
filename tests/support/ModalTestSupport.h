#pragma once

// Answers for message boxes and modal dialogs, so that a test drives them
// from inside their event loops.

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

// Answers the next modal dialog of type D once its event loop runs: runs
// `act` on it (when given), then accepts or rejects it when `close` says so.
// Any other modal widget found instead is closed, so a failing test never
// hangs. The answer is withdrawn when the object goes out of scope: one that
// found no dialog never acts on a later test's dialog. Create it before the
// call that opens the dialog and keep it until that call returns.
template <class D = QDialog>
class ModalAnswer
{
public:
    enum class Close { None, Accept, Reject };

    explicit ModalAnswer(typename NonDeduced<std::function<void(D*)>>::type act, Close close = Close::None)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act, close] { answer(act, close); });
        m_timer.start(0);
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Whether a dialog of type D was there to answer.
    bool found() const { return m_found; }

private:
    void answer(const std::function<void(D*)>& act, Close close)
    {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = dynamic_cast<D*>(modal);
        m_found = dialog != nullptr;
        if (!dialog) {
            if (modal)
                modal->close();
            return;
        }
        if (act)
            act(dialog);
        if (close == Close::Accept)
            dialog->accept();
        else if (close == Close::Reject)
            dialog->reject();
    }

    bool m_found = false;
    QTimer m_timer; // destroyed with the answer, which cancels it
};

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

// Answers every file and folder request with `path` (empty: cancelled) and
// keeps the requests.
struct FileAnswer
{
    QList<Prompt::FileRequest> requests;
    explicit FileAnswer(const QString& path)
    {
        Prompt::setFileResponder([this, path](const Prompt::FileRequest& request) {
            requests << request;
            return path;
        });
    }
    ~FileAnswer() { Prompt::setFileResponder({}); }
};

} // namespace TestSupport
