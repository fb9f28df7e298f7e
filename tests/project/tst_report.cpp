/*
 * Checks the project report at three levels: layout numbers alone, the content and picture derived
 * from a project, and finished files written through the tabs. Each test or data row gets its own
 * ProjectTabs, which init builds and cleanup empties and destroys. Tests that need a project call
 * addProject first and then change its state in place through project(). Prompts and dialogs are
 * answered by installed responders, so nothing waits for a user.
 */
#include "project/ProjectTabs.h"
#include "project/ReportContent.h"
#include "project/ReportLayout.h"
#include "project/ReportOptions.h"
#include "project/ReportOptionsDialog.h"

#include "core/Layer.h"
#include "core/Metatypes.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/ProjectDefaults.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QCheckBox>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

SamplingFormat stereo(double rate = 48000)
{
    // The mask 3 has two bits set, matching the channel count of 2.
    SamplingFormat format;
    format.sampleRate = rate;
    format.channels = 2;
    format.channelsMask = 3;
    return format;
}

// Only the name and the enabled and solo flags vary between layers; everything else is fixed, so
// differences in a report come from these three.
LayerPtr namedLayer(const QString& name, bool enabled = true, bool solo = false)
{
    return Layer::create(stereo(), name, enabled, solo, 1, 1.0f, QColor(Qt::red), 0, QString(), false, true);
}

HistoryEntry step(const QString& name, const QList<LayerPtr>& layers = {})
{
    HistoryEntry entry(name, QIcon());
    // Layers go in exactly in the order given, which lets a test hand them over out of tree order
    // and see whether the report sorts them.
    for (const LayerPtr& layer : layers)
        entry.addLayer(layer);
    return entry;
}

// A capture of the given colour, 8 × 4 pixels.
QPixmap capture(const QColor& colour)
{
    // The format carries an alpha channel, so a translucent colour reaches the pixmap still
    // translucent.
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(colour);
    return QPixmap::fromImage(image);
}

// Answers every box with Ok and keeps "title|text".
struct Boxes
{
    // One entry per box, in the order they appeared.
    QStringList shown;
    Boxes()
    {
        // The responder keeps a pointer to this object, so the object has to stay where it is for
        // as long as the responder is installed.
        Prompt::setResponder([this](const Prompt::Request& request) {
            shown << request.title + QLatin1Char('|') + request.text;
            return QMessageBox::Ok;
        });
    }
    // Removes the responder before the list it writes to is gone.
    ~Boxes() { Prompt::setResponder({}); }
};

} // namespace

// The report: its geometry by number, its texts from the project, its
// picture and the files it writes.
class TestReport : public QObject
{
    Q_OBJECT

private:
    // Both folders live as long as the test object, so they are shared by all tests and deleted
    // with their contents at the end.
    QTemporaryDir m_session;
    QTemporaryDir m_files;
    std::unique_ptr<ProjectTabs> m_tabs;

    // Returns a reference into the open tabs, so assignments change the project the report is made
    // from. Valid only after addProject, as it takes the first entry without checking.
    ProjectState& project() { return m_tabs->projects()[0]; }

    // Builds the state completely, layers and path included, before handing it to the tabs.
    // Without layers it gives an empty project.
    void addProject(const QList<LayerPtr>& layers)
    {
        ProjectState state = m_tabs->newProjectState();
        state.setFormat(stereo());
        for (const LayerPtr& layer : layers)
            state.layerRoot.layer(LayerRoot::Project)->appendChild(layer, false);
        state.filePath = m_files.filePath(QStringLiteral("song.kvp"));
        m_tabs->addProject(state);
    }

private slots:
    // Runs once, ahead of the first init, so the metatypes, defaults and session path are in place
    // before any ProjectTabs is built.
    void initTestCase()
    {
        registerMetatypes();
        TestSupport::setProjectDefaults();
        qApp->setProperty("sessionpath", m_session.path());
    }

