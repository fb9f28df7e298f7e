/*
 * Feeds the two project file readers damaged, foreign and unreadable input and checks the result,
 * the kept nodes, the messages shown and the files in the session folder. Small builders put
 * together binary files from nested chunks and XML documents from text templates; a test saves the
 * bytes in a temporary folder, and the suffix of the name picks the reader. The session folder,
 * the document folder and the message recorder are made anew for each data row. Where session
 * files are counted after a read, the project state sits in an inner scope, because it has to be
 * destroyed before the count means anything.
 */
#include "core/ChannelMapping.h"
#include "project/BinaryProjectFile.h"
#include "project/ProjectTabs.h"
#include "project/SampleCopy.h"
#include "project/XmlProjectFile.h"

#include "tests/project/ProjectFileFixture.h"
#include "tests/support/AddressSpaceLimit.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace TestSupport;

namespace {

using File = BinaryProjectFile;

// Nests chunks: the header takes its size from the chunks given, so the outer size is right even
// when an inner one is deliberately wrong. That keeps the damage of a row in one place.
QByteArray container(qint32 tag, const QByteArray& chunks)
{
    return File::makeChunkHeader(tag, chunks.size()) + chunks;
}

// The chunks that describe a format, used both for the project and inside a group. The mask stays
// 3 (bits 0 and 1, two channels) whatever `channels` says, so a row that passes 100 changes the
// channel count alone.
QByteArray formatChunks(int channels = 2, double rate = 48000.0, int sampleType = 1)
{
    return File::makeChunk(ProjectChunkTag::SampleType, sampleType)
           + File::makeChunk(ProjectChunkTag::SampleRate, rate) + File::makeChunk(ProjectChunkTag::ChannelsType, 0)
           + File::makeChunk(ProjectChunkTag::Channels, channels)
           + File::makeChunk(ProjectChunkTag::ChannelsMask, quint64(3));
}

// A stereo layer of `frames` frames; `settings` come before its data.
QByteArray layer(const QString& name, qint64 frames = 10, const QByteArray& settings = QByteArray())
{
    // 8 bytes a frame for the two channels, so the default 10 frames make 80 bytes. With 0 frames
    // the data chunk is still there, with size 0.
    const QByteArray samples(int(frames * 8), '\x3f');
    return container(ProjectChunkTag::Layer, File::makeChunk(LayerChunkTag::Name, name) + settings
                                                 + File::makeChunkHeader(LayerChunkTag::Data, samples.size())
                                                 + samples);
}

// Holds no children itself: the count says how many of the nodes that follow in the file belong to
// it. A test can therefore promise more children than there are, or a negative number, without
// touching the rest of the file.
QByteArray group(const QString& name, int count)
{
    return container(ProjectChunkTag::LayerGroup, File::makeChunk(LayerChunkTag::Name, name) + formatChunks()
                                                      + File::makeChunk(LayerChunkTag::Count, count));
}

// Magic, format, then the nodes. There is no revision chunk, so the reader asks for no end mark,
// and a row built with this is damaged only by what the row puts in.
QByteArray binaryProject(const QByteArray& chunks, const QByteArray& format = formatChunks())
{
    return QByteArray("KVP02") + format + chunks;
}

// The name goes into the attribute unescaped, which lets a row pass an entity reference such as
// "&j;" as a name. Name and extra are filled in by a single arg() call, so a "%2" within a name
// would not be taken for a placeholder.
QString xmlLayer(const QString& name, const QString& extra = QString())
{
    return QStringLiteral("<layer name=\"%1\" enabled=\"1\" polarity=\"1\" multiplier=\"1\" color=\"0\" "
                          "sampletype=\"1\" samplerate=\"48000\" channelstype=\"0\" channels=\"2\" channelsmask=\"3\" "
                          "start=\"0\" path=\"\" %2/>")
        .arg(name, extra);
}

// The count is text, not a number, so that a row can give one that fits no 32-bit integer. As in
// the binary file, the children are the elements that follow, not nested ones.
QString xmlGroup(const QString& name, const QString& count)
{
    return QStringLiteral("<layergroup name=\"%1\" enabled=\"1\" polarity=\"1\" multiplier=\"1\" color=\"0\" "
                          "sampletype=\"1\" samplerate=\"48000\" channelstype=\"0\" channels=\"2\" "
                          "channelsmask=\"3\" open=\"1\" count=\"%2\"/>")
        .arg(name, count);
}

// `project` stands in for the channels attribute of the project element, and `prologue` goes
// between the XML declaration and the root element, the place for a DOCTYPE. arg() is applied to
// the project element's text before the body is added, so a percent sign in the body is left
// alone.
QByteArray xmlProject(const QString& body, const QString& project = QStringLiteral("channels=\"2\""),
                      const QString& prologue = QString())
{
    return (QStringLiteral("<?xml version=\"1.0\"?>") + prologue
            + QStringLiteral("<kvxml version=\"1.0\" processid=\"0\"><project sampletype=\"1\" samplerate=\"48000\" "
                             "channelstype=\"0\" %1 channelsmask=\"3\" path=\"p\">")
                  .arg(project)
            + body + QStringLiteral("</project></kvxml>"))
        .toUtf8();
}

// The offsets of every size field of a binary file's chunks and of every
// group's count.
void chunkFields(const QByteArray& bytes, qint64 begin, qint64 end, bool inside, QList<qint64>* sizes,
                 QList<qint64>* counts)
{
    qint64 at = begin;
    // A header is 12 bytes: a 4-byte tag and an 8-byte size, both little-endian. The walk follows
    // each size as it stands, so it is meant for a file fresh from the writer, before any
    // mutation.
    while (end - at >= 12) {
        const qint32 tag = qFromLittleEndian<qint32>(bytes.constData() + at);
        const qint64 size = qFromLittleEndian<qint64>(bytes.constData() + at + 4);
        sizes->append(at + 4);
        // The count is the chunk's content, so it starts right behind the header. The tag is
        // compared only inside a container, since the same number may mean something else at the
        // top level.
        if (inside && tag == LayerChunkTag::Count)
            counts->append(at + 12);
        // At the top level, tags from Layer upwards are treated as containers and walked one level
        // down. `inside` is true there, so the recursion goes no deeper than that.
        if (!inside && tag >= ProjectChunkTag::Layer)
            chunkFields(bytes, at + 12, at + 12 + size, true, sizes, counts);
        // The size does not include the header: a chunk at 5 with size 4 is followed by one at 5 +
        // 12 + 4 = 21.
        at += 12 + size;
    }
}

// A layer tree in pre-order: -1 a layer, n >= 0 a group of n direct children.
using TreeShape = QVector<int>;

// Groups nested `depth` - 1 deep, each holding the next, the last holding a
// layer: the layer lies `depth` levels below the project group.
TreeShape chain(int depth)
{
    // chain(3) gives {1, 1, -1}: a group at level 1, a group at level 2 and the layer at level 3.
    // The depth must be at least 1, which gives the layer alone.
    TreeShape shape(depth - 1, 1);
    shape.append(-1);
    return shape;
}

// Groups nested `depth` - 1 deep, each holding two layers and the next
// group (the last only its two layers, `depth` levels down), beside `width`
// layers.
TreeShape wideAndDeep(int depth, int width)
{
    TreeShape shape;
    // Runs depth - 2 times. The two layers are written before the next group, so in pre-order that
    // group is the third child of the one before it. For depth 4 and width 0 the result is {3, -1,
    // -1, 3, -1, -1, 2, -1, -1}.
    for (int level = 2; level < depth; ++level)
        shape << 3 << -1 << -1;
    shape << 2 << -1 << -1;
    // The wide part comes last: by then the counts of all groups are used up, so these layers fall
    // to the project group.
    return shape + TreeShape(width, -1);
}

// The shape as a binary file or a document, after a layer "A" with samples
// (in "A.pcm" beside the document).
QByteArray binaryTree(const TreeShape& shape)
{
    // Only "A" carries samples. The others are made with 0 frames, which keeps 20,000 layers small
    // and lets the test expect exactly one session file.
    QByteArray chunks = layer(QStringLiteral("A"));
    for (int i = 0; i < shape.size(); ++i)
        chunks += shape.at(i) < 0 ? layer(QStringLiteral("N%1").arg(i), 0) : group(QStringLiteral("N%1").arg(i), shape.at(i));
    return binaryProject(chunks);
}

QByteArray xmlTree(const TreeShape& shape)
{
    // Gives "A" a path to its samples, while the other layers keep the empty one. The caller has
    // to save "A.pcm" in the same folder as the document before reading.
    QString body = xmlLayer(QStringLiteral("A")).replace(QLatin1String("path=\"\""), QLatin1String("path=\"A.pcm\""));
    for (int i = 0; i < shape.size(); ++i)
        body += shape.at(i) < 0 ? xmlLayer(QStringLiteral("N%1").arg(i))
                                : xmlGroup(QStringLiteral("N%1").arg(i), QString::number(shape.at(i)));
    return xmlProject(body);
}

TreeShape shapeOf(const ProjectState& state)
{
    TreeShape shape;
    // The comparison with a shape needs children(2) to give the whole tree in pre-order and
    // children(0) the direct children only. A group without children becomes 0, which stays
    // distinct from a layer's -1.
    for (const LayerPtr& node : state.layerRoot.layer(LayerRoot::Project)->children(2))
        shape << (node->isGroup() ? node->children(0).size() : -1);
    return shape;
}

// KORVANE_FUZZ_INPUTS and KORVANE_FUZZ_SEED, for long runs by hand.
qint64 environmentNumber(const char* name, qint64 fallback)
{
    bool ok = false;
    // An unset variable reads as an empty string, which does not convert, so it gives the fallback
    // just as text that is no number does.
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

// Files from outside: damaged binary files and documents of each kind stop
// at the damage and keep what was valid, with one warning; files that are no
// project are refused with one message; every truncation and thousands of
// seeded mutations of real files give a project or one message, never a
// crash, a hang, a huge allocation or a session file left behind.
class TestProjectFileInput : public QObject
{
    Q_OBJECT

private:
    // These three live for one data row. The session folder is made first and dropped last, so it
    // is there for as long as the others are.
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<QTemporaryDir> m_documents;
    std::unique_ptr<PromptRecorder> m_prompts;

    // Returns the full path, or an empty string if the file could not be opened or not all bytes
    // were taken. The file is closed when the function returns, so a reader finds it complete.
    QString save(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_documents->filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    // The suffix alone decides, never the content, so a row picks its reader by the file name it
    // gives. No parent window is passed; the test that needs one calls the binary reader directly.
    static ProjectRead read(ProjectState& state, const QString& path)
    {
        return path.endsWith(QLatin1String(".kvp"))
                   ? BinaryProjectFile::read(state, path, nullptr)
                   : XmlProjectFile::read(state, path, XmlProjectFile::ReadMode::Copy, nullptr);
    }

    // Flat and in pre-order, so a layer inside a group follows the group's name: "A", "G", "B"
    // with "B" in "G".
    static QStringList nodeNames(const ProjectState& state)
    {
        QStringList names;
        for (const LayerPtr& node : state.layerRoot.layer(LayerRoot::Project)->children(2))
            names << node->name();
        return names;
    }

    // Each row must make the reader return Partial, and `kept` lists the nodes that remain. Where
    // a valid "B" follows the damage but is not in the list, the row shows that reading does not
    // pick up again behind it.
    void addDamageRows()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("kept");
        const QByteArray a = layer(QStringLiteral("A"));
        const QByteArray b = layer(QStringLiteral("B"));
        auto binaryRow = [](const char* row, const QByteArray& bytes, const QStringList& kept) {
            QTest::addRow("binary: %s", row) << "p.kvp" << bytes << kept;
        };
        // The writer always puts the format first.
        binaryRow("only the magic", QByteArray("KVP02"), {});
        // Tag 16 is read as a layer: the row with a second data sub-chunk uses it too and gets a
        // nameless layer.
        binaryRow("negative size", binaryProject(a + File::makeChunkHeader(16, -5) + b), {"A"});
        binaryRow("size past the end", binaryProject(a + File::makeChunkHeader(16, 1000000000000LL)), {"A"});
        // The outer size is right, 12 + 2 = 14 bytes, and the inner one claims 100. A size has to
        // be held against the end of its container, not only the end of the file.
        binaryRow("size past its container",
                  binaryProject(a + container(16, File::makeChunkHeader(LayerChunkTag::Name, 100) + "ab")), {"A"});
        // Added to any offset above 0, this size overflows a qint64, so a check of the form offset
        // + size against the end would not catch it reliably. It has to be compared with the bytes
        // left.
        binaryRow("largest size", binaryProject(a + File::makeChunkHeader(16, std::numeric_limits<qint64>::max())),
                  {"A"});
        // 5 bytes are less than the 12 of a header, so there is neither a whole tag and size nor a
        // clean end.
        binaryRow("header cut off", binaryProject(a + QByteArray(5, '\0')), {"A"});
        // 524,289 characters of two bytes each, as QString holds them, are 1,048,578 bytes, two
        // more than 1 MiB.
        binaryRow("text over 1 MiB", binaryProject(a + layer(QString(524289, QLatin1Char('x'))) + b), {"A"});
        // Too large a count does not cost the group: "G" stays and takes "B" as a child, and the
        // children that never come make the read partial. A negative count, in the next row, drops
        // the group itself.
        binaryRow("count beyond the file", binaryProject(a + group(QStringLiteral("G"), 1000000) + b), {"A", "G", "B"});
        binaryRow("negative count", binaryProject(a + group(QStringLiteral("G"), -1) + b), {"A"});
        // The first 8 bytes of data, one stereo frame, are valid, so the layer is kept, with an
        // empty name as it has no name chunk. The "B" behind it is not read.
        binaryRow("a second data sub-chunk",
                  binaryProject(a + container(16, File::makeChunkHeader(LayerChunkTag::Data, 8) + QByteArray(8, '\0')
                                                      + File::makeChunkHeader(LayerChunkTag::Data, 8)
                                                      + QByteArray(8, '\0'))
                                + b),
                  {"A", ""});
        binaryRow("sample type 3", binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::SampleType, 3))),
                  {"A"});
        binaryRow("rate not a number",
                  binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::SampleRate, std::nan("")))), {"A"});
        // 65 is one more than the bits of the 64-bit channel mask.
        binaryRow("65 channels", binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::Channels, 65))),
                  {"A"});
        // A format that is refused leaves no project to put nodes in, so not even the valid "A" is
        // kept. The infinite rate in the next row ends the same way.
        binaryRow("a project of 100 channels", binaryProject(a, formatChunks(100)), {});
        binaryRow("a project of infinite rate", binaryProject(a, formatChunks(2, INFINITY)), {});
        // 44,100 is a fine rate in itself; the layer is refused because the project group around
        // it has 48,000.
        binaryRow("a layer its group refuses",
                  binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::SampleRate, 44100.0))), {"A"});
        binaryRow("a value cut short",
                  binaryProject(a + layer("B", 10, File::makeChunkHeader(LayerChunkTag::Enabled, 2) + "\1\0") + b),
                  {"A"});
        binaryRow("a start out of reach",
                  binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::Start, qint64(1) << 62))), {"A"});
        // The revision chunk promises an end mark. All nodes are valid and kept, and the missing
        // mark alone makes the read partial.
        binaryRow("a revision without its end mark",
                  binaryProject(File::makeChunk(ProjectChunkTag::Revision, 1) + a + b), {"A", "B"});
        // The layer's seconds value of 1e300 is passed over and "B" is kept. The marker behind it,
        // at position 2^62, is what makes the read partial, which each row here has to be.
        binaryRow("seconds out of reach are left",
                  binaryProject(a + layer("B", 10, File::makeChunk(LayerChunkTag::StartSeconds, 1e300))
                                + container(48, File::makeChunk(MarkerChunkTag::Position, qint64(1) << 62))),
                  {"A", "B"});

        auto xmlRow = [](const char* row, const QByteArray& bytes, const QStringList& kept) {
            QTest::addRow("xml: %s", row) << "p.kvx" << bytes << kept;
        };
        const QString xa = xmlLayer(QStringLiteral("A"));
        const QByteArray whole = xmlProject(xa + xmlLayer(QStringLiteral("B")));
        // The tag up to the name is 15 characters, so 20 characters cut the file inside the next
        // attribute name, after "enab".
        xmlRow("cut short", whole.left(whole.indexOf("<layer name=\"B\"") + 20), {"A"});
        xmlRow("malformed", xmlProject(xa + "<layer name=\"B\" <></layer>"), {"A"});
        // The number is beyond the largest 32-bit integer, 2,147,483,647. The outcome must match
        // the binary row: the group is kept and so is the layer after it.
        xmlRow("count beyond the document", xmlProject(xa + xmlGroup("G", "99999999999") + xmlLayer("B")),
               {"A", "G", "B"});
        xmlRow("negative count", xmlProject(xa + xmlGroup("G", "-1") + xmlLayer("B")), {"A"});
        xmlRow("65 channels", xmlProject(xa + xmlLayer("B").replace("channels=\"2\"", "channels=\"65\"")), {"A"});
        xmlRow("a project of 100 channels", xmlProject(xa, "channels=\"100\""), {});
        xmlRow("a layer its group refuses",
               xmlProject(xa + xmlLayer("B").replace("samplerate=\"48000\"", "samplerate=\"44100\"")), {"A"});
        // This start still fits a qint64, whose largest value is about 9.22e18, so it is not the
        // conversion to a number that has to refuse it.
        xmlRow("a start out of reach",
               xmlProject(xa + xmlLayer("B").replace("start=\"0\"", "start=\"9000000000000000000\"")), {"A"});
        xmlRow("a marker out of reach",
               xmlProject(xa + "<marker id=\"1\" position=\"0\" length=\"-4\"/>" + xmlLayer("B")), {"A"});
        xmlRow("text over 1 MiB", xmlProject(xa + xmlLayer(QString(524289, QLatin1Char('x'))) + xmlLayer("B")),
               {"A"});
        QString entities = QStringLiteral("<!DOCTYPE kvxml [<!ENTITY a \"aaaaaaaaaa\">");
        // Each entity is ten times the one before: "a" is 10 characters, "b" 100, and "j", the
        // tenth, 10^10. The document itself stays tiny, so only a bound on the expansion can stop
        // the reader in time.
        for (char level = 'b'; level <= 'j'; ++level)
            entities += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                            .arg(QLatin1Char(level))
                            .arg(QLatin1Char(char(level - 1)));
        entities += QStringLiteral("]>");
        xmlRow("entities that grow without bound",
               xmlProject(xa + xmlLayer(QStringLiteral("&j;")) + xmlLayer("B"), "channels=\"2\"", entities), {"A"});
    }

