#include "app/SessionCommandWriter.h"
#include "app/SessionImportQueue.h"
#include "app/SessionMessageBuffer.h"
#include "app/SessionRecord.h"

#include "tests/app/StreamBytes.h"
#include "tests/support/AddressSpaceLimit.h"

#include <QDataStream>
#include <QRandomGenerator>
#include <QtTest>

#include <limits>

using namespace StreamBytes;

namespace {

// Writes a record read back as the peers write it, null texts as null, so
// that a record passed on can be compared with its own bytes.
QByteArray encode(const SessionRecord& record)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    SessionRecordReader::setFormat(stream);
    stream << record.code;
    switch (SessionCommand(record.code)) {
    case SessionCommand::Edit:
    case SessionCommand::Merge:
    case SessionCommand::Replace:
        stream << record.path << record.startSample << record.parent << record.server;
        break;
    case SessionCommand::DeviceApi:
        stream << record.api;
        break;
    case SessionCommand::TimeRange:
        stream << record.timeStart << record.timeLength;
        break;
    case SessionCommand::FreqRange:
        stream << record.freqStart << record.freqExtent;
        break;
    }
    return bytes;
}

// Reads `bytes` as whole records; false when they are not exactly that.
bool readsAsRecords(const QByteArray& bytes, QList<SessionRecord>* records)
{
    QDataStream stream(bytes);
    SessionRecordReader::setFormat(stream);
    while (!stream.atEnd()) {
        SessionRecord record;
        if (SessionRecordReader::read(stream, &record) != SessionRecordReader::Result::Complete)
            return false;
        records->append(record);
    }
    return true;
}

struct Fed
{
    QByteArray complete;
    SessionMessageBuffer::State state = SessionMessageBuffer::State::Open;
    int pending = 0;
    int largestPending = 0;
};

// Feeds the pieces to one buffer in turn.
Fed feed(const QList<QByteArray>& pieces)
{
    SessionMessageBuffer buffer;
    Fed fed;
    for (const QByteArray& piece : pieces) {
        fed.state = buffer.append(piece);
        fed.complete += buffer.takeComplete();
        fed.largestPending = qMax(fed.largestPending, buffer.pendingBytes());
    }
    fed.pending = buffer.pendingBytes();
    return fed;
}

QList<QByteArray> split(const QByteArray& bytes, QRandomGenerator& random)
{
    QList<QByteArray> pieces;
    int at = 0;
    while (at < bytes.size()) {
        const int size = 1 + int(random.bounded(quint32(qMin(bytes.size() - at, 40))));
        pieces << bytes.mid(at, size);
        at += size;
    }
    return pieces;
}

qint64 environmentNumber(const char* name, qint64 fallback)
{
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

QByteArray goldenMessage()
{
    SessionCommandWriter writer;
    writer.writeDeviceApi(QStringLiteral("Korvane Bridge"));
    writer.writeFile(SessionCommand::Edit, QStringLiteral("/music/\u00e9t\u00e9 \U0001F3B5.wav"), 0,
                     QStringLiteral("Pro Tools"), QStringLiteral("hostsrv"));
    writer.writeFile(SessionCommand::Merge, QStringLiteral("/music/b.wav"), 1200, QString(), QString());
    writer.writeTimeRange(48000, -96000);
    writer.writeFreqRange(100.5, -50.25);
    writer.writeFile(SessionCommand::Replace, QStringLiteral("/music/c.wav"), 7, QStringLiteral("Host"), QString());
    return writer.message();
}

} // namespace

class TestSessionMessages : public QObject
{
    Q_OBJECT

private slots:
    void splitsIntoRecords_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QList<int>>("cuts");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("pending");
        QTest::addColumn<int>("state");