    void init()
    {
        m_tabs = std::make_unique<ProjectTabs>();
        // Reports success without writing anything, which keeps backups out of these tests.
        m_tabs->setBackupWriter([](const ProjectState&) { return true; });
    }

    void cleanup()
    {
        // Closes from the last tab down, so closing one does not shift the indexes still to come.
        for (int tab = m_tabs->count() - 1; tab >= 0; --tab)
            m_tabs->close(tab, true);
        m_tabs.reset();
    }

    void layoutByNumber_data()
    {
        QTest::addColumn<int>("layers");
        QTest::addColumn<int>("legendHeight");
        // The legend has a minimum of four rows: 4 · 20 · 2 = 160 for two layers or none, while
        // five layers need 5 · 20 · 2 = 200.
        QTest::newRow("four layers or fewer") << 2 << 160;
        QTest::newRow("none") << 0 << 160;
        QTest::newRow("five layers") << 5 << 200;
    }

    void layoutByNumber()
    {
        QFETCH(int, layers);
        QFETCH(int, legendHeight);
        ReportLayout::Sections all;
        all.header = all.screenshot = all.legend = all.history = true;
        // "New" touched no layer, the next step three: m = 4.
        const ReportLayout layout(1800, 600, all, layers, {0, 3});
        // The scale is the width over 900, here 1800/900 = 2, and the unscaled header height of 80
        // becomes 160.
        QCOMPARE(layout.scale(), 2.0f);
        QCOMPARE(layout.headerHeight(), 160);
        QCOMPARE(layout.headerColumn(0), 164);
        QCOMPARE(layout.headerColumn(1), 604);
        QCOMPARE(layout.headerColumn(3), 1204);
        QCOMPARE(layout.legendHeight(), legendHeight);
        // One row on top of the m = 4 step rows makes five, each 20 high before scaling.
        QCOMPARE(layout.historyHeight(), 5 * 20 * 2);
        // A step without layers still takes a row, so the first sits at row 1 and the second
        // starts at row 2, filling rows 2 to 4 with its three layers.
        QCOMPARE(layout.stepRows(), (QVector<int>{1, 2}));
        // The sections stack without gaps: header 160 plus screenshot 600 puts the legend at 760,
        // and the history follows directly below it.
        QCOMPARE(layout.legendTop(), 760);
        QCOMPARE(layout.historyTop(), 760 + legendHeight);
        QCOMPARE(layout.height(), 160 + 600 + legendHeight + 200);

        // Without the screenshot and the header the legend comes first.
        ReportLayout::Sections legendOnly;
        legendOnly.legend = true;
        const ReportLayout bare(900, 600, legendOnly, layers, {});
        // The width of 900 gives scale 1, so the legend is half as high as above.
        QCOMPARE(bare.legendTop(), 0);
        QCOMPARE(bare.height(), legendHeight / 2);
    }

    void contentFromProject()
    {
        // The three layers separate the flags: a is enabled but not solo, b is both, and c is solo
        // but disabled. That c is still listed shows that solo outweighs enabled here.
        const LayerPtr a = namedLayer(QStringLiteral("a"));
        const LayerPtr b = namedLayer(QStringLiteral("b"), true, true);
        const LayerPtr c = namedLayer(QStringLiteral("c"), false, true);
        addProject({a, b, c});
        // Seven digits are more than the six significant ones the text keeps, hence 1e+06 in the
        // line below.
        project().format.sampleRate = 1000000;
        // "Edit" names c before a on purpose, and a is not solo, so the step's list is shown to be
        // independent of the solo filter.
        project().history = {step(QStringLiteral("New")), step(QStringLiteral("Edit"), {c, a}),
                             step(QStringLiteral("Later"), {b})};
        project().historyRow = 1;

        const ReportContent content = ReportContent::fromProject(project());
        QCOMPARE(content.sampleRateLine, QStringLiteral("Sample Rate: 1e+06Hz / 2 Channel(s)"));
        // Solo layers only, in the group's order.
        QCOMPARE(content.layers.size(), 2);
        QCOMPARE(content.layers.at(0).name, QStringLiteral("b"));
        QCOMPARE(content.layers.at(1).name, QStringLiteral("c"));
        // Nothing after the current row; a step's layers in tree order.
        QCOMPARE(content.steps.size(), 2);
        QCOMPARE(content.steps.at(1).name, QStringLiteral("Edit"));
        QCOMPARE(content.steps.at(1).layers.size(), 2);
        QCOMPARE(content.steps.at(1).layers.at(0).name, QStringLiteral("a"));
        QCOMPARE(content.steps.at(1).layers.at(1).name, QStringLiteral("c"));
        QCOMPARE(content.legend[0][0], QStringLiteral("Time:"));
        QVERIFY(content.legend[0][4].startsWith(QStringLiteral("Window: ")));
    }

