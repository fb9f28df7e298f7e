#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// The progress dialog of work that runs on the GUI thread and serves the
// event loop between its rounds (setValue). The dialog shows at once,
// application-modal, as the active window with the keyboard focus on its
// Cancel button (Qt hands the activation of a window it blocks back to it).
// While the object lives the program takes no input but the dialog's: keys,
// shortcuts, pointer, wheel, touch and drops aimed at any other window are
// dropped, and a window's close from the system is refused, whichever
// window the system keeps active; so no other command runs in the middle
// of the work. Escape cancels wherever it arrives, as the Cancel button
// does. The destructor makes `parent`'s window active again. GUI thread
// only; `parent` may be null.
class ModalProgress : public QObject
{
    Q_OBJECT

public:
    ModalProgress(QWidget* parent, const QString& label, const QString& cancelText);
    ~ModalProgress() override;
    ModalProgress(const ModalProgress&) = delete;
    ModalProgress& operator=(const ModalProgress&) = delete;

    void setLabelText(const QString& text);
    // Starts the bar afresh over minimum..maximum.
    void setRange(int minimum, int maximum);
    // Moves the bar, then serves the event loop.
    void setValue(int value);
    // True once Cancel, Escape or the dialog's close asked to stop.
    bool wasCanceled() const;
    QProgressDialog* dialog() const { return m_dialog.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInDialog(const QObject* object) const;

    std::unique_ptr<QProgressDialog> m_dialog;
};
