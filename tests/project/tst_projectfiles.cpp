#include "project/BinaryProjectFile.h"
#include "project/ProjectTabs.h"
#include "project/XmlProjectFile.h"
#include "project/XmlSaveFolder.h"

#include "core/WavFile.h"

#include "tests/project/ProjectFileFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"
#include "widgets/QColorTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The files below a folder with their contents.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (info.isDir())
            {
            const QMap<QString, QByteArray> below = tree(info.filePath());
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(it.key(), it.value());
        }
        else
            files.insert(info.filePath(), contents(info.filePath()));
    }
    return files;
}

// The attribute of every element with that name, in document order.
QStringList attributes(const QByteArray& document, const QString& element, const QString& attribute)
{
    QStringList values;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == element)
            values << reader.attributes().value(attribute).toString();
    }
    return values;
}

} // namespace

// Both project files: exact round trips and re-saves, the save layout of
// the XML document, saves that fail half-way, the names a document may give
// and the texts XML cannot hold.
class TestProjectFiles : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<ProjectTabs> m_tabs;
    // Answers every message box; the cases that expect none check it.
    std::unique_ptr<PromptRecorder> m_prompts;

    QString documentPath(const QString& name) const { return m_documents->filePath(name); }

    bool write(ProjectState& state, const QString& path)
    {
        return path.endsWith(QLatin1String(".kvp")) ? m_tabs->writeBinaryProject(state, path)
                                                    : m_tabs->writeXmlProject(state, path, true);
    }

    bool read(ProjectState& state, const QString& path)
    {
        return path.endsWith(QLatin1String(".kvp")) ? m_tabs->readBinaryProject(state, path)
                                                    : m_tabs->readXmlProject(state, path, true);
    }

