#pragma once

// Answers for message boxes and modal dialogs, so that a test drives them
// from inside their event loops.

#include "widgets/Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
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

// Answers the modal dialogs a call opens one after the other: each step gets
// the next modal widget that shows up and answers it (accepts, rejects or
// edits and accepts it). A modal widget found after the last step is closed,
// so a failing test never hangs. Create it before the call and keep it until
// the call returns.
class ModalSequence
{
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalSequence(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answerNext(); });
        m_timer.start(5);
    }
    ModalSequence(const ModalSequence&) = delete;
    ModalSequence& operator=(const ModalSequence&) = delete;

    // The meta-object class names of the modal widgets answered, in order
    // ("QDialog" for a dialog class without a meta-object of its own).
    const QStringList& answered() const { return m_answered; }

    // A step that accepts (or rejects) a dialog of type D after `act`, and
    // closes anything else.
    template <class D>
    static Step answer(std::function<void(D*)> act, bool accept = true)
    {
        return [act, accept](QWidget* modal) {
            auto* dialog = dynamic_cast<D*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            if (act)
                act(dialog);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        };
    }

private:
    void answerNext()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog just answered stays modal until its event loop ends.
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        m_answered << QString::fromLatin1(modal->metaObject()->className());
        if (m_steps.isEmpty()) {
            modal->close();
            return;
        }
        m_steps.takeFirst()(modal);
    }

    QList<Step> m_steps;
    QStringList m_answered;
    QPointer<QWidget> m_last;
    QTimer m_timer;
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

// Answers every colour request with `answer` (an invalid colour: the user
// cancelled) and keeps the requests.
struct ColorAnswer
{
    QList<Prompt::ColorRequest> requests;
    explicit ColorAnswer(const QColor& answer)
    {
        Prompt::setColorResponder([this, answer](const Prompt::ColorRequest& request) {
            requests << request;
            return answer;
        });
    }
    ~ColorAnswer() { Prompt::setColorResponder({}); }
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
