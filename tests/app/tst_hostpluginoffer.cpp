/*
 * Builds the real main window under controlled settings and checks its offer to install a
 * workstation plug-in: whether it appears, what each answer does on disk, and what is stored for
 * the next start. The offer is made while the window is constructed, so folders, properties and
 * the prompt's answer must be in place before that. OfferAnswer takes the prompt's place and
 * records what was asked. The application's properties and the settings store outlive a single
 * test, so init loads the settings again and clears the store each time.
 */
#include "app/MainWindow.h"

#include "app/SettingsStore.h"
#include "panels/Settings.h"
#include "panels/SystemSettings.h"
#include "tests/app/WindowTestSupport.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/Prompt.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include <memory>

using namespace WindowTestSupport;

namespace {

const QString Bundle = QStringLiteral("Korvane.aaxplugin");

// Answers the host plug-in offer and records every offer made.
struct OfferAnswer
{
    QList<Prompt::Request> offers;
    OfferAnswer(QMessageBox::StandardButton button, bool dontAskAgain)
    {
        // The responder captures this object's address, so the object must stay where it is while
        // prompts can appear, and the destructor removes the responder before that address goes
        // stale. Prompts with another title are answered with Ok and not recorded.
        Prompt::setResponder([this, button, dontAskAgain](const Prompt::Request& request) {
            if (request.title != QLatin1String("Pro Tools Plugin"))
                return QMessageBox::Ok;
            offers << request;
            // The state of the box goes back to the caller through this pointer, which may be null
            // and is therefore tested first.
            if (request.checkBoxChecked)
                *request.checkBoxChecked = dontAskAgain;
            return button;
        });
    }
    ~OfferAnswer() { Prompt::setResponder({}); }
};

// The caller owns the result. In a call such as store()->clear() it is destroyed at the end of the
// statement, and a QSettings object writes its pending changes when destroyed.
std::unique_ptr<QSettings> store()
{
    return SettingsStore::openStore(QCoreApplication::instance());
}

} // namespace

class TestHostPluginOffer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PluginTree> m_tree;
    // Holds AAXPlugin, the source of the bundle, and Plug-Ins, its target. Replacing the object in
    // init deletes the folders of the test before.
    std::unique_ptr<QTemporaryDir> m_folders;

    QString workstationBundle() const { return m_folders->filePath("Plug-Ins/" + Bundle); }

    void pointAtSource()
    {
        // The setting's path is taken relative to the folder above the program's.
        const QString above = QFileInfo(QCoreApplication::applicationDirPath() + "/..").canonicalFilePath();
        // Both paths are canonical, so that symbolic links cannot mislead the steps upwards. With
        // /build above the program's folder and the source at /tmp/x/AAXPlugin, the setting
        // becomes ../tmp/x/AAXPlugin.
        const QString source = QFileInfo(m_folders->filePath("AAXPlugin")).canonicalFilePath();
        addInclude("aaxplugin", QDir(above).relativeFilePath(source), QString());
    }

    // Leaves one workstation folder to be found, the x64 one. It has to run after loadSettings,
    // which brings back the folders named in the resource.
    void pointAtFolders()
    {
        pointAtSource();
        qApp->setProperty("avidfolder@x64", m_folders->filePath("Plug-Ins"));
        qApp->setProperty("avidfolder@x86", QVariant());
    }

