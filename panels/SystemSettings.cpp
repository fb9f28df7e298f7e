/*
 * Builds the page's widgets from the application properties and writes them back through
 * UserSettings when accept() runs; until then choosers and reset() change just the widgets. The
 * number fields take their range, step and unit from one table, looked up by key, and show the
 * stored value divided by the row's scale. A widget's object name is its settings key, and reset()
 * relies on this to find a number field's row again. The plug-in controls stand apart: they act on
 * disk at once, and m_hostPluginCheckSeen lets display() tell a property changed elsewhere from an
 * unsaved edit in the box.
 */
#include "panels/SystemSettings.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"
#include "core/UserSettings.h"
#include "panels/HostPluginInstaller.h"
#include "panels/WebNotifications.h"
#include "widgets/Prompt.h"
#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVariantHash>

namespace {

// The workstation's name in the plug-in texts.
const QString Workstation = QStringLiteral("Pro Tools");

// "wysiwyglimit" is stored in samples and shown in millions of them.
constexpr double LimitScale = 1000000.0;

// One row of the number fields' table. Minimum, maximum and step are in shown units; a stored
// value has to be divided by the scale before it is compared with them.
struct NumberSetup
{
    const char* key;
    double minimum;
    double maximum;
    int decimals;
    double step;
    double scale; // stored value = shown value * scale
};

// A key here has to equal the settings key given to addNumberField(), since that is also what
// reset() looks up. Where the scale is 1, shown and stored values are the same; "wysiwyglimit"
// shown as 2.5 is stored as 2500000.
const NumberSetup Numbers[] = {
    {"maxsessiondays", 0.0, 30.0, 0, 1.0, 1.0},
    {"maxlogs", 0.0, 30.0, 0, 1.0, 1.0},
    {"maxrecentprojects", 1.0, 16.0, 0, 1.0, 1.0},
    {"maxhistory", 5.0, 100.0, 0, 1.0, 1.0},
    {"wysiwyglimit", 1.0, 10.0, 1, 0.1, LimitScale},
};

const NumberSetup& numberSetup(const char* key)
{
    // The keys are compared by content, not by pointer, because reset() passes text converted from
    // an object name rather than one of these literals.
    for (const NumberSetup& setup : Numbers) {
        if (qstrcmp(setup.key, key) == 0)
            return setup;
    }
    // An unknown key is a programming error and stops a build with assertions; without them the
    // caller gets the first row, as a reference must refer to something.
    Q_ASSERT_X(false, "numberSetup", key);
    return Numbers[0];
}

QGroupBox* boundedGroup(const QString& title, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    // Maximum makes the size hint the upper limit of the height, so the group stays compact when
    // the page is taller than its contents.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return group;
}

// One line of a folder group. The button stays null for the count line, where folderGroup() does
// not read it.
struct Row
{
    QString label;
    QWidget* field = nullptr;
    QWidget* button = nullptr;
};

// A folder's path field with its "Browse..." button, above the field that
// limits what is kept there.
QGroupBox* folderGroup(const QString& title, const Row& folder, const Row& count, QWidget* parent)
{
    QGroupBox* group = boundedGroup(title, parent);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(folder.label, group), 0, 0);
    // The path takes columns 1 to 3, so that the short count field below can keep to column 1.
    grid->addWidget(folder.field, 0, 1, 1, 3);
    grid->addWidget(folder.button, 0, 4);
    grid->addWidget(new QLabel(count.label, group), 1, 0);
    grid->addWidget(count.field, 1, 1);
    return group;
}

} // namespace

