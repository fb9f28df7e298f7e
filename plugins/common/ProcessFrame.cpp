/*
 * Runs one modal dialog per process action and applies its result to the layers. execute prepares
 * the plug-in, then blocks in exec while togglePreview starts and stops previews through
 * runProcess; the outcome of exec decides the final runProcess. The static run does the layer work
 * and starts by reverting the layers, so that one preview does not feed the next. The Preview
 * button's text is the only record kept here of whether a preview is playing, and it can be read
 * only while m_dialog is alive.
 */
#include "plugins/common/ProcessFrame.h"

#include "pluginapi/IData.h"
#include "pluginapi/ILayer.h"
#include "pluginapi/IProcessDialogPlugin.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// translate gets this context at run time, but QT_TRANSLATE_NOOP needs a literal, so the marked
// texts repeat it and must stay equal to it.
const char* const Context = "ProcessPlugin";

QString translated(const char* text)
{
    return QCoreApplication::translate(Context, text);
}

void warn(QWidget* parent, const char* text)
{
    QMessageBox box(QMessageBox::Warning, translated(QT_TRANSLATE_NOOP("ProcessPlugin", "Process")),
                    translated(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

ProcessFrame::ProcessFrame(QObject& pluginObject, IProcessDialogPlugin& plugin)
    : m_pluginObject(pluginObject), m_plugin(plugin), m_dialog(new QDialog)
{
    // Built here as the dialog's children, so that a plug-in never
    // initialised leaves nothing behind.
    m_content = new QWidget(m_dialog);
    m_buttonRow = new QWidget(m_dialog);
    m_previewButton = new QPushButton(m_buttonRow);
    m_bypassBox = new QCheckBox(m_buttonRow);
    m_okButton = new QPushButton(m_buttonRow);
    m_cancelButton = new QPushButton(m_buttonRow);
}

ProcessFrame::~ProcessFrame()
{
    destroyDialog();
}

void ProcessFrame::destroyDialog()
{
    // Deletion nulls the QPointer, so the destructor's call after an explicit one, or after the
    // host window took the dialog, deletes null and does nothing.
    delete m_dialog.data();
}

bool ProcessFrame::initialize(const QString& pluginPath, QWidget* hostWindow)
{
    if (!m_dialog)
        return false;
    // Without the window flag setParent would embed the dialog in the host window as a plain child
    // widget.
    m_dialog->setParent(hostWindow, Qt::Tool);
    m_dialog->setModal(false);
    auto* layout = new QVBoxLayout(m_dialog);
    layout->addWidget(m_content);
    layout->addWidget(m_buttonRow);
    auto* row = new QHBoxLayout(m_buttonRow);
    for (QWidget* button : {static_cast<QWidget*>(m_previewButton), static_cast<QWidget*>(m_bypassBox),
                            static_cast<QWidget*>(m_okButton), static_cast<QWidget*>(m_cancelButton)})
        row->addWidget(button);

    m_previewButton->setText(translated(QT_TRANSLATE_NOOP("ProcessPlugin", "Preview")));
    m_bypassBox->setText(translated(QT_TRANSLATE_NOOP("ProcessPlugin", "Bypass")));
    m_okButton->setText(translated(QT_TRANSLATE_NOOP("ProcessPlugin", "OK")));
    m_cancelButton->setText(translated(QT_TRANSLATE_NOOP("ProcessPlugin", "Cancel")));

    connect(m_previewButton, &QPushButton::clicked, this, &ProcessFrame::togglePreview);
    // The plug-in is known here only as a QObject, so these signals are looked up by name at run
    // time: renaming one still compiles but breaks the connection.
    connect(&m_pluginObject, SIGNAL(previewStarted()), this, SLOT(showPlaying()));
    connect(&m_pluginObject, SIGNAL(previewStopped()), this, SLOT(showIdle()));
    connect(m_okButton, &QPushButton::clicked, m_dialog, &QDialog::accept);
    connect(m_cancelButton, &QPushButton::clicked, m_dialog, &QDialog::reject);

    return m_plugin.setupDialog(pluginPath, hostWindow, m_content);
}

bool ProcessFrame::execute(const QString& action)
{
    // A dialog that is gone, or one already open, takes no new run.
    if (!m_dialog || m_dialog->isVisible())
        return false;
    m_pluginObject.setProperty("name", action);
    m_dialog->setWindowTitle(QString(action).remove(QStringLiteral("...")));
    m_bypassBox->setChecked(false);
    if (!m_plugin.prepare(action, m_content, m_previewButton, m_bypassBox))
        return false;

    const int result = m_dialog->exec();
    // exec runs a nested event loop in which the host window may be destroyed; the buttons read
    // below would then be gone with the dialog.
    if (!m_dialog)
        return false;
    if (m_previewButton->text() == translated("Stop")) {
        emit m_plugin.previewToggled();
        // Without a transport that reports the stop, the dialog still
        // opens idle next time.
        showIdle();
    }
    // Closing the window or pressing Escape also rejects, so both count as Cancel and run
    // bypassed.
    return m_plugin.runProcess(action, false, result != QDialog::Accepted);
}

void ProcessFrame::togglePreview()
{
    if (m_previewButton->text() == translated("Preview")) {
        m_plugin.runProcess(m_pluginObject.property("name").toString(), true, m_bypassBox->isChecked());
        m_previewButton->setText(translated(QT_TRANSLATE_NOOP("ProcessPlugin", "Stop")));
    } else {
        m_previewButton->setText(translated("Preview"));
    }
    // Emitted after the text is set, so that showPlaying or showIdle, when called during the emit,
    // has the last word.
    emit m_plugin.previewToggled();
}

void ProcessFrame::showPlaying()
{
    if (m_dialog)
        m_previewButton->setText(translated("Stop"));
}

void ProcessFrame::showIdle()
{
    if (m_dialog)
        m_previewButton->setText(translated("Preview"));
}

bool ProcessFrame::acceptsProject(IData& data, QWidget* parent)
{
    if (!data.activeLayer) {
        warn(parent, QT_TRANSLATE_NOOP("ProcessPlugin", "No active layer."));
        return false;
    }
    if (!data.layerRoot.isAudible(data.activeLayer) || data.activeLayer->isGroup()) {
        warn(parent, QT_TRANSLATE_NOOP("ProcessPlugin", "No writable layer."));
        return false;
    }
    if (data.channelsMode.writableChannels().count(true) == 0) {
        warn(parent, QT_TRANSLATE_NOOP("ProcessPlugin", "No writable channel."));
        return false;
    }
    return true;
}

bool ProcessFrame::run(IData& data, bool preview, bool bypass, const ProcessingStep& step)
{
    ILayer* active = data.activeLayer;
    ILayer* selection = data.selectionLayer;
    ILayer* temporary = data.temporaryLayer;
    if (!active)
        return false;

    if (data.activeBuffer)
        data.activeBuffer->dropAll();
    active->revert();
    if (data.selectionBuffer)
        data.selectionBuffer->dropAll();
    if (selection)
        selection->revert();

    const bool selected = selection && selection->range(false).length > 0;
    ILayer& source = selected ? *selection : *active;

    if (data.temporaryBuffer)
        data.temporaryBuffer->clear();
    else if (temporary)
        temporary->clear();

    if (!bypass && temporary) {
        step(source);
        // The step may have written spectral frames; they must reach the layer's samples before
        // the mixes below read them.
        if (data.temporaryBuffer)
            data.temporaryBuffer->flush();
        if (selected) {
            // Example: active 0.8 with a selected part of 0.3 processed to 0.1 gives 0.8 - 0.3 +
            // 0.1 = 0.6; the unselected 0.5 is untouched.
            active->mixFromPointer(selection, false, -1.0f);
            active->mixFromPointer(temporary, false, 1.0f);
            selection->copyAllFromPointer(temporary);
        } else {
            active->mixFromPointer(temporary, true, 1.0f);
        }
    }
    return !preview && !bypass;
}
