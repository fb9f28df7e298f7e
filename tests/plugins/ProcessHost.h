#pragma once

// A staged process plug-in run as the program runs it: readied as the main
// window readies it (the plug-in table, then initialize with a host
// window), on the edit fixture's project, through
// DataManager::executeProcess, wired to the edit manager and to a
// transport playing the fixture device as the main window wires them.
// Also answers for the modal dialogs a run opens, and helpers that reach
// the dialog's widgets through the Qt base classes (the plug-ins' widget
// classes are their own build).

#include "engine/DeviceManager.h"
#include "tests/support/EditFixture.h"

#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/IProcessPlugin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

namespace processtest {

using namespace edittest;

// Answers the modal dialogs that open while it lives, progress dialogs
// aside, in the order they open: each goes to the next step, and one
// beyond the steps is rejected and counted, so a failing test never waits
// for a person. Create it before the call that opens them.
class ModalSequence
{
public:
    using Step = std::function<void(QDialog*)>;

    explicit ModalSequence(QList<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { answer(); });
        m_timer.start(0);
    }
    ModalSequence(const ModalSequence&) = delete;
    ModalSequence& operator=(const ModalSequence&) = delete;

    int answered() const { return m_next; }
    int unexpected() const { return m_unexpected; }

private:
    void answer()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QProgressDialog*>(dialog))
            return;
        for (const QPointer<QDialog>& seen : qAsConst(m_seen)) {
            if (seen == dialog)
                return;
        }
        m_seen << dialog;
        if (m_next < m_steps.size()) {
            // A step may open further dialogs, which this answers in turn.
            m_steps.at(m_next++)(dialog);
        } else {
            ++m_unexpected;
            dialog->reject();
        }
    }

    QList<Step> m_steps;
    QList<QPointer<QDialog>> m_seen;
    int m_next = 0;
    int m_unexpected = 0;
    QTimer m_timer;
};

// Cancels the first progress dialog that handles its events (at its first
// update), once.
class ProgressCancel
{
public:
    ProgressCancel()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                m_value = progress->value();
                progress->cancel();
                m_timer.stop();
            }
        });
        m_timer.start(0);
    }
    // The value the dialog showed when it was cancelled; -1 before.
    int value() const { return m_value; }

private:
    int m_value = -1;
    QTimer m_timer;
};

// The dialog's buttons by their text, its Bypass box and its fields (in
// the order the plug-in made them; a page replaced may linger until the
// event loop deletes it).
inline QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// Clicks the dialog's button with that text; false when there is none.
inline bool click(QWidget* dialog, const QString& text)
{
    QPushButton* found = button(dialog, text);
    if (found)
        found->click();
    return found;
}

inline QCheckBox* bypassBox(QWidget* dialog)
{
    return dialog->findChild<QCheckBox*>();
}

inline QLineEdit* field(QWidget* dialog, int index)
{
    return dialog->findChildren<QLineEdit*>().value(index);
}

// Types a value and finishes the edit, as a user does.
inline void type(QLineEdit* field, const QString& text)
{
    field->setText(text);
    emit field->editingFinished();
}

class ProcessHost : public EditFixture
{
protected:
    // Once per executable: the fixture tool and the device.
    void loadHost()
    {
        loadFixtureTool();
        m_device = qobject_cast<IDevicePlugin*>(m_deviceLoader.instance());
        QVERIFY2(m_device, qPrintable(m_deviceLoader.errorString()));
        QVERIFY(m_device->initialize(QString(), nullptr));
    }

    // The main window's steps for a process plug-in: the table, then
    // initialize with its window. Null when the library does not load.
    static IProcessPlugin* ready(QPluginLoader& loader, QWidget* hostWindow)
    {
        auto* process = qobject_cast<IProcessPlugin*>(loader.instance());
        if (!process)
            return nullptr;
        fillPluginUtilities(process);
        return process->initialize(QFileInfo(loader.fileName()).absolutePath(), hostWindow) ? process : nullptr;
    }

    // The process that startHost wires and runAction runs.
    void use(QPluginLoader& loader)
    {
        m_loader = &loader;
        m_process = qobject_cast<IProcessPlugin*>(loader.instance());
    }

    // The transport first, so that it hears the project published.
    void startHost(const Setup& setup = Setup())
    {
        m_transport = std::make_unique<DeviceManager>();
        m_transport->setDevice(m_device, QStringLiteral("Fixture"), QStringLiteral("Fixture In"),
                               QStringLiteral("Fixture Out"));
        buildProject(setup);
        QObject* process = m_loader->instance();
        QObject::connect(m_manager.get(), SIGNAL(stopRequested()), m_transport.get(), SLOT(triggerStop()));
        QObject::connect(process, SIGNAL(previewToggled()), m_manager.get(), SLOT(previewProcess()));
        QObject::connect(process, SIGNAL(previewToggled()), m_transport.get(), SLOT(togglePreviewOrStop()));
        QObject::connect(m_transport.get(),
                         SIGNAL(started(qint64*,ILayer**,ILayer**,Range*,float*,bool*,ChannelsMode*)), process,
                         SIGNAL(previewStarted()));
        QObject::connect(m_transport.get(), SIGNAL(stopped()), process, SIGNAL(previewStopped()));
    }

    void stopHost()
    {
        if (m_transport)
            m_transport->triggerStop();
        m_transport.reset();
        tearDownProject();
    }

    // The Process-menu action, as the menu runs it.
    void runAction(const QString& action) { m_manager->executeProcess(m_process, action); }

    // Sets the layer's samples (interleaved) as the state undo returns to.
    void setSamples(const LayerPtr& layer, const std::vector<float>& samples)
    {
        const qint64 frames = qint64(samples.size()) / layer->format().floatsPerFrame();
        QVERIFY(layer->writeSamples(samples.data(), Range{0, frames}, -1, true));
        layer->resetChanges(0);
        m_manager->layerSamplesChanged(layer);
    }

    void publishChannels(const ChannelsMode& mode)
    {
        m_project->state().channelsMode = mode;
        IEvent::send(nullptr, ChannelsModeChange, mode, nullptr);
    }

    QWidget m_hostWindow;
    QPluginLoader m_deviceLoader{QStringLiteral(KORVANE_FIXTURE_DEVICE_PLUGIN)};
    IDevicePlugin* m_device = nullptr;
    QPluginLoader* m_loader = nullptr;
    IProcessPlugin* m_process = nullptr;
    std::unique_ptr<DeviceManager> m_transport;
};

} // namespace processtest