    void pictureColours_data()
    {
        QTest::addColumn<bool>("whiteBackground");
        QTest::addColumn<QColor>("captured");
        QTest::addColumn<QColor>("expected");
        // Only the white background inverts the colours; the last row has it off and checks that
        // the colour stays while the alpha is dropped.
        QTest::newRow("white background: black turns white") << true << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("white background: white turns black") << true << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("translucent turns opaque") << false << QColor(200, 100, 50, 80) << QColor(200, 100, 50);
    }

    void pictureColours()
    {
        QFETCH(bool, whiteBackground);
        QFETCH(QColor, captured);
        QFETCH(QColor, expected);
        // A width of 0 keeps the capture's own size.
        QImage picture = ReportContent::preparePicture(capture(captured), whiteBackground, 0);
        QCOMPARE(picture.size(), QSize(8, 4));
        // A pixmap keeps translucent colours premultiplied: a step or two off.
        const QRgb pixel = picture.pixel(3, 2);
        QCOMPARE(qAlpha(pixel), 255);
        // With alpha 80, red 200 is stored as about 63 and comes back as about 201, hence the
        // tolerance of 2.
        QVERIFY(qAbs(qRed(pixel) - expected.red()) <= 2);
        QVERIFY(qAbs(qGreen(pixel) - expected.green()) <= 2);
        QVERIFY(qAbs(qBlue(pixel) - expected.blue()) <= 2);
        // Scaled to the width asked for, aspect kept.
        picture = ReportContent::preparePicture(capture(captured), whiteBackground, 16);
        QCOMPARE(picture.size(), QSize(16, 8));
    }