SystemSettings::SystemSettings(QWidget* parent)
    : SettingsPage(parent)
{
    // The fields start as children of the page; adding them to a group's grid later makes that
    // group their parent, so they are deleted with the page and need no destructor code.
    m_sessionPath = addPathField("sessionpath");
    m_maxSessionDays = addNumberField("maxsessiondays");
    m_logsPath = addPathField("logspath");
    m_maxLogs = addNumberField("maxlogs");
    m_maxRecentProjects = addNumberField("maxrecentprojects");
    m_maxHistory = addNumberField("maxhistory");
    m_wysiwygLimit = addNumberField("wysiwyglimit");
    m_wysiwygLimit->setUnit(tr("M"));
    m_externalEditor = addPathField("externalwaveeditor");
    m_notificationCheck = new QCheckBox(tr("Check notifications at startup"), this);
    m_notificationCheck->setObjectName(QStringLiteral("webnotificationscheck"));
    m_notificationCheck->setChecked(appProperty("webnotificationscheck").toBool());
    m_hostPluginCheck = new QCheckBox(tr("Check %1 plugin at startup").arg(Workstation), this);
    m_hostPluginCheck->setObjectName(QStringLiteral("aaxcheck"));
    // The property is remembered apart from the box, because the user may change the box without
    // storing it; display() compares the next reading with this value.
    m_hostPluginCheckSeen = appProperty("aaxcheck").toBool();
    m_hostPluginCheck->setChecked(m_hostPluginCheckSeen);

    auto* browseSession = new QPushButton(tr("Browse..."), this);
    auto* browseLogs = new QPushButton(tr("Browse..."), this);
    auto* browseEditor = new QPushButton(tr("Browse..."), this);
    auto* checkNow = new QPushButton(tr("Check Notifications..."), this);
    m_install = new QPushButton(tr("Install %1 Plugin").arg(Workstation), this);
    m_uninstall = new QPushButton(tr("Uninstall %1 Plugin").arg(Workstation), this);
    auto* resetButton = new QPushButton(QStringLiteral("Reset"), this);
    resetButton->setFixedWidth(100);

    QGroupBox* sessions = folderGroup(tr("Sessions"), {tr("Session Path:"), m_sessionPath, browseSession},
                                      {tr("Max Recovery Days:"), m_maxSessionDays}, this);
    QGroupBox* logs =
        folderGroup(tr("Logs"), {tr("Logs Path:"), m_logsPath, browseLogs}, {tr("Maximum Logs:"), m_maxLogs}, this);

    QGroupBox* miscellaneous = boundedGroup(tr("Miscellaneous"), this);
    auto* miscellaneousGrid = new QGridLayout(miscellaneous);
    miscellaneousGrid->addWidget(new QLabel(tr("Maximum Recent Projects:"), miscellaneous), 0, 0);
    miscellaneousGrid->addWidget(m_maxRecentProjects, 0, 1, 1, 2);
    miscellaneousGrid->addWidget(new QLabel(tr("Maximum History Actions:"), miscellaneous), 1, 0);
    miscellaneousGrid->addWidget(m_maxHistory, 1, 1, 1, 2);
    miscellaneousGrid->addWidget(new QLabel(tr("WYSIWYG Samples Limit:"), miscellaneous), 2, 0);
    miscellaneousGrid->addWidget(m_wysiwygLimit, 2, 1, 1, 2);

    auto* external = new QGroupBox(tr("External"), this);
    auto* externalGrid = new QGridLayout(external);
    externalGrid->addWidget(new QLabel(tr("Path to External Editor:"), external), 0, 0);
    externalGrid->addWidget(m_externalEditor, 0, 1, 1, 2);
    externalGrid->addWidget(browseEditor, 0, 3);
    externalGrid->addWidget(checkNow, 1, 0, 1, 2);
    externalGrid->addWidget(m_notificationCheck, 1, 2, 1, 2);
    // Two buttons and a check box side by side are wider than the dialog:
    // the buttons share a row, the check box has the next.
    externalGrid->addWidget(m_install, 2, 0, 1, 2);
    externalGrid->addWidget(m_uninstall, 2, 2, 1, 2);
    externalGrid->addWidget(m_hostPluginCheck, 3, 0, 1, 4);

    auto* layout = new QGridLayout(this);
    layout->addWidget(sessions, 0, 0);
    layout->addWidget(logs, 1, 0);
    layout->addWidget(miscellaneous, 2, 0);
    layout->addWidget(external, 3, 0);
    layout->addWidget(resetButton, 5, 0, Qt::AlignRight | Qt::AlignBottom);

    // Shown or hidden once, for the page's lifetime; display() keeps the
    // buttons' state current.
    if (!hostPluginFolderFound()) {
        m_install->hide();
        m_uninstall->hide();
        m_hostPluginCheck->hide();
    }
    // One answer sets both buttons: uninstalling is offered exactly when installing is not, so one
    // of the two is enabled at a time.
    m_install->setEnabled(hostPluginInstallable());
    m_uninstall->setEnabled(!m_install->isEnabled());

    connect(browseSession, &QPushButton::clicked, this,
            [this] { browseFolder(m_sessionPath, tr("Select session folder")); });
    connect(browseLogs, &QPushButton::clicked, this, [this] { browseFolder(m_logsPath, tr("Select logs folder")); });
    connect(browseEditor, &QPushButton::clicked, this,
            [this] { browseFile(m_externalEditor, tr("Select external editor")); });
    // The argument true marks a check the user asked for: unlike the start-up check, it reports a
    // failure with a warning.
    connect(checkNow, &QPushButton::clicked, this, [this] { checkWebNotifications(this, true); });
    connect(m_install, &QPushButton::clicked, this, &SystemSettings::installHostPluginNow);
    connect(m_uninstall, &QPushButton::clicked, this, &SystemSettings::uninstallHostPluginNow);
    connect(resetButton, &QPushButton::clicked, this, &SystemSettings::reset);
}