        const QByteArray a = fileRecord(0, "/a.wav", 0, "a.wav", "");
        const QByteArray b = fileRecord(1, "/b.wav", 5, "Host", "srv");
        const int open = int(SessionMessageBuffer::State::Open);
        const int unusable = int(SessionMessageBuffer::State::Unusable);
        const int overflow = int(SessionMessageBuffer::State::Overflow);
        QTest::newRow("two records in one piece") << a + b << QList<int>{} << 2 << 0 << open;
        QTest::newRow("one record over three pieces") << a << QList<int>{1, 9} << 1 << 0 << open;
        QTest::newRow("a tail waits") << a + b.left(10) << QList<int>{} << 1 << 10 << open;
        QTest::newRow("an unknown code ends the message")
            << a + code(99) + b << QList<int>{} << 1 << 0 << unusable;
        QTest::newRow("a negative code is no file") << a + code(-1) + b << QList<int>{} << 1 << 0 << unusable;
        QTest::newRow("a text of an odd byte count")
            << a + code(16) + bigEndian<quint32>(3) + "abc" + b << QList<int>{} << 1 << 0 << unusable;
        // A null text is a text: 0xFFFFFFFF is no count.
        QTest::newRow("null texts") << code(0) + bigEndian<quint32>(0xFFFFFFFF) + int64(0)
                                           + bigEndian<quint32>(0xFFFFFFFF) + bigEndian<quint32>(0xFFFFFFFF)
                                    << QList<int>{} << 1 << 0 << open;
        // A count no message could ever fill waits only until the limit.
        QTest::newRow("a count beyond the bytes waits")
            << a + code(16) + bigEndian<quint32>(0x7FFFFFFE) + "ab" << QList<int>{} << 1 << 8 << open;
        QTest::newRow("a record longer than the limit")
            << a + code(16) + bigEndian<quint32>(SessionMessageBuffer::MaxPendingBytes + 2)
                   + QByteArray(SessionMessageBuffer::MaxPendingBytes + 2, 'x')
            << QList<int>{} << 1 << 0 << overflow;
    }

    void splitsIntoRecords()
    {
        QFETCH(QByteArray, message);
        QFETCH(QList<int>, cuts);
        QFETCH(int, records);
        QFETCH(int, pending);
        QFETCH(int, state);
        QList<QByteArray> pieces;
        int from = 0;
        for (int cut : cuts) {
            pieces << message.mid(from, cut - from);
            from = cut;
        }
        pieces << message.mid(from);
        const Fed fed = feed(pieces);
        QList<SessionRecord> read;
        QVERIFY(readsAsRecords(fed.complete, &read));
        QCOMPARE(read.size(), records);
        QVERIFY(message.startsWith(fed.complete));
        QCOMPARE(fed.pending, pending);
        QCOMPARE(int(fed.state), state);
    }

    // The limit an append is given (what other senders leave) bounds only
    // the record begun: complete records pass, also before the one refused.
    void tailBeyondTheGivenLimit()
    {
        const QByteArray a = fileRecord(0, "/a.wav", 0, "a.wav", "");
        const QByteArray b = fileRecord(1, "/b.wav", 5, "Host", "srv");
        SessionMessageBuffer buffer;
        QCOMPARE(buffer.append(a + b.left(10), 10), SessionMessageBuffer::State::Open);
        QCOMPARE(buffer.pendingBytes(), 10);
        QCOMPARE(buffer.append(b.mid(10, 1) + a, 10), SessionMessageBuffer::State::Crowded);
        QCOMPARE(buffer.pendingBytes(), 0);
        QCOMPARE(buffer.takeComplete(), a);
        QCOMPARE(buffer.append(a, 0), SessionMessageBuffer::State::Crowded);
        QVERIFY(buffer.takeComplete().isEmpty());
    }

    // Bytes after the end of the message are ignored, not read as a new one.
    void nothingAfterTheEnd()
    {
        SessionMessageBuffer buffer;
        QCOMPARE(buffer.append(code(77)), SessionMessageBuffer::State::Unusable);
        QCOMPARE(buffer.unusableCode(), qint16(77));
        QCOMPARE(buffer.append(fileRecord(0, "/a.wav", 0, "a.wav", "")), SessionMessageBuffer::State::Unusable);
        QVERIFY(buffer.takeComplete().isEmpty());
    }

    // The queue's bound counts every record waiting, however many arrived
    // in one message; a refusal is counted, not logged, and the refused
    // files are kept for the user, the first ten by name.
    void importQueueBoundsWhatWaits()
    {
        QByteArray three00;
        for (int i = 0; i < 300; ++i)
            three00 += fileRecord(0, QString("/f%1.wav").arg(i), 0, "Host", "");
        const QByteArray range = code(32) + int64(0) + int64(480);
        const int max = SessionImportQueue::MaxWaitingRecords;

        SessionImportQueue queue;
        queue.append(three00, true);
        QCOMPARE(queue.size(), max);
        QCOMPARE(queue.takeFirst().path, QString("/f0.wav"));
        queue.append(range + range, true);
        QCOMPARE(queue.size(), max);
        qint64 count = 0;
        QStringList named = queue.takeRefusedFiles(&count);
        QCOMPARE(count, qint64(300 - max));
        QCOMPARE(named.size(), SessionImportQueue::MaxNamedRefusals);
        QCOMPARE(named.first(), QString("/f%1.wav").arg(max));
        QVERIFY(!queue.hasRefusedFiles());
        QTest::ignoreMessage(QtWarningMsg, "import queue: 237 records refused; no more than 64 records or 4194304 "
                                           "bytes may wait at once");
        queue.logRefusals();
        queue.logRefusals();

        // The program's own command line is taken whole, and what comes
        // after it waits behind it.
        SessionImportQueue own;
        own.append(three00, false);
        QCOMPARE(own.size(), 300);
        own.append(range, true);
        QCOMPARE(own.size(), 300);
        named = own.takeRefusedFiles(&count);
        QCOMPARE(count, qint64(0));
        QVERIFY(named.isEmpty());

        // The bytes count too: two records of 2.5 MiB never wait together.
        const QByteArray large = fileRecord(1, "/" + QString(1250 * 1024, 'x'), 0, "Host", "");
        SessionImportQueue bytes;
        bytes.append(large + large, true);
        QCOMPARE(bytes.size(), 1);
        named = bytes.takeRefusedFiles(&count);
        QCOMPARE(count, qint64(1));
        QCOMPARE(named.first().size(), 1 + 1250 * 1024);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^import queue: 1 record refused;"));
        bytes.logRefusals();
    }

    // Seeded mutations of a golden message (bit flips, cuts, splices, edge
    // byte counts), fed in random pieces: no crash and no allocation beyond
    // the input; what passes is whole records, each of them its own bytes
    // again, a prefix of the input, the same however the bytes were split;
    // nothing after an unusable record. KORVANE_FUZZ_INPUTS and
    // KORVANE_FUZZ_SEED set the count and the seed for long runs by hand.
    void fuzz()
    {
        const QByteArray golden = goldenMessage();
        QList<SessionRecord> goldenRecords;
        QVERIFY(readsAsRecords(golden, &goldenRecords));
        QCOMPARE(goldenRecords.size(), 6);

        const quint32 seed = quint32(environmentNumber("KORVANE_FUZZ_SEED", 41));
        const qint64 inputs = environmentNumber("KORVANE_FUZZ_INPUTS", 3000);
        QRandomGenerator random(seed);
        const QList<quint32> edgeCounts = {0, 1, 3, 2, 0x7FFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF,
                                           quint32(SessionMessageBuffer::MaxPendingBytes)};
        const TestSupport::AddressSpaceLimit limit(qint64(128) << 20);
        for (qint64 input = 0; input < inputs; ++input) {
            QByteArray bytes = golden;
            for (int step = 0, steps = 1 + int(random.bounded(3)); step < steps && !bytes.isEmpty(); ++step) {
                const int at = int(random.bounded(bytes.size()));
                const int span = 1 + int(random.bounded(qMin(bytes.size() - at, 32)));
                switch (random.bounded(5)) {
                case 0: bytes[at] = char(bytes[at] ^ char(1 << random.bounded(8))); break;
                case 1: bytes.truncate(at); break;
                case 2: bytes.insert(int(random.bounded(bytes.size())), golden.mid(at, span)); break;
                case 3: bytes = bytes.left(at) + golden.mid(int(random.bounded(golden.size()))); break;
                default: {
                    const QByteArray count = bigEndian<quint32>(edgeCounts.at(int(random.bounded(edgeCounts.size()))));
                    bytes.replace(at, qMin(4, bytes.size() - at), count);
                    break;
                }
                }
            }
            const QByteArray context = QByteArray("seed ") + QByteArray::number(seed) + " input "
                                       + QByteArray::number(input) + ": " + bytes.toHex();

            const Fed whole = feed({bytes});
            const Fed pieces = feed(split(bytes, random));
            QVERIFY2(whole.complete == pieces.complete && whole.state == pieces.state, context.constData());
            QVERIFY2(bytes.startsWith(whole.complete), context.constData());
            QVERIFY2(pieces.largestPending <= SessionMessageBuffer::MaxPendingBytes, context.constData());
            QList<SessionRecord> records;
            QVERIFY2(readsAsRecords(whole.complete, &records), context.constData());
            QByteArray again;
            for (const SessionRecord& record : qAsConst(records))
                again += encode(record);
            QVERIFY2(again == whole.complete, context.constData());
            // An unusable record ends the message: nothing after it passed.
            if (whole.state == SessionMessageBuffer::State::Unusable) {
                QDataStream stream(bytes.mid(whole.complete.size()));
                SessionRecordReader::setFormat(stream);
                SessionRecord record;
                QVERIFY2(SessionRecordReader::read(stream, &record) == SessionRecordReader::Result::Unusable,
                         context.constData());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionMessages)
#include "tst_sessionmessages.moc"