private slots:
    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_documents = std::make_unique<QTemporaryDir>();
        m_tabs = std::make_unique<ProjectTabs>();
        m_prompts = std::make_unique<PromptRecorder>();
    }

    void cleanup()
    {
        m_prompts.reset();
        m_tabs.reset();
        m_documents.reset();
        m_session.reset();
    }

    void writersKeepTheDepthLimit_data() { roundTrip_data(); }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("binary") << "song.kvp";
        QTest::newRow("xml") << "song.kvx";
    }

    // Every setting, sample, metadata entry and marker comes back bit for
    // bit (a spectral marker at 1234567.25 among them), the tree as it was,
    // the first child active and nothing pending; saving the reopened
    // project gives the same bytes.
    void roundTrip()
    {
        QFETCH(QString, name);
        const QString path = documentPath(name);
        ProjectState original = nestedProject();
        QVERIFY(write(original, path));
        const QMap<QString, QByteArray> saved = tree(m_documents->path());

        {
            ProjectState reopened(2);
            QVERIFY(read(reopened, path));
            QCOMPARE(ProjectSnapshot::of(reopened).differences(ProjectSnapshot::of(original)), QStringList());
            QVERIFY(!reopened.partlyRead);
            for (const LayerPtr& layer : reopened.layerRoot.allLayers())
                QVERIFY2(!layer->hasModifiedRange(), qPrintable(layer->name()));
            QCOMPARE(reopened.spectralMarkers.at(0).time, 1234567.25);

            QVERIFY(write(reopened, path));
            QCOMPARE(tree(m_documents->path()), saved);
        }
        QVERIFY(m_prompts->requests.isEmpty());
        // The copies the reader made went with the project; the original's files stay.
        QCOMPARE(m_session->files().size(), 2);
    }

    // The writers keep the depth the readers take: a layer at the limit is
    // written and read back whole; one level deeper, the save fails and the
    // file saved before stays as it was.
    void writersKeepTheDepthLimit()
    {
        QFETCH(QString, name);
        const QString path = documentPath(name);
        ProjectState state = nestedProject(10);
        const SamplingFormat format = state.format;
        LayerPtr deepest = state.layerRoot.layer(LayerRoot::Project);
        for (int level = 1; level < ProjectFileRules::MaxLayerDepth; ++level) {
            const LayerPtr group = LayerGroup::create(format, QStringLiteral("D%1").arg(level), true, false, 1, 1.0f,
                                                      QColor(Qt::gray), true, true);
            QVERIFY(deepest->appendChild(group, false));
            deepest = group;
        }
        const LayerPtr bottom = noiseLayer(format, QStringLiteral("bottom"), 0, 10, 3);
        QVERIFY(deepest->appendChild(bottom, false));
        QVERIFY(write(state, path));
        {
            ProjectState reopened(2);
            QVERIFY(read(reopened, path));
            QVERIFY(!reopened.partlyRead);
            QCOMPARE(ProjectSnapshot::of(reopened).differences(ProjectSnapshot::of(state)), QStringList());
        }

        const LayerPtr tooDeep = LayerGroup::create(format, QStringLiteral("too deep"), true, false, 1, 1.0f,
                                                    QColor(Qt::gray), true, true);
        QVERIFY(deepest->appendChild(tooDeep, false));
        QVERIFY(write(state, path));
        const QMap<QString, QByteArray> saved = tree(m_documents->path());
        QVERIFY(tooDeep->appendChild(noiseLayer(format, QStringLiteral("below"), 0, 10, 4), false));
        QVERIFY(!write(state, path));
        QCOMPARE(tree(m_documents->path()), saved);
        QVERIFY(m_prompts->requests.isEmpty());
    }

    // A document named song.kvx keeps its samples in song/layer<n>.pcm,
    // numbered over the layers that have samples; an empty layer names none.
    // Its layers read copies: editing them leaves those files alone.
    void xmlSaveLayout()
    {
        ProjectState original = nestedProject();
        const QString path = documentPath(QStringLiteral("song.kvx"));
        QVERIFY(m_tabs->writeXmlProject(original, path, true));
        QVERIFY(contents(path).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kvxml version=\"1.0\" "
                                          "processid=\""));
        QVERIFY(contents(path).contains("\n    <project "));
        QCOMPARE(attributes(contents(path), QStringLiteral("layer"), QStringLiteral("path")),
                 QStringList({"song/layer0.pcm", "song/layer1.pcm", ""}));
        QCOMPARE(QDir(documentPath(QStringLiteral("song"))).entryList(QDir::Files),
                 QStringList({"layer0.pcm", "layer1.pcm"}));
        const QByteArray layer0 = contents(documentPath(QStringLiteral("song/layer0.pcm")));
        QCOMPARE(layer0.size(), 1000 * 8);

        ProjectState reopened(2);
        QVERIFY(m_tabs->readXmlProject(reopened, path, true));
        QVERIFY(m_prompts->requests.isEmpty());
        const LayerPtr l1 = reopened.layerRoot.layer(LayerRoot::Project)->children(2).at(2);
        QCOMPARE(l1->name(), QStringLiteral("L1"));
        const std::vector<float> loud(2 * 1000, 0.9f);
        QVERIFY(l1->writeSamples(loud.data(), l1->range(false), -1, true));
        QCOMPARE(contents(documentPath(QStringLiteral("song/layer0.pcm"))), layer0);
    }

    // A backup names the layers' own files by their plain names and is
    // readable by its owner only.
    void xmlBackupMode()
    {
        ProjectState original = nestedProject();
        const QString path = m_session->filePath(QStringLiteral("backup.kvx"));
        QVERIFY(m_tabs->writeXmlProject(original, path, false));
        const QList<LayerPtr> nodes = original.layerRoot.layer(LayerRoot::Project)->children(2);
        QCOMPARE(attributes(contents(path), QStringLiteral("layer"), QStringLiteral("path")),
                 QStringList({QFileInfo(nodes.at(2)->fileName()).fileName(),
                              QFileInfo(nodes.at(3)->fileName()).fileName(), ""}));
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(attributes(contents(path), QStringLiteral("kvxml"), QStringLiteral("processid")),
                 QStringList(QString::number(QCoreApplication::applicationPid())));
    }

    void failingWriteKeepsOldFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("limit");
        // The larger project: samples of 8000 and 6008 bytes and a document
        // (or the rest of the binary file) of some 20 kB with its markers.
        for (const char* name : {"song.kvp", "song.kvx"}) {
            for (qint64 limit : {qint64(0), qint64(100), qint64(1500), qint64(7000), qint64(12000)})
                QTest::addRow("%s after %lld bytes", name, limit) << QString::fromLatin1(name) << limit;
        }
    }

    // A full disk at any point of a save fails the save and leaves the old
    // file, its sample files and the folder as they were: in the XML save
    // also when every sample file was written and the document was not.
    // A first save leaves no file or folder.
    void failingWriteKeepsOldFiles()
    {
        QFETCH(QString, name);
        QFETCH(qint64, limit);
        const QString path = documentPath(name);
        ProjectState small = nestedProject(300);
        QVERIFY(write(small, path));
        const QMap<QString, QByteArray> before = tree(m_documents->path());

        ProjectState larger = nestedProject(1000);
        for (int i = 0; i < 300; ++i)
            larger.markers.append(Marker(100 + i, Range{i, 0}, QStringLiteral("marker %1").arg(i)));
        {
            const FileSizeLimit full(limit);
            QVERIFY(full.isOk());
            QVERIFY(!write(larger, path));
            // A first save leaves nothing behind either.
            QVERIFY(!write(larger, documentPath(QStringLiteral("fresh.") + QFileInfo(name).suffix())));
        }
        QCOMPARE(tree(m_documents->path()), before);
    }

    void fullDiskAtTheEnd_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qint64>("fromEnd"); // the file size limit: this many bytes short of the new file
        QTest::addColumn<bool>("small");     // a file that fits the write buffer whole
        for (const char* writer : {"binary", "xml", "backup", "wav"}) {
            QTest::addRow("%s: half way", writer) << QString::fromLatin1(writer) << qint64(-1) << false;
            QTest::addRow("%s: last kilobyte", writer) << QString::fromLatin1(writer) << qint64(1000) << false;
            QTest::addRow("%s: last byte", writer) << QString::fromLatin1(writer) << qint64(1) << false;
            QTest::addRow("%s: small, last byte", writer) << QString::fromLatin1(writer) << qint64(1) << true;
        }
    }

    // A disk that fills up anywhere in a file, its last buffered bytes
    // included, fails the write and leaves the file it was to replace, and
    // every file beside it, byte for byte as it was.
    void fullDiskAtTheEnd()
    {
        QFETCH(QString, writer);
        QFETCH(qint64, fromEnd);
        QFETCH(bool, small);
        const QString name = writer == QLatin1String("binary") ? QStringLiteral("song.kvp")
                             : writer == QLatin1String("wav")  ? QStringLiteral("take.wav")
                                                               : QStringLiteral("song.kvx");
        const auto write = [&writer](const ProjectState& state, const QString& path) {
            if (writer == QLatin1String("binary"))
                return BinaryProjectFile::write(state, path, nullptr);
            if (writer == QLatin1String("wav")) {
                const LayerPtr l1 = state.layerRoot.layer(LayerRoot::Project)->children(2).at(2);
                return writeWavSamples(path, false, 16, l1.data());
            }
            return XmlProjectFile::write(state, path,
                                         writer == QLatin1String("xml") ? XmlProjectFile::WriteMode::Save
                                                                        : XmlProjectFile::WriteMode::Backup,
                                         nullptr);
        };
        ProjectState larger = nestedProject(small ? 100 : 1000);
        for (int i = 0; i < (small ? 0 : 300); ++i)
            larger.markers.append(Marker(100 + i, Range{i, 0}, QStringLiteral("marker %1").arg(i)));
        QTemporaryDir scratch;
        QVERIFY(write(larger, scratch.filePath(name)));
        const qint64 newSize = QFileInfo(scratch.filePath(name)).size();
        QVERIFY(!small || newSize < 16384);
        // Past the sample files of the XML save, so that its document fails.
        QVERIFY(writer != QLatin1String("xml") || newSize / 2 > (small ? 800 : 8000));

        const QString path = documentPath(name);
        {
            ProjectState old = nestedProject(small ? 50 : 300);
            QVERIFY(write(old, path));
        }
        const QMap<QString, QByteArray> before = tree(m_documents->path());
        {
            const FileSizeLimit full(fromEnd < 0 ? newSize / 2 : newSize - fromEnd);
            QVERIFY(full.isOk());
            QVERIFY(!write(larger, path));
        }
        QCOMPARE(tree(m_documents->path()), before);
    }

    void interruptedXmlSave_data()
    {
        QTest::addColumn<int>("staged");  // new sample files written beside the old ones
        QTest::addColumn<bool>("made");   // the new document staged: the save was made
        QTest::addColumn<int>("placed");  // new sample files renamed into place since
        QTest::newRow("nothing written yet") << 0 << false << 0;
        QTest::newRow("one sample file written") << 1 << false << 0;
        QTest::newRow("every sample file written") << 2 << false << 0;
        QTest::newRow("made") << 2 << true << 0;
        QTest::newRow("made, one sample file in place") << 2 << true << 1;
        QTest::newRow("made, every sample file in place") << 2 << true << 2;
    }

    // An XML save that stopped between its steps (the program was killed or
    // the disk failed) leaves one whole project: the old one until the new
    // document was made, the new one from then on, which opening completes.
    // The next save goes through.
    void interruptedXmlSave()
    {
        QFETCH(int, staged);
        QFETCH(bool, made);
        QFETCH(int, placed);
        const QString path = documentPath(QStringLiteral("song.kvx"));
        ProjectState oldProject = nestedProject(300);
        QVERIFY(m_tabs->writeXmlProject(oldProject, path, true));
        ProjectState newProject = nestedProject(1000);
        newProject.markers.append(Marker(99, Range{5, 0}, QStringLiteral("new")));
        QTemporaryDir scratch;
        const QString written = QDir(scratch.path()).filePath(QStringLiteral("song.kvx"));
        QVERIFY(m_tabs->writeXmlProject(newProject, written, true));

        // The files a save leaves at that point, as the save writes them.
        const XmlSaveFolder target(path);
        const XmlSaveFolder source(written);
        for (int n = 0; n < staged; ++n)
            QVERIFY(QFile::copy(source.samplePath(n), target.stagedSamplePath(n)));
        if (made)
            QVERIFY(QFile::copy(written, target.stagedDocumentPath()));
        for (int n = 0; n < placed; ++n) {
            QVERIFY(QFile::remove(target.samplePath(n)));
            QVERIFY(QFile::rename(target.stagedSamplePath(n), target.samplePath(n)));
        }

        const ProjectSnapshot expected = ProjectSnapshot::of(made ? newProject : oldProject);
        {
            ProjectState reopened(2);
            QVERIFY(m_tabs->readXmlProject(reopened, path, true));
            QVERIFY(!reopened.partlyRead);
            QCOMPARE(ProjectSnapshot::of(reopened).differences(expected), QStringList());
        }
        if (made)
            QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                     QStringList({"layer0.pcm", "layer1.pcm"}));

        QVERIFY(m_tabs->writeXmlProject(newProject, path, true));
        QCOMPARE(tree(m_documents->path()).value(path), contents(written));
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"layer0.pcm", "layer1.pcm"}));
        ProjectState reopened(3);
        QVERIFY(m_tabs->readXmlProject(reopened, path, true));
        QCOMPARE(ProjectSnapshot::of(reopened).differences(ProjectSnapshot::of(newProject)), QStringList());
        QVERIFY(m_prompts->requests.isEmpty());
    }

    void documentNames_data()
    {
        QTest::addColumn<bool>("copyMode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        // The outside file lies in the documents' parent folder, named by
        // "../outside.pcm", its absolute path, or a link beside the document.
        QTest::newRow("copy: beside the document") << true << "mine.pcm" << true;
        QTest::newRow("copy: in the data folder") << true << "song/mine.pcm" << true;
        QTest::newRow("copy: a link beside the document") << true << "link.pcm" << true;
        QTest::newRow("copy: another folder") << true << "other/mine.pcm" << false;
        QTest::newRow("copy: below the data folder") << true << "song/sub/mine.pcm" << false;
        QTest::newRow("copy: the parent folder") << true << "../outside.pcm" << false;
        QTest::newRow("copy: out and back") << true << "song/../mine.pcm" << false;
        QTest::newRow("copy: an absolute path") << true << "(absolute)" << false;
        QTest::newRow("in place: a plain name") << false << "mine.pcm" << true;
        QTest::newRow("in place: a link") << false << "link.pcm" << false;
        QTest::newRow("in place: a folder") << false << "song/mine.pcm" << false;
        QTest::newRow("in place: the parent folder") << false << "../outside.pcm" << false;
        QTest::newRow("in place: an absolute path") << false << "(absolute)" << false;
        QTest::newRow("in place: a missing file") << false << "gone.pcm" << false;
    }

    // What a document may name: a layer takes only an allowed name; any
    // other keeps it empty, with one warning; no file the document names
    // outside what it may use is changed or deleted, in place or not.
    void documentNames()
    {
        QFETCH(bool, copyMode);
        QFETCH(QString, name);
        QFETCH(bool, taken);
        // root/outside.pcm, and the document in root/folder, which in place
        // is the session folder, as for a backup.
        const QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("folder"));
        QVERIFY(QDir(folder).mkpath(QStringLiteral("song/sub")));
        QVERIFY(QDir(folder).mkpath(QStringLiteral("other")));
        if (!copyMode)
            qApp->setProperty("sessionpath", folder);
        const QString outside = root.filePath(QStringLiteral("outside.pcm"));
        const QByteArray frames = QByteArray(8 * 50, '\x01');
        writeFile(outside, frames);
        for (const char* own : {"mine.pcm", "song/mine.pcm", "other/mine.pcm", "song/sub/mine.pcm"})
            writeFile(QDir(folder).filePath(QLatin1String(own)), frames);
        QVERIFY(QFile::link(outside, QDir(folder).filePath(QStringLiteral("link.pcm"))));
        const QString named = name == QLatin1String("(absolute)") ? outside : name;
        const QByteArray document = QStringLiteral(
            "<?xml version=\"1.0\"?><kvxml version=\"1.0\" processid=\"0\"><project sampletype=\"1\" "
            "samplerate=\"48000\" channelstype=\"0\" channels=\"2\" channelsmask=\"3\" path=\"song.kvx\">"
            "<layer name=\"A\" enabled=\"1\" polarity=\"1\" multiplier=\"1\" color=\"0\" sampletype=\"1\" "
            "samplerate=\"48000\" channelstype=\"0\" channels=\"2\" channelsmask=\"3\" start=\"0\" path=\"%1\"/>"
            "<layer name=\"B\" enabled=\"1\" polarity=\"1\" multiplier=\"1\" color=\"0\" sampletype=\"1\" "
            "samplerate=\"48000\" channelstype=\"0\" channels=\"2\" channelsmask=\"3\" start=\"0\" path=\"\"/>"
            "</project></kvxml>").arg(named.toHtmlEscaped()).toUtf8();
        const QString path = QDir(folder).filePath(QStringLiteral("song.kvx"));
        writeFile(path, document);
        const QMap<QString, QByteArray> before = tree(root.path());

        {
            ProjectState state(1);
            QVERIFY(m_tabs->readXmlProject(state, path, copyMode));
            const QList<LayerPtr> layers = state.layerRoot.layer(LayerRoot::Project)->children(0);
            QCOMPARE(layers.size(), 2);
            QCOMPARE(layers.at(0)->range(false).length, taken ? 50 : 0);
            QCOMPARE(state.partlyRead, !taken);
        }
        QCOMPARE(m_prompts->requests.size(), taken ? 0 : 1);
        if (!taken)
            QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Damaged File"));
        QMap<QString, QByteArray> expected = before;
        // A file taken over belonged to its layer, which deleted it.
        if (!copyMode && taken)
            expected.remove(QDir(folder).filePath(name));
        QCOMPARE(tree(root.path()), expected);
    }

    // Settings in any order before the data or the count that make the
    // node, unknown chunks and sub-chunks skipped, every node taking the
    // next layer colour before its settings (also one never made), a
    // colour's alpha ignored, and a format given by the legacy chunks alone.
    void binaryChunkOrder()
    {
        using File = BinaryProjectFile;
        auto container = [](qint32 tag, const QByteArray& chunks) {
            return File::makeChunkHeader(tag, chunks.size()) + chunks;
        };
        QColorTool::resetColorCycle();
        const QColor first = QColorTool::nextColor();
        QColorTool::nextColor();
        QColorTool::nextColor();
        const QColor fourth = QColorTool::nextColor();
        QColorTool::resetColorCycle();

        const QByteArray legacy = File::makeChunk(ProjectChunkTag::LegacySampleRate, 44100)
                                  + File::makeChunk(ProjectChunkTag::LegacyChannels, 2)
                                  + File::makeChunk(ProjectChunkTag::LegacyChannelsMask, 3u);
        const QByteArray groupFormat = File::makeChunk(LayerChunkTag::LegacySampleRate, 44100)
                                       + File::makeChunk(LayerChunkTag::LegacyChannels, 2)
                                       + File::makeChunk(LayerChunkTag::LegacyChannelsMask, 3u);
        const QByteArray data = File::makeChunkHeader(LayerChunkTag::Data, 80) + QByteArray(80, '\x10');
        QByteArray bytes = QByteArray("KVP02") + legacy + File::makeChunkHeader(99, 7) + QByteArray(7, 'x');
        bytes += container(ProjectChunkTag::Layer, File::makeChunk(LayerChunkTag::Start, qint64(10))
                                                       + File::makeChunkHeader(77, 3) + "abc"
                                                       + File::makeChunk(LayerChunkTag::Name, QStringLiteral("B"))
                                                       + File::makeChunk(LayerChunkTag::Solo, 1) + data);
        bytes += container(ProjectChunkTag::Layer, File::makeChunk(LayerChunkTag::Name, QStringLiteral("never")));
        bytes += container(ProjectChunkTag::LayerGroup,
                           File::makeChunk(LayerChunkTag::Color, 0x80FF0000u) + groupFormat
                               + File::makeChunk(LayerChunkTag::Open, 0)
                               + File::makeChunk(LayerChunkTag::Name, QStringLiteral("G"))
                               + File::makeChunk(LayerChunkTag::Count, 1));
        bytes += container(ProjectChunkTag::Layer, data + File::makeChunk(LayerChunkTag::Name, QStringLiteral("late")));
        const QString path = documentPath(QStringLiteral("order.kvp"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();

        ProjectState state(1);
        QVERIFY(m_tabs->readBinaryProject(state, path));
        QVERIFY(m_prompts->requests.isEmpty());
        SamplingFormat expected = stereo(44100.0, 3);
        QCOMPARE(state.format, expected);
        const ProjectSnapshot read = ProjectSnapshot::of(state);
        QCOMPARE(read.nodes.size(), 3);
        QCOMPARE(read.nodes[0].name, QStringLiteral("B"));
        QCOMPARE(read.nodes[0].color, first.rgba());
        QCOMPARE(read.nodes[0].start, qint64(10));
        QVERIFY(read.nodes[0].solo);
        QCOMPARE(read.nodes[0].frames(), qint64(10));
        QCOMPARE(read.nodes[1].name, QStringLiteral("G"));
        QCOMPARE(read.nodes[1].color, QColor(Qt::red).rgba());
        QVERIFY(!read.nodes[1].open);
        QCOMPARE(read.nodes[2].name, QString());
        QCOMPARE(read.nodes[2].depth, 2);
        QCOMPARE(read.nodes[2].color, fourth.rgba());
    }

    // Control characters, lone surrogates and the two non-characters are
    // written as U+FFFD, so the reader reads on to the last layer.
    void textsXmlCannotHold()
    {
        ProjectState state = nestedProject(20);
        const LayerPtr g1 = state.layerRoot.layer(LayerRoot::Project)->children(0).at(0);
        plain(g1)->m_name = QStringLiteral("a\x01") + QChar(0xD800) + QStringLiteral("b") + QChar(0xFFFE)
                            + QStringLiteral("\U0001F3B5");
        state.markers[0].description = QStringLiteral("bell\x07");
        state.metaData.insert(QStringLiteral("ICOP"), QString(QChar(0xFFFF)));
        const QString path = documentPath(QStringLiteral("song.kvx"));
        QVERIFY(m_tabs->writeXmlProject(state, path, true));

        ProjectState reopened(2);
        QVERIFY(m_tabs->readXmlProject(reopened, path, true));
        QVERIFY(m_prompts->requests.isEmpty());
        const QChar replacement(QChar::ReplacementCharacter);
        const QList<LayerPtr> nodes = reopened.layerRoot.layer(LayerRoot::Project)->children(2);
        QCOMPARE(nodes.size(), 5);
        QCOMPARE(nodes.at(0)->name(), QStringLiteral("a") + replacement + replacement + QStringLiteral("b")
                                          + replacement + QStringLiteral("\U0001F3B5"));
        QCOMPARE(reopened.markers.at(0).description, QStringLiteral("bell") + replacement);
        QCOMPARE(reopened.metaData.value(QStringLiteral("ICOP")), QString(replacement));
        QCOMPARE(nodes.at(4)->name(), QStringLiteral("E"));
    }
};

QTEST_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