    void writesImagesAndPdfs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("start");
        // ".pdf" anywhere in the name selects PDF, even when the name ends in .png.
        QTest::newRow("pdf inside the name") << QStringLiteral("report.pdf.png") << QByteArray("%PDF");
        QTest::newRow("png") << QStringLiteral("report.png") << QByteArray("\x89PNG");
        QTest::newRow("jpg") << QStringLiteral("report.jpg") << QByteArray("\xff\xd8");
    }

    void writesImagesAndPdfs()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, start);
        addProject({namedLayer(QStringLiteral("a"))});
        project().history = {step(QStringLiteral("New"))};
        ReportOptions options;
        options.includeHeader = options.includeLegend = options.includeHistory = true;
        options.imageWidth = 300;
        const QString path = m_files.filePath(name);
        QVERIFY(m_tabs->writeReport(0, capture(Qt::black), options, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares just the leading bytes, which tell the real format whatever the file is called.
        QCOMPARE(file.read(start.size()), start);
        if (start.startsWith("\x89PNG")) {
            const QImage image(path);
            // 300 wide: the picture scaled from 8 × 4 to 300 × 150 below a
            // header of int(80 · 300/900) = 26, then legend and history.
            QCOMPARE(image.width(), 300);
            // At scale 1/3 the legend's four rows give int(80/3) = 26, and the history's two rows,
            // one on top and one for "New", give int(40/3) = 13. The total is 215.
            QCOMPARE(image.height(), 26 + 150 + 26 + 13);
        }
    }

    void emptyCaptureIsNoScreenshot()
    {
        addProject({});
        ReportOptions options;
        options.includeHeader = true;
        options.imageWidth = 900;
        const QString path = m_files.filePath(QStringLiteral("empty.png"));
        // A null pixmap drops the screenshot section instead of failing, leaving just the header,
        // 80 high at scale 1.
        QVERIFY(m_tabs->writeReport(0, QPixmap(), options, path));
        QCOMPARE(QImage(path).size(), QSize(900, 80));
    }

    void unwritableTargetIsReported()
    {
        addProject({});
        Boxes boxes;
        ReportOptions options;
        options.imageWidth = 300;
        // The parent folder does not exist, so neither the image nor the PDF can be created. Each
        // attempt returns false and shows one box with the same text.
        QVERIFY(!m_tabs->writeReport(0, capture(Qt::black), options,
                                     m_files.filePath(QStringLiteral("missing/folder/report.png"))));
        QVERIFY(!m_tabs->writeReport(0, capture(Qt::black), options,
                                     m_files.filePath(QStringLiteral("missing/folder/report.pdf"))));
        const QString error = QStringLiteral("Error Writing File|The file you selected could not be written.");
        QCOMPARE(boxes.shown, (QStringList{error, error}));
    }

    void generateReportThroughItsDialogs()
    {
        addProject({namedLayer(QStringLiteral("a"))});
        project().metaData = {{QStringLiteral("IINS"), QStringLiteral("Clinic")}};
        const MetaData before = project().metaData;
        // The slot fills the picture through the reference, so the capture is there as soon as the
        // signal returns.
        connect(m_tabs.get(), &ProjectTabs::channelsCaptureRequested, this,
                [](QPixmap& picture) { picture = capture(Qt::black); });
        const QString path = m_files.filePath(QStringLiteral("out.png"));
        QList<Prompt::FileRequest> requests;
        // Stands in for the file dialog and records each request, so the count below proves that a
        // file is asked for once.
        Prompt::setFileResponder([&](const Prompt::FileRequest& request) {
            requests << request;
            return path;
        });

        // The starting text differs from an empty field, so a field that was never read cannot
        // pass for an empty one.
        QString institute = QStringLiteral("unset");
        QString physician = QStringLiteral("unset");
        double width = 0;
        // Has to exist before generateReport, which blocks in the modal dialog. The callback
        // copies the field values out while the dialog is open, and they are compared afterwards.
        TestSupport::ModalAnswer<ReportOptionsDialog> answer(
            [&](ReportOptionsDialog* dialog) {
                institute = dialog->field(ReportOptions::Institute)->text();
                physician = dialog->field(ReportOptions::Physician)->text();
                width = dialog->widthField()->value();
                QVERIFY(dialog->screenshotBox()->isChecked());
                QVERIFY(!dialog->headerBox()->isChecked());
                QVERIFY(!dialog->pageSizeBox());
            },
            TestSupport::ModalAnswer<ReportOptionsDialog>::Close::Accept);
        QVERIFY(m_tabs->generateReport());
        Prompt::setFileResponder({});
        QVERIFY(answer.found());
        QCOMPARE(requests.size(), 1);
        QCOMPARE(institute, QStringLiteral("Clinic"));
        // The metadata holds no physician, so the field starts empty.
        QCOMPARE(physician, QString());
        // The capture is 8 pixels wide: the field starts at its lowest.
        QCOMPARE(width, 256.0);
        QCOMPARE(QImage(path).width(), 256);
        // Accepting the dialog leaves the project's metadata untouched, with no entry added for
        // the empty fields.
        QCOMPARE(project().metaData, before);
    }
};

// Creates the application object that pixmaps and dialogs need, then runs the slots. The moc
// include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
