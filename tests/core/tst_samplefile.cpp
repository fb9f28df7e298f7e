#include "core/Layer.h"
#include "core/Metatypes.h"
#include "bench/support/LayerFixtures.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace TestSupport;

namespace {

std::atomic<bool> s_truncationFails{false};

// While alive, every ftruncate of the process fails as on an I/O error.
struct TruncationFails
{
    TruncationFails() { s_truncationFails = true; }
    ~TruncationFails() { s_truncationFails = false; }
};

// Lowers the soft limit of open descriptors for its lifetime.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t descriptors)
    {
        m_saved = ::getrlimit(RLIMIT_NOFILE, &m_before) == 0;
        rlimit lowered = m_before;
        lowered.rlim_cur = descriptors;
        m_set = m_saved && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (m_saved)
            ::setrlimit(RLIMIT_NOFILE, &m_before);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_before = {};
    bool m_saved = false;
    bool m_set = false;
};

} // namespace

// The program's sample files are in this executable, so this definition
// stands in for the system's everywhere in the test.
extern "C" int ftruncate(int fd, off_t length) noexcept
{
    using Truncate = int (*)(int, off_t);
    static const auto system = reinterpret_cast<Truncate>(::dlsym(RTLD_NEXT, "ftruncate"));
    if (s_truncationFails) {
        errno = EIO;
        return -1;
    }
    return system(fd, length);
}

class TestSampleFile : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_session.reset(new SessionFolderFixture); }
    void cleanup() { m_session.reset(); }

    void longHistoryStaysWithinDescriptorLimit();
    void failedTruncationLeavesLayerConsistent_data();
    void failedTruncationLeavesLayerConsistent();

private:
    QScopedPointer<SessionFolderFixture> m_session;
};

void TestSampleFile::longHistoryStaysWithinDescriptorLimit()
{
    const int steps = 2500; // two stored layers each: 5,000 sample files
    const DescriptorLimit limit(1024);
    QVERIFY(limit.isSet());
    const LayerPtr layer = makeLayer(makeFormat(1), {0, 16}, true);
    const QByteArray original = fingerprint(layer);

    QList<LayerState> history;
    for (int step = 0; step < steps; ++step) {
        const float value = float(step);
        QVERIFY2(layer->writeSamples(&value, {step % 16, 1}, -1, true), qPrintable(QString::number(step)));
        history.append(layer->takeState());
        QVERIFY(!history.last().backup->fileName().isEmpty());
        QVERIFY(!history.last().current->fileName().isEmpty());
    }
    QCOMPARE(sampleFileCount(m_session->path()), 2 * steps + 1);

    // Undoing every step copies from each stored layer again.
    for (int step = steps - 1; step >= 0; --step)
        layer->restoreState(history.at(step), false);
    QCOMPARE(fingerprint(layer), original);
}

void TestSampleFile::failedTruncationLeavesLayerConsistent_data()
{
    QTest::addColumn<Range>("target");
    QTest::addColumn<Range>("expected");
    QTest::addColumn<QString>("warning");
    // A shrink keeps its shorter mapping; the file's tail is cut at the next growth.
    QTest::newRow("shrink") << Range{0, 1000} << Range{0, 1000} << QString();
    // A growth needs the file cut to its mapping first: refused.
    QTest::newRow("grow") << Range{0, 200000} << Range{0, 100000}
                          << QStringLiteral("storage of layer layer unchanged: cannot resize");
}

void TestSampleFile::failedTruncationLeavesLayerConsistent()
{
    QFETCH(Range, target);
    QFETCH(Range, expected);
    QFETCH(QString, warning);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const SamplingFormat format = makeFormat(2);
    const LayerPtr layer = makeLayer(format, {0, 100000}, false);
    {
        const TruncationFails failing;
        layer->setRange(target);
    }
    QCOMPARE(layer->range(false), expected);
    QCOMPARE(frames(layer), patternFrames(expected, 2));

    // Grown again, the frames past the kept ones read as zeros.
    layer->setRange({0, 100000});
    const QVector<float> all = frames(layer);
    QCOMPARE(all.mid(0, int(expected.length * 2)), patternFrames(expected, 2));
    QCOMPARE(all.mid(int(expected.length * 2)), QVector<float>(int((100000 - expected.length) * 2), 0.0f));
}

QTEST_GUILESS_MAIN(TestSampleFile)
#include "tst_samplefile.moc"