private slots:
    void initTestCase() { Q_INIT_RESOURCE(korvane); }

    // A bundle beside the program and an empty workstation folder.
    void init()
    {
        m_tree = std::make_unique<PluginTree>();
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        m_folders = std::make_unique<QTemporaryDir>();
        // A folder with Contents inside is enough of a bundle here, as the tests look for the
        // bundle's folder and not for files in it.
        QVERIFY(QDir().mkpath(m_folders->filePath("AAXPlugin/" + Bundle + "/Contents")));
        QVERIFY(QDir().mkpath(m_folders->filePath("Plug-Ins")));
        pointAtFolders();
        // The offer depends on this setting. If it started as off, a test that expects no offer
        // would prove nothing.
        QCOMPARE(qApp->property("aaxcheck").toString(), QStringLiteral("true"));
        // A store of another settings version would be cleared at start-up.
        store()->clear();
        store()->setValue("settingsversion", qApp->property("settingsversion"));
    }

    void answers_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("dontAskAgain");
        QTest::newRow("Yes installs and asks again") << true << false;
        QTest::newRow("Yes, and don't ask again") << true << true;
        QTest::newRow("No, and don't ask again") << false << true;
        QTest::newRow("No, ask again") << false << false;
    }

    void answers()
    {
        QFETCH(bool, yes);
        QFETCH(bool, dontAskAgain);
        {
            // Must exist before the window, whose constructor asks the question. The braces end
            // the window and then the responder before the results are read and a second window is
            // built.
            OfferAnswer answer(yes ? QMessageBox::Yes : QMessageBox::No, dontAskAgain);
            MainWindow window;
            QCOMPARE(answer.offers.size(), 1);
            const Prompt::Request& offer = answer.offers.first();
            QCOMPARE(offer.kind, Prompt::Kind::Question);
            QCOMPARE(offer.text, "Pro Tools Plugins folder found. Would you like to install "
                                     + QCoreApplication::applicationName() + " plugin ?");
            QCOMPARE(offer.buttons, QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(offer.checkBoxText, QStringLiteral("Don't ask again"));
        }
        // The answer alone decides about the installation and the box alone about asking again, so
        // Yes with the box ticked installs the bundle and also turns the check off.
        QCOMPARE(QFileInfo(workstationBundle()).isDir(), yes);
        QCOMPARE(qApp->property("aaxcheck").toBool(), !dontAskAgain);
        // The setting must be stored even when it keeps its value of true, as it does with the box
        // unticked.
        QVERIFY(store()->contains("aaxcheck"));
        QCOMPARE(store()->value("aaxcheck").toBool(), !dontAskAgain);

        // The next start, the stored value laid over the defaults: an
        // installed bundle is not offered again, and a refused one only when
        // the user let it ask again.
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        SettingsStore::applyStored(qApp, *store(), false);
        pointAtFolders();
        OfferAnswer next(QMessageBox::No, false);
        MainWindow window;
        // Of the four rows, No with the box unticked is the one that gives 1. After Yes with the
        // box unticked the check is still on, but the bundle is already in place, so the count is
        // 0.
        QCOMPARE(next.offers.size(), !yes && !dontAskAgain ? 1 : 0);
    }

    // The Preferences dialog, built before the offer, shows its outcome: the
    // plug-in installed and the check off, which OK then keeps.
    void preferencesFollowTheOffer()
    {
        OfferAnswer answer(QMessageBox::Yes, true);
        MainWindow window;
        QVERIFY(QFileInfo(workstationBundle()).isDir());
        auto* dialog = window.findChild<Settings*>();
        QVERIFY(dialog);
        // The start values are the opposite of what is expected, so a button that is not found by
        // its caption fails the checks at the end.
        bool installEnabled = true;
        bool uninstallEnabled = false;
        bool checked = true;
        {
            // The page is read from this callback, which has to be in place before display() shows
            // the dialog. The dialog is then closed by accepting it, so the stored value checked
            // last is the one that OK left.
            TestSupport::ModalAnswer<Settings> shown(
                [&](Settings* settings) {
                    SystemSettings* page = settings->systemPage();
                    for (QPushButton* button : page->findChildren<QPushButton*>()) {
                        if (button->text() == "Install Pro Tools Plugin")
                            installEnabled = button->isEnabled();
                        else if (button->text() == "Uninstall Pro Tools Plugin")
                            uninstallEnabled = button->isEnabled();
                    }
                    checked = page->findChild<QCheckBox*>("aaxcheck")->isChecked();
                },
                TestSupport::ModalAnswer<Settings>::Close::Accept);
            dialog->display();
            QVERIFY(shown.found());
        }
        QVERIFY(!installEnabled);
        QVERIFY(uninstallEnabled);
        QVERIFY(!checked);
        QCOMPARE(store()->value("aaxcheck").toBool(), false);
    }

    // The resource's workstation folders do not exist here: nothing is
    // offered and nothing stored.
    void noOfferWithoutWorkstationFolders()
    {
        // Loads the settings again to drop the existing folder that init pointed the property at.
        QVERIFY(loadSettings(m_tree->plugins(), m_tree->session()));
        pointAtSource();
        // Shows that the setting itself is filled, so it is the absence of the folder on disk that
        // prevents the offer.
        QVERIFY(!qApp->property("avidfolder@x64").toString().isEmpty());
        // Would answer Yes with the box ticked, so that an unwanted offer leaves traces in the
        // store and the property as well as in the list.
        OfferAnswer answer(QMessageBox::Yes, true);
        MainWindow window;
        QVERIFY(answer.offers.isEmpty());
        QVERIFY(!store()->contains("aaxcheck"));
        QCOMPARE(qApp->property("aaxcheck").toString(), QStringLiteral("true"));
    }
};

QTEST_MAIN(TestHostPluginOffer)
#include "tst_hostpluginoffer.moc"