private slots:
    // Qt Test calls this before each data row, so the number of messages and the session files
    // that a test compares belong to that row alone.
    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_documents = std::make_unique<QTemporaryDir>();
        m_prompts = std::make_unique<PromptRecorder>();
    }

    // Takes things down in the opposite order to init(), the session folder last.
    void cleanup()
    {
        m_prompts.reset();
        m_documents.reset();
        m_session.reset();
    }

    void damage_data() { addDamageRows(); }

    // Reading stops at the damage and keeps the nodes before it, warns
    // once, marks the project, and leaves no session file once it is gone.
    void damage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, kept);
        const QString path = save(name, bytes);
        {
            ProjectState state(1);
            QCOMPARE(read(state, path), ProjectRead::Partial);
            QCOMPARE(nodeNames(state), kept);
            QVERIFY(state.partlyRead);
        }
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(m_prompts->requests.at(0).kind, Prompt::Kind::Warning);
        QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Damaged File"));
        QCOMPARE(m_prompts->requests.at(0).text, QStringLiteral("Part of the project could not be read."));
        QCOMPARE(m_session->files(), QStringList());
    }

    void treeShapes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TreeShape>("shape");
        QTest::addColumn<int>("kept"); // nodes read, "A" among them
        // Taken from the rules the readers use, so the rows move along when the limit is changed.
        const int limit = ProjectFileRules::MaxLayerDepth;
        for (const char* name : {"p.kvp", "p.kvx"}) {
            // Counting "A", a chain at the limit has limit + 1 nodes. The chain one longer has
            // limit + 2, and its last node, the layer, lies too deep and is dropped, so both rows
            // keep the same number.
            QTest::addRow("%s: chain at the limit", name) << name << chain(limit) << limit + 1;
            QTest::addRow("%s: chain one past the limit", name) << name << chain(limit + 1) << limit + 1;
            QTest::addRow("%s: 20,000 siblings", name) << name << TreeShape(20000, -1) << 20001;
            // Each of the limit - 1 nested groups counts for 3, itself and its two layers; the
            // 2,000 siblings and "A" add 2,001. With a limit of 4 that would be 9 + 2,001 = 2,010.
            QTest::addRow("%s: wide and deep", name) << name << wideAndDeep(limit, 2000) << 3 * (limit - 1) + 2001;
        }
    }

    // Trees of any shape up to the depth limit read whole, quickly; a node
    // past it is damage: what came before it stays, one warning, and no
    // session file once the project is gone.
    void treeShapes()
    {
        QFETCH(QString, name);
        QFETCH(TreeShape, shape);
        QFETCH(int, kept);
        const bool binary = name.endsWith(QLatin1String(".kvp"));
        // 80 bytes are 10 frames of 8 bytes, the same samples that "A" carries within the binary
        // file.
        if (!binary)
            QVERIFY(!save(QStringLiteral("A.pcm"), QByteArray(80, '\x3f')).isEmpty());
        const QString path = save(name, binary ? binaryTree(shape) : xmlTree(shape));
        // The shape does not contain "A", hence the 1. If fewer nodes are kept than that, the row
        // expects damage.
        const bool whole = kept == shape.size() + 1;
        {
            ProjectState state(1);
            QCOMPARE(read(state, path), whole ? ProjectRead::Complete : ProjectRead::Partial);
            const TreeShape read = shapeOf(state);
            QCOMPARE(read.size(), kept);
            if (whole)
                QCOMPARE(read, TreeShape{-1} + shape);
            // The samples of "A" are the only ones, so one file is right for every shape; a file
            // for each empty layer would show here as thousands.
            QCOMPARE(m_session->files().size(), 1);
        }
        QCOMPARE(m_prompts->requests.size(), whole ? 0 : 1);
        if (!whole) {
            QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Damaged File"));
            QCOMPARE(m_prompts->requests.at(0).text, QStringLiteral("Part of the project could not be read."));
        }
        QCOMPARE(m_session->files(), QStringList());
    }

    void missingMask_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray binary = binaryProject(layer(QStringLiteral("A")) + group(QStringLiteral("G"), 1)
                                                + layer(QStringLiteral("B")));
        // The mask chunk as it stands in the file, found again by its bytes. replace() changes
        // each occurrence, so both the project's format and that of the group "G" lose their mask.
        // It works in place, which is why the rows first copy the constant bytes.
        const QByteArray mask = File::makeChunk(ProjectChunkTag::ChannelsMask, quint64(3));
        QTest::newRow("binary: mask 0")
            << "p.kvp" << QByteArray(binary).replace(mask, File::makeChunk(ProjectChunkTag::ChannelsMask, quint64(0)));
        const QByteArray xml = xmlProject(xmlLayer(QStringLiteral("A")) + xmlGroup(QStringLiteral("G"), "1")
                                          + xmlLayer(QStringLiteral("B")));
        QTest::newRow("xml: mask 0") << "p.kvx" << QByteArray(xml).replace("channelsmask=\"3\"", "channelsmask=\"0\"");
        // The leading space goes with the attribute, so the tag stays well-formed. Project, group
        // and layers all lose it, where the row before sets it to 0 in each.
        QTest::newRow("xml: no mask") << "p.kvx" << QByteArray(xml).replace(" channelsmask=\"3\"", "");
    }

    // A format with a channel mask of 0, or a document without one, takes
    // the default mask of its channels in either file: the project opens
    // whole, and saved in the other file it reads back the same. (A binary
    // file always has the mask chunks: one without them was cut.)
    void missingMask()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        ProjectState first(1);
        QCOMPARE(read(first, save(name, bytes)), ProjectRead::Complete);
        // 0 and 2 are the channels type and the channel count that the builders write by default.
        QCOMPARE(first.format.channelsMask, ChannelMapping::defaultMask(0, 2));
        QCOMPARE(nodeNames(first), (QStringList{"A", "G", "B"}));

        const bool binary = name.endsWith(QLatin1String(".kvp"));
        // Written in the other format, so the mask that was filled in has to come through that
        // writer and its reader as well.
        const QString other = m_documents->filePath(binary ? QStringLiteral("q.kvx") : QStringLiteral("q.kvp"));
        QVERIFY(binary ? XmlProjectFile::write(first, other, XmlProjectFile::WriteMode::Save, nullptr)
                       : BinaryProjectFile::write(first, other, nullptr));
        ProjectState second(2);
        QCOMPARE(read(second, other), ProjectRead::Complete);
        // Compares the two projects as a whole, with the differences listed by name, so a failure
        // says what was lost on the way.
        QCOMPARE(ProjectSnapshot::of(second).differences(ProjectSnapshot::of(first)), QStringList());
        QVERIFY(m_prompts->requests.isEmpty());
    }

    // The message about a damaged file comes up alone: the progress dialog
    // of the read that found the damage is gone by then. Left up (window
    // modal, without a button), a window manager keeps it over the message,
    // where it takes every click and key and the program hangs.
    void damageMessageComesUpAlone()
    {
        const QString good = m_documents->filePath(QStringLiteral("good.kvp"));
        {
            ProjectState original = nestedProject(4000);
            QVERIFY(BinaryProjectFile::write(original, good, nullptr));
        }
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Cut inside a layer's samples, well before the end the progress
        // would reach.
        const QByteArray bytes = file.readAll();
        // Half of the file leaves the final size fields pointing past the end, and the read has to
        // show and drop its progress dialog before it reports that.
        const QString cut = save(QStringLiteral("cut.kvp"), bytes.left(bytes.size() / 2));
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        m_prompts.reset(); // the real message box

        // Answered by a key through the window system, which drops keys for
        // a window that a modal one blocks; after some seconds the box is
        // closed directly, so that a failure does not hang.
        int keys = 0;
        bool forced = false;
        QStringList alsoUp;
        QTimer answer;
        // read() does not return while the box is open, so nothing after the call could answer it.
        // The timer fires from the event loop that the box runs meanwhile.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget* widget : windows) {
                // A box that is not yet visible or has no native window cannot take a key, so this
                // tick passes and the next one tries again.
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible() || !box->windowHandle())
                    continue;
                for (QWidget* other : windows) {
                    // Notes the class of any other visible modal window at this moment, before the
                    // key is sent, because the answer may close the box and change what is up.
                    if (other != box && other->isVisible() && other->isModal())
                        alsoUp << other->metaObject()->className();
                }
                // 200 ticks of 20 ms are about 4 seconds. From then on the box is closed without a
                // key and `forced` fails the test after the read has returned.
                if (++keys > 200) {
                    forced = true;
                    box->done(QMessageBox::Ok);
                } else {
                    QTest::keyClick(box->windowHandle(), Qt::Key_Return);
                }
                // The key may have closed the box, so the list of windows is not walked any
                // further.
                return;
            }
        });
        // Has to run before the read starts, since the read blocks until its message is answered.
        answer.start(20);
        ProjectState state(1);
        QCOMPARE(BinaryProjectFile::read(state, cut, &window), ProjectRead::Partial);
        answer.stop();
        // The read is over, so the recorder takes the place of the real box again.
        m_prompts = std::make_unique<PromptRecorder>();
        QVERIFY(!forced);
        QVERIFY(keys >= 1);
        QCOMPARE(alsoUp, QStringList());
    }

    void notAProject_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString unsupported = QStringLiteral("Unsupported");
        const QString opening = QStringLiteral("Error Opening Project");
        const QString pcm = QStringLiteral("You can try recovering the project using the .pcm files");
        QTest::newRow("binary: obsolete") << "p.kvp" << QByteArray("KVP01") + formatChunks() << unsupported
                                          << "Obsolete encoding. Try resaving your project with an older version.";
        QTest::newRow("binary: other magic") << "p.kvp" << QByteArray("RIFF....WAVE") << unsupported
                                             << "Unsupported file format.";
        QTest::newRow("binary: shorter than the magic") << "p.kvp" << QByteArray("KVP") << unsupported
                                                        << "Unsupported file format.";
        // The search text includes "processid" so that it matches the root element only. The XML
        // declaration also says version="1.0" and must stay as it is, or the document would fail
        // for another reason.
        QTest::newRow("xml: version 2.0")
            << "p.kvx" << xmlProject(QString()).replace("version=\"1.0\" processid", "version=\"2.0\" processid")
            << opening << pcm;
        QTest::newRow("xml: second element not project")
            << "p.kvx" << QByteArray("<kvxml version=\"1.0\"><layer/></kvxml>") << opening << pcm;
        // The binary magic in a file named .kvx: the name has sent it to the XML reader, which
        // reports it as no document rather than as a binary project.
        QTest::newRow("xml: no XML") << "p.kvx" << QByteArray("KVP02 not a document") << opening << pcm;
    }

    void notAProject()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, text);
        ProjectState state(1);
        QCOMPARE(read(state, save(name, bytes)), ProjectRead::Failed);
        QCOMPARE(m_prompts->requests.size(), 1);
        // Critical and Failed go together where nothing could be opened, while a damaged file that
        // is partly kept gives a warning.
        QCOMPARE(m_prompts->requests.at(0).kind, Prompt::Kind::Critical);
        QCOMPARE(m_prompts->requests.at(0).title, title);
        QCOMPARE(m_prompts->requests.at(0).text, text);
    }

    // A file that is not there, a folder and a pipe are refused without a
    // message (and without waiting for the pipe's writer).
    void unreadable()
    {
        const QString pipe = m_documents->filePath(QStringLiteral("pipe.kvp"));
        // Opening a pipe for reading waits until someone opens it for writing, and here nobody
        // does. A reader that opened it before looking at the kind of file would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QDir(m_documents->path()).mkdir(QStringLiteral("folder.kvx")));
        for (const char* name : {"missing.kvp", "missing.kvx", "pipe.kvp", "folder.kvx"}) {
            ProjectState state(1);
            QCOMPARE(read(state, m_documents->filePath(QLatin1String(name))), ProjectRead::Failed);
        }
        QVERIFY(m_prompts->requests.isEmpty());
    }

    void sessionCopyFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("binary") << "song.kvp";
        QTest::newRow("xml") << "song.kvx";
    }

    // Samples that cannot be copied into the session folder (a full disk)
    // fail the read with one message, and leave no session file.
    void sessionCopyFails()
    {
        QFETCH(QString, name);
        const QString path = m_documents->filePath(name);
        {
            // In a scope of its own, so that the original's session files are gone before the read
            // and cannot be mistaken for ones the read left behind.
            ProjectState original = nestedProject(1000);
            QVERIFY(name.endsWith(QLatin1String(".kvp"))
                        ? BinaryProjectFile::write(original, path, nullptr)
                        : XmlProjectFile::write(original, path, XmlProjectFile::WriteMode::Save, nullptr));
        }
        {
            // Set after the project has been written, so that the limit meets the copies made by
            // the read and not the file under test. The scope ends it before the checks.
            const FileSizeLimit full(4000);
            QVERIFY(full.isOk());
            ProjectState state(1);
            QCOMPARE(read(state, path), ProjectRead::Failed);
        }
        QCOMPARE(m_prompts->requests.size(), 1);
        QCOMPARE(m_prompts->requests.at(0).kind, Prompt::Kind::Critical);
        QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Error Opening Project"));
        // The limit cuts a write short first: the reason is the system's.
        QVERIFY2(m_prompts->requests.at(0).text.endsWith(QStringLiteral(": ") + qt_error_string(EFBIG)),
                 qPrintable(m_prompts->requests.at(0).text));
        QCOMPARE(m_session->files(), QStringList());
    }

    // A device that is always full gives the system's own words for it.
    void fullDeviceIsNamed()
    {
        // Linux fails each write to this device with ENOSPC. Unbuffered, because a buffered QFile
        // could accept the bytes and meet the error only when it flushes, too late for the copy to
        // report it.
        QFile full(QStringLiteral("/dev/full"));
        if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            QSKIP("no /dev/full here");
        QByteArray bytes(5000, 'x');
        QBuffer source(&bytes);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QString error;
        // The source is good and the target is not, and the result has to say which side failed as
        // well as why.
        QCOMPARE(SampleCopy::copy(source, full, bytes.size(), &error), SampleCopy::Result::TargetFailed);
        QCOMPARE(error, QStringLiteral("No space left on device"));
    }

    // A written file opens whole; every cut of it past the magic is damaged,
    // also a cut at a chunk boundary, which a file without the end mark
    // (written before it existed) cannot tell from a whole file.
    void everyCutIsDamaged()
    {
        const QString path = m_documents->filePath(QStringLiteral("song.kvp"));
        {
            // Small on purpose: the loop below writes and reads a file for every single length.
            ProjectState original = nestedProject(3);
            QVERIFY(BinaryProjectFile::write(original, path, nullptr));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();
        const QByteArray revision = File::makeChunk(ProjectChunkTag::Revision, 1);
        const QByteArray end = File::makeChunkHeader(ProjectChunkTag::End, 0);
        // Pins down the layout the rest depends on: the revision directly after the 5 bytes of
        // magic, the end mark as the very last chunk.
        QVERIFY(whole.mid(5, revision.size()) == revision && whole.endsWith(end));

        // Starts with the bare magic and includes the whole file as the last step, the one length
        // that must read without a message. Shorter pieces are no project at all and are covered
        // by notAProject().
        for (int size = 5; size <= whole.size(); ++size) {
            QVERIFY(!save(QStringLiteral("cut.kvp"), whole.left(size)).isEmpty());
            // The recorder collects over the whole loop, so it is emptied to count the messages of
            // this one read.
            m_prompts->requests.clear();
            ProjectState state(1);
            const ProjectRead result = read(state, m_documents->filePath(QStringLiteral("cut.kvp")));
            const QString what = QStringLiteral("cut at %1 of %2").arg(size).arg(whole.size());
            if (size == whole.size()) {
                QVERIFY2(result == ProjectRead::Complete && m_prompts->requests.isEmpty(), qPrintable(what));
                QCOMPARE(shapeOf(state), shapeOf(nestedProject(3)));
                QCOMPARE(state.spectralMarkers.size(), nestedProject(3).spectralMarkers.size());
            } else {
                QVERIFY2(result == ProjectRead::Partial && m_prompts->requests.size() == 1, qPrintable(what));
                QCOMPARE(m_prompts->requests.at(0).title, QStringLiteral("Damaged File"));
            }
        }

        // Without both marks, as older builds wrote it, the file and a cut
        // of it after its last layer still open whole.
        QByteArray old = whole;
        // Without the revision chunk the reader does not ask for an end mark. Both have to go: a
        // revision left in place would make the missing mark count as damage.
        old.remove(5, revision.size());
        old.chop(end.size());
        int tail = 5;
        // Steps from chunk to chunk, 12 bytes of header plus the size, up to the metadata chunk.
        // That chunk comes after the last layer, so cutting there keeps all nodes. The loop has no
        // other end and needs the chunk to be in the file.
        while (qFromLittleEndian<qint32>(old.constData() + tail) != ProjectChunkTag::MetaData)
            tail += 12 + int(qFromLittleEndian<qint64>(old.constData() + tail + 4));
        for (const QByteArray& bytes : {old, old.left(tail)}) {
            QVERIFY(!save(QStringLiteral("old.kvp"), bytes).isEmpty());
            m_prompts->requests.clear();
            ProjectState state(1);
            QCOMPARE(read(state, m_documents->filePath(QStringLiteral("old.kvp"))), ProjectRead::Complete);
            QVERIFY(m_prompts->requests.isEmpty());
            QCOMPARE(shapeOf(state), shapeOf(nestedProject(3)));
        }
    }

    void fuzz_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("binary") << "song.kvp";
        QTest::newRow("xml") << "song.kvx";
    }

    // Every truncation of a real file, then seeded mutations of it (bit
    // flips, splices, cut and doubled ranges, sizes, counts and numbers set
    // to edge values). KORVANE_FUZZ_INPUTS and KORVANE_FUZZ_SEED set the
    // number of mutated inputs and the seed for long runs by hand.
    void fuzz()
    {
        QFETCH(QString, name);
        const bool binary = name.endsWith(QLatin1String(".kvp"));
        const QString path = m_documents->filePath(name);
        {
            ProjectState original = nestedProject(40);
            QVERIFY(binary ? BinaryProjectFile::write(original, path, nullptr)
                           : XmlProjectFile::write(original, path, XmlProjectFile::WriteMode::Save, nullptr));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray valid = file.readAll();
        file.close();

        QList<qint64> sizes;
        QList<qint64> counts;
        QList<QPair<int, int>> numbers; // XML attribute values that are numbers
        if (binary) {
            // The fields start behind the 5 bytes of magic, and their offsets hold for the
            // unchanged file only.
            chunkFields(valid, 5, valid.size(), false, &sizes, &counts);
        } else {
            // Latin-1 turns each byte into one character, so the positions of the matches are byte
            // offsets into the file even where it holds longer UTF-8 sequences.
            QRegularExpressionMatchIterator it =
                QRegularExpression(QStringLiteral("=\"(-?[0-9][0-9.e+-]*)\"")).globalMatch(QString::fromLatin1(valid));
            while (it.hasNext()) {
                const QRegularExpressionMatch match = it.next();
                numbers.append({match.capturedStart(1), match.capturedLength(1)});
            }
        }
        // Without fields to aim at, the targeted mutations would have nothing to pick from, and
        // the test would pass without trying them.
        QVERIFY(binary ? sizes.size() > 20 && !counts.isEmpty() : numbers.size() > 40);

        const quint32 seed = quint32(environmentNumber("KORVANE_FUZZ_SEED", 29));
        const qint64 mutations = environmentNumber("KORVANE_FUZZ_INPUTS", 800);
        QRandomGenerator random(seed);
        const QList<qint64> edgeSizes = {-1, 0, 1, 3, 4, 7, 8, 12, 65536, qint64(1) << 31, qint64(1) << 40,
                                         std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
        // The element type matters: qToLittleEndian() writes as many bytes as its argument has, 4
        // for a count and 8 for a size. A wider type would spill into the chunk that follows.
        const QList<qint32> edgeCounts = {-1, 0, 1, 2, 3, 1000, std::numeric_limits<qint32>::max(),
                                          std::numeric_limits<qint32>::min()};
        // Covers both ends of the 64-bit range, a number beyond it, the ends of what a double can
        // hold, values that are not finite, an empty value and a letter.
        const QStringList edgeNumbers = {"-1", "0", "2", "65", "1e308", "-1e308", "nan", "inf", "4.9e-324",
                                         "9223372036854775807", "-9223372036854775808", "99999999999999999999",
                                         "", "x"};
        auto mutate = [&](QByteArray bytes) {
            // One to three mutations on top of each other, on a copy of the file. A removal can
            // empty it, and then there is no position left to draw.
            for (int step = 0, steps = 1 + int(random.bounded(3)); step < steps && !bytes.isEmpty(); ++step) {
                const int at = int(random.bounded(bytes.size()));
                // The span never reaches past the end: in 100 bytes at position 90 it is 1 to 10,
                // and it is at most 64 anywhere.
                const int span = 1 + int(random.bounded(qMin(bytes.size() - at, 64)));
                // Six draws for five branches: 4 and 5 both reach the default, so the targeted
                // edge values get a third of the steps.
                switch (random.bounded(6)) {
                case 0: bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8))); break;
                case 1: bytes.insert(int(random.bounded(bytes.size())), bytes.mid(at, span)); break;
                case 2: bytes.remove(at, span); break;
                // The piece comes from the valid file at another position. Near the end it can be
                // shorter than the span, so this may shrink the bytes too.
                case 3: bytes.replace(at, span, valid.mid(int(random.bounded(valid.size())), span)); break;
                default:
                    // Edge values in the places that say how much follows.
                    if (binary && bytes.size() == valid.size()) {
                        // The offsets were taken from the valid file, so they are used only while
                        // the length is unchanged. After an insertion or removal they could point
                        // past the end, and a random byte is set instead.
                        if (random.bounded(3) == 0) {
                            const qint64 field = counts.at(int(random.bounded(counts.size())));
                            qToLittleEndian(edgeCounts.at(int(random.bounded(edgeCounts.size()))), bytes.data() + field);
                        } else {
                            const qint64 field = sizes.at(int(random.bounded(sizes.size())));
                            const qint64 old = qFromLittleEndian<qint64>(bytes.constData() + field);
                            // A size near the old one; at an edge size it wraps around the
                            // 64-bit range, in unsigned arithmetic, which cannot overflow.
                            const quint64 nearby = quint64(old) + quint64(random.bounded(9)) - 4u;
                            const qint64 value = random.bounded(2) ? edgeSizes.at(int(random.bounded(edgeSizes.size())))
                                                                   : qint64(nearby);
                            qToLittleEndian(value, bytes.data() + field);
                        }
                    } else if (!binary && bytes.size() == valid.size()) {
                        const QPair<int, int> number = numbers.at(int(random.bounded(numbers.size())));
                        // The new value is often of another length, and then the steps that follow
                        // no longer use the recorded positions.
                        bytes.replace(number.first, number.second,
                                      edgeNumbers.at(int(random.bounded(edgeNumbers.size()))).toLatin1());
                    } else {
                        bytes[at] = char(random.generate());
                    }
                    break;
                }
            }
            return bytes;
        };

        // 2^30 bytes, 1 GiB. A read that reserved memory by a damaged size, say 2^40, would fail
        // here instead of passing unnoticed on a large machine.
        const AddressSpaceLimit limit(qint64(1) << 30);
        const QStringList baseline = m_session->files();
        // First each proper prefix of the file, from 0 bytes to one short of the whole, then the
        // mutations. All draws come in a fixed order from one generator, so an input is found
        // again by running the same seed from the start.
        const qint64 total = valid.size() + mutations;
        for (qint64 input = 0; input < total; ++input) {
            const QByteArray bytes = input < valid.size() ? valid.left(int(input)) : mutate(valid);
            QFile target(path);
            QVERIFY(target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size());
            target.close();
            m_prompts->requests.clear();
            // Declared outside the scope because it is judged after the project has been
            // destroyed, when its session files have to be gone.
            ProjectRead result;
            {
                ProjectState state(1);
                result = read(state, path);
                // The mark on the project and the result must agree for any input, also where a
                // mutation did no harm and the read is complete.
                QCOMPARE(state.partlyRead, result == ProjectRead::Partial);
            }
            const QString what = QStringLiteral("input %1 of seed %2 (%3 bytes)").arg(input).arg(seed).arg(bytes.size());
            const int messages = m_prompts->requests.size();
            // A mutated file may still be valid, so each result is allowed, but only a complete
            // read may be silent, and no read may report twice.
            QVERIFY2(result == ProjectRead::Complete ? messages == 0 : messages == 1, qPrintable(what));
            if (result == ProjectRead::Partial)
                QVERIFY2(m_prompts->requests.at(0).title == QLatin1String("Damaged File"), qPrintable(what));
            QVERIFY2(m_session->files() == baseline, qPrintable(what + QStringLiteral(" left session files")));
        }
    }
};

// The tests show real windows, so main() has to set up a widget application. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestProjectFileInput)
#include "tst_projectfileinput.moc"
