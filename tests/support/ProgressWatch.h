#pragma once

// Acts on a progress dialog from inside the work it reports on: the first
// time the bar of a dialog with the given label is set to `from` or beyond,
// `act` runs with the dialog, there and then, as a person would act while the
// dialog serves events. No timer: the work's own report drives it.

#include <QApplication>
#include <QChildEvent>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>

#include <climits>
#include <functional>

namespace TestSupport {

class ProgressWatch : public QObject
{
public:
    using Act = std::function<void(QProgressDialog*)>;

    ProgressWatch(const QString& label, int from, Act act) : m_label(label), m_from(from), m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }

    bool acted = false;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A dialog announces its children while it builds itself; once its
        // bar exists, watch the bar's value.
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (event->type() == QEvent::ChildAdded && dialog && !m_watched.contains(dialog)) {
            if (auto* bar = dialog->findChild<QProgressBar*>()) {
                m_watched.append(dialog);
                QPointer<QProgressDialog> guarded(dialog);
                connect(bar, &QProgressBar::valueChanged, this, [this, guarded](int value) {
                    if (!acted && guarded && guarded->labelText() == m_label && value >= m_from) {
                        acted = true;
                        m_act(guarded.data());
                    }
                });
            }
        }
        return false;
    }

private:
    QString m_label;
    int m_from;
    Act m_act;
    QList<QObject*> m_watched;
};

// Presses Cancel of the dialog with the given label the first time its
// value is set to `from` or beyond.
class ProgressCanceller : public ProgressWatch
{
public:
    explicit ProgressCanceller(const QString& label, int from = INT_MIN)
        : ProgressWatch(label, from, [this](QProgressDialog* dialog) {
              cancelled = true;
              dialog->cancel();
          })
    {
    }

    bool cancelled = false;
};

} // namespace TestSupport