SystemSettings::~SystemSettings() = default;

QLineEditExt* SystemSettings::addPathField(const char* key)
{
    // The text is set here, before the signals below are connected, so it triggers neither of
    // them.
    auto* field = new QLineEditExt(appProperty(key).toString(), this);
    field->setObjectName(QLatin1String(key));
    // Shown, not typed, until a click makes it editable.
    field->setReadOnly(true);
    // A path too long for the field shows its start, the folders it lies
    // in, rather than the end a new text leaves the cursor at; the tool tip
    // holds it whole.
    const auto showStart = [field] {
        // The tip follows each change, also during typing; just the cursor move depends on the
        // focus.
        field->setToolTip(field->text());
        // Without this test each typed character would send the cursor back to the start of the
        // text.
        if (!field->hasFocus())
            field->setCursorPosition(0);
    };
    // Gives the initial text its tool tip and cursor position, as no signal has announced it.
    showStart();
    // Covers text set by a chooser or by reset(). The editingFinished connection covers the end of
    // typing, when the changes came in while the field had the focus and the cursor was left
    // alone.
    connect(field, &QLineEdit::textChanged, field, showStart);
    connect(field, &QLineEdit::editingFinished, field, showStart);
    return field;
}

QLineEditExt* SystemSettings::addNumberField(const char* key)
{
    const NumberSetup& setup = numberSetup(key);
    auto* field = new QLineEditExt(this);
    field->setObjectName(QLatin1String(key));
    field->setFittedWidth(50);
    field->setRange(setup.minimum, setup.maximum, setup.decimals);
    field->setStep(setup.step, setup.step);
    // The property is in stored units, so a limit of 2500000 becomes 2.5. The default stays as it
    // was when the page was built: neither reset() nor accept() sets it again.
    field->setDefaultValue(SettingsBounds::number(key) / setup.scale);
    return field;
}

void SystemSettings::browseFolder(QLineEdit* field, const QString& title)
{
    const QString current = field->text();
    const QString chosen = Prompt::existingFolder(this, title, QFileInfo(current).isDir() ? current : QString());
    // setText() works although the field is read-only for typing, and its textChanged signal
    // refreshes the tool tip.
    if (!chosen.isEmpty())
        field->setText(chosen);
}

void SystemSettings::browseFile(QLineEdit* field, const QString& title)
{
    const QString current = field->text();
    // A folder's path is no starting point here, since isFile() is false for it as well as for a
    // missing file.
    const QString chosen =
        Prompt::openFileName(this, title, QFileInfo(current).isFile() ? current : QString(), QString());
    if (!chosen.isEmpty())
        field->setText(chosen);
}

void SystemSettings::installHostPluginNow()
{
    // After a failure both buttons keep their state, so the user can try again.
    if (!installHostPlugin())
        return;
    m_install->setEnabled(false);
    m_uninstall->setEnabled(true);
}

void SystemSettings::uninstallHostPluginNow()
{
    if (!uninstallHostPlugin())
        return;
    // The success is taken as the new state without asking hostPluginInstallable() again;
    // display() does ask the next time the page is shown.
    m_install->setEnabled(true);
    m_uninstall->setEnabled(false);
}

void SystemSettings::display()
{
    m_install->setEnabled(hostPluginInstallable());
    m_uninstall->setEnabled(!m_install->isEnabled());
    // Only a change from elsewhere: an edit left by Cancel stays in the box.
    const bool check = appProperty("aaxcheck").toBool();
    // Example: the property was true when read and the user clears the box, then cancels. It still
    // equals the remembered true, so the box stays cleared. Had the start-up offer stored false
    // meanwhile, the values would differ and the box would take the new one.
    if (check != m_hostPluginCheckSeen) {
        m_hostPluginCheck->setChecked(check);
        m_hostPluginCheckSeen = check;
    }
}

void SystemSettings::accept()
{
    QLineEditExt* const numbers[] = {m_maxSessionDays, m_maxLogs, m_maxRecentProjects, m_maxHistory,
                                     m_wysiwygLimit};
    // A field still being typed in has not been clamped yet.
    for (QLineEditExt* field : numbers)
        field->endEdit();

    UserSettings settings;
    settings.write("sessionpath", m_sessionPath->text());
    settings.write("logspath", m_logsPath->text());
    // value() may carry a fraction, which a plain conversion to int would cut off instead of
    // rounding.
    settings.write("maxsessiondays", qRound(m_maxSessionDays->value()));
    settings.write("maxlogs", qRound(m_maxLogs->value()));
    settings.write("maxrecentprojects", qRound(m_maxRecentProjects->value()));
    settings.write("maxhistory", qRound(m_maxHistory->value()));
    // Back from millions to samples, 2.5 becoming 2500000. The product is rounded because a binary
    // fraction slightly below the shown number could otherwise lose a sample.
    settings.write("wysiwyglimit", qRound64(m_wysiwygLimit->value() * LimitScale));
    settings.write("externalwaveeditor", m_externalEditor->text());
    // Remembered together with the write, so that the next display() does not take the page's own
    // change for one from elsewhere.
    m_hostPluginCheckSeen = m_hostPluginCheck->isChecked();
    settings.write("aaxcheck", m_hostPluginCheckSeen);
    settings.write("webnotificationscheck", m_notificationCheck->isChecked());
}

void SystemSettings::reset()
{
    // A key missing from the defaults yields an invalid variant, which becomes an empty text, 0 or
    // false below.
    const QVariantHash defaults = appProperty("defaultsettings").toHash();
    m_sessionPath->setText(defaults.value(QStringLiteral("sessionpath")).toString());
    m_logsPath->setText(defaults.value(QStringLiteral("logspath")).toString());
    for (QLineEditExt* field : {m_maxSessionDays, m_maxLogs, m_maxRecentProjects, m_maxHistory, m_wysiwygLimit}) {
        // The object name leads back to the table row. The temporary byte array lasts until the
        // call has returned, and the reference points into the static table, not into that array.
        const NumberSetup& setup = numberSetup(field->objectName().toLatin1().constData());
        field->setValue(defaults.value(QLatin1String(setup.key)).toDouble() / setup.scale);
    }
    m_externalEditor->setText(defaults.value(QStringLiteral("externalwaveeditor")).toString());
    m_notificationCheck->setChecked(defaults.value(QStringLiteral("webnotificationscheck")).toBool());
    // m_hostPluginCheckSeen stays as it is, because nothing has been stored. If it followed the
    // box, the next display() would see a difference from the property and undo the reset.
    m_hostPluginCheck->setChecked(defaults.value(QStringLiteral("aaxcheck")).toBool());
}
