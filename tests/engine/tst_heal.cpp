#include "engine/DataManager.h"
#include "core/LayerGroup.h"
#include "core/SpectralBuffer.h"
#include "engine/Healer.h"
#include "engine/HealKernels.h"

#include "tests/support/EditTestSupport.h"
#include "tests/support/ProgressWatch.h"
#include "tests/fixtures/EventRecorder.h"
#include "core/Layer.h"
#include "tests/support/TestProject.h"
#include "widgets/Prompt.h"

#include "pluginapi/ILayer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

namespace {

const qint64 Frames = 24576;
// A stretch of the active layer that heal rebuilds.
const Range Gap{8192, 2048};
// Half the transform's frame: a spectral selection of the gap holds the
// active layer this far on either side, over every frame that sees the gap.
const qint64 HalfFrame = 1024;

using edittest::monoFormat;
using edittest::readChannel;
using edittest::rms;
using TestSupport::ProgressCanceller;

// The fill's level is a random quantity: a fixed seed keeps the level checks
// from failing on an unlucky draw.
std::unique_ptr<DataManager> seededManager()
{
    auto manager = std::make_unique<DataManager>();
    manager->seedHeals(20240);
    return manager;
}

std::vector<float> noise(qint64 frames, double level, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<float> samples(static_cast<size_t>(frames));
    for (float& value : samples)
        value = float(level * (2.0 * random.generateDouble() - 1.0));
    return samples;
}

// Energy of the negative over the positive frequencies of complex samples
// (re, im pairs), by a direct DFT.
double negativeToPositive(const std::vector<float>& samples)
{
    const size_t n = samples.size() / 2;
    double negative = 0.0;
    double positive = 0.0;
    for (size_t k = 1; k < n; ++k) {
        if (k == n / 2)
            continue;
        std::complex<double> sum;
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI * double(k) / double(n));
        std::complex<double> rotation(1.0, 0.0);
        for (size_t t = 0; t < n; ++t) {
            sum += std::complex<double>(samples[2 * t], samples[2 * t + 1]) * rotation;
            rotation *= step;
        }
        (k < n / 2 ? positive : negative) += std::norm(sum);
    }
    return negative / positive;
}

void fill(const LayerPtr& layer, qint64 start, const std::vector<float>& samples)
{
    layer->writeSamples(samples.data(), Range{start, qint64(samples.size())}, 0, true);
    layer->resetChanges(0);
}

// Records the transforms announced on the bus.
class TransformRecorder : public IEvent
{
public:
    TransformRecorder() : IEvent(QStringLiteral("TransformRecorder")) {}
    void onTransformChange(int, const Transform& transform) override { transforms.append(transform); }
    QList<Transform> transforms;
};

QByteArray digestOf(const void* data, size_t bytes)
{
    return QCryptographicHash::hash(QByteArray(static_cast<const char*>(data), int(bytes)), QCryptographicHash::Sha1)
        .toHex();
}

// Stereo noise with the gap 40 dB down in both channels, interleaved.
std::vector<float> stereoGapNoise(qint64 frames, Range gap)
{
    std::vector<float> interleaved(size_t(2 * frames));
    for (int c = 0; c < 2; ++c) {
        std::vector<float> one = noise(frames, 0.1, quint32(3 + c));
        for (qint64 i = gap.start; i < gap.start + gap.length; ++i)
            one[size_t(i)] *= 0.01f;
        for (qint64 i = 0; i < frames; ++i)
            interleaved[size_t(2 * i + c)] = one[size_t(i)];
    }
    return interleaved;
}

// A field of /proc/self/status in kB.
qint64 statusKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Quiet noise (0.001) over `frames`, interleaved, with a loud burst over
// `burst`: two tones and noise, about 50 dB above it.
std::vector<float> loudBurstInQuietNoise(int channels, qint64 frames, Range burst)
{
    std::vector<float> interleaved(size_t(channels * frames));
    for (int c = 0; c < channels; ++c) {
        const std::vector<float> quiet = noise(frames, 0.001, quint32(31 + c));
        const std::vector<float> loud = noise(burst.length, 0.2, quint32(41 + c));
        for (qint64 i = 0; i < frames; ++i) {
            float value = quiet[size_t(i)];
            if (i >= burst.start && i < burst.end()) {
                const double t = double(i) / 48000.0;
                value += float(0.3 * std::sin(2.0 * M_PI * 440.0 * t + c) + 0.2 * std::sin(2.0 * M_PI * 1250.0 * t))
                    + loud[size_t(i - burst.start)];
            }
            interleaved[size_t(i * channels + c)] = value;
        }
    }
    return interleaved;
}

// The power of each block of `length` samples over `range` of one channel.
std::vector<double> blockPowers(const LayerPtr& layer, int channel, Range range, qint64 length)
{
    const std::vector<float> samples = readChannel(layer, range, channel);
    std::vector<double> powers;
    for (size_t from = 0; from + size_t(length) <= samples.size(); from += size_t(length)) {
        double sum = 0.0;
        for (size_t i = from; i < from + size_t(length); ++i)
            sum += double(samples[i]) * samples[i];
        powers.push_back(sum / double(length));
    }
    return powers;
}

// How far the loudest block stands above the median of the `around` blocks
// on either side of it, in dB.
double loudestAboveNeighbourhoodDb(const std::vector<double>& powers, int around)
{
    double worst = -qInf();
    for (int i = 0; i < int(powers.size()); ++i) {
        std::vector<double> neighbours;
        for (int j = std::max(0, i - around); j <= std::min(int(powers.size()) - 1, i + around); ++j) {
            if (j != i)
                neighbours.push_back(powers[size_t(j)]);
        }
        std::nth_element(neighbours.begin(), neighbours.begin() + neighbours.size() / 2, neighbours.end());
        worst = std::max(worst, 10.0 * std::log10(powers[size_t(i)] / neighbours[neighbours.size() / 2]));
    }
    return worst;
}

// Heals `selection` over `active` as the edit manager does, with a fixed seed
// and buffers of `megabytes`, and flushes.
Healer::Outcome healDirectly(const LayerPtr& active, const LayerPtr& selection, const Transform& projectTransform,
                             QFlags<Qt::Orientation> orientation, int megabytes, qint64 workingBytes)
{
    const Transform transform = Healer::healTransform(projectTransform);
    SpectralBuffer activeBuffer;
    activeBuffer.setLayer(active);
    activeBuffer.setTransform(&transform);
    activeBuffer.setMaxSize(megabytes);
    SpectralBuffer selectionBuffer;
    selectionBuffer.setLayer(selection);
    selectionBuffer.setTransform(&transform);
    selectionBuffer.setMaxSize(megabytes);
    Healer healer(activeBuffer, selectionBuffer, transform, active->format().channels);
    healer.setOrientation(orientation);
    healer.setSeed(20240);
    healer.setMaxWorkingBytes(workingBytes);
    const Healer::Outcome outcome = healer.run(selection->range(false));
    activeBuffer.flush();
    return outcome;
}

// A heal of a fresh layer of `samples` (selected afresh by `select`), on one
// thread with the plain kernels and on all cores with the wide ones where
// the processor has them.
struct OneAndAllCores
{
    Healer::Outcome outcomes[2];
    std::vector<float> healed[2];
};
OneAndAllCores healOnOneThreadAndAllCores(TestSupport::TestProject& project, const std::vector<float>& samples,
                                          const std::function<void(const LayerPtr& active)>& select,
                                          QFlags<Qt::Orientation> orientation, int megabytes, qint64 workingBytes)
{
    OneAndAllCores result;
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    const bool wide = HealKernels::wideVectors();
    for (const int run : {0, 1}) {
        pool->setMaxThreadCount(run == 0 ? 1 : threads);
        HealKernels::setWideVectors(run == 1 && wide);
        const LayerPtr active = project.addLayer(QStringLiteral("A"), samples);
        select(active);
        result.outcomes[run] = healDirectly(active, project.root().layer(LayerRoot::Selection),
                                            project.state().transform, orientation, megabytes, workingBytes);
        pool->setMaxThreadCount(threads);
        HealKernels::setWideVectors(wide);
        result.healed[run] = edittest::samplesOf(active);
    }
    return result;
}

} // namespace

class TestHeal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptySelectionWarns();
    void groupIsLeftAlone();
    void silenceStaysFinite_data();
    void silenceStaysFinite();
    void gapInNoiseGetsSurroundingLevel_data();
    void gapInNoiseGetsSurroundingLevel();
    void complexGapHealsNegativeFrequencies();
    void cancelBeforeReconstructionChangesNothing_data();
    void cancelBeforeReconstructionChangesNothing();
    void cancelDuringReconstructionKeepsHealedFrames();
    void orientationsTakeTheirOwnSurroundings_data();
    void orientationsTakeTheirOwnSurroundings();
    void healsAsBefore_data();
    void healsAsBefore();
    void blocksHealLikeTheWhole();
    void allCoresHealLikeOne_data();
    void allCoresHealLikeOne();
    void longHealsLeaveNoSeam_data();
    void longHealsLeaveNoSeam();
    void longSelectionKeepsMemoryFlat();
    void selectionTooLargeWarnsAndChangesNothing();

private:
    void publish();

    std::unique_ptr<DataManager> m_manager;
    std::unique_ptr<TestSupport::TestProject> m_project;
    std::unique_ptr<EventRecorder> m_recorder;
    std::unique_ptr<TransformRecorder> m_transforms;
    LayerPtr m_active;
    LayerPtr m_selection;
    QList<Prompt::Request> m_prompts;
};

void TestHeal::initTestCase()
{
    qApp->setProperty("sessionpath", QDir::tempPath());
    qApp->setProperty("maxbuffersizemb", 300);
    Prompt::setResponder([this](const Prompt::Request& request) {
        m_prompts.append(request);
        return QMessageBox::Ok;
    });
}

void TestHeal::init()
{
    m_prompts.clear();
    m_manager = seededManager();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat());
    m_recorder = std::make_unique<EventRecorder>();
    m_transforms = std::make_unique<TransformRecorder>();
    m_active = m_project->addLayer(QStringLiteral("A"), std::vector<float>(size_t(Frames), 0.0f));
    m_project->root().setActiveLayer(m_active);
    m_selection = m_project->root().layer(LayerRoot::Selection);
}

void TestHeal::cleanup()
{
    qApp->setProperty("maxbuffersizemb", 300);
    m_transforms.reset();
    m_recorder.reset();
    m_manager.reset();
    m_project.reset();
    m_active.reset();
    m_selection.reset();
}

void TestHeal::publish()
{
    m_project->publish();
    m_recorder->clear();
    m_transforms->transforms.clear();
}

void TestHeal::emptySelectionWarns()
{
    publish();

    m_manager->heal();

    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, Prompt::Kind::Warning);
    QCOMPARE(m_prompts[0].title, QStringLiteral("No Selection"));
    QCOMPARE(m_prompts[0].text, QStringLiteral("Select something first."));
    QVERIFY(m_transforms->transforms.isEmpty());
    QVERIFY(m_recorder->ids.isEmpty());
}

void TestHeal::groupIsLeftAlone()
{
    // A group mixes its children and takes no spectra of its own.
    const LayerPtr group = LayerGroup::create(m_project->format(), QStringLiteral("G"), false, false, 1, 1.0f,
                                              QColor(Qt::white), true, true);
    QVERIFY(m_project->root().layer(LayerRoot::Project)->appendChild(group, false));
    m_project->root().setActiveLayer(group);
    fill(m_selection, Gap.start, noise(Gap.length, 0.1, 11));
    publish();

    m_manager->heal();

    QVERIFY(!m_selection->isEmpty());
    QVERIFY(m_recorder->historyNames.isEmpty());
    QVERIFY(m_transforms->transforms.isEmpty());
}

void TestHeal::silenceStaysFinite_data()
{
    QTest::addColumn<bool>("noiseAround");
    QTest::addColumn<bool>("silentSelection");
    QTest::addColumn<qint64>("start");

    // |S| / |A| with both silent.
    QTest::newRow("silent selection of silence") << false << true << Gap.start;
    // |A| silent under a sounding selection.
    QTest::newRow("sounding selection over silence") << false << false << Gap.start;
    // Peaks tracked into silent frames compare against an empty profile.
    QTest::newRow("silent gap in noise") << true << true << Gap.start;
    // The analysed frames begin 12 frames before sample 0.
    QTest::newRow("silent gap at the start") << true << true << qint64(0);
}

void TestHeal::silenceStaysFinite()
{
    QFETCH(bool, noiseAround);
    QFETCH(bool, silentSelection);
    QFETCH(qint64, start);
    if (noiseAround) {
        std::vector<float> samples = noise(Frames, 0.1, 7);
        std::fill(samples.begin() + start, samples.begin() + start + Gap.length, 0.0f);
        fill(m_active, 0, samples);
    }
    fill(m_selection, start, silentSelection ? std::vector<float>(size_t(Gap.length), 0.0f)
                                                 : noise(Gap.length, 0.1, 11));
    publish();

    m_manager->heal();

    const std::vector<float> samples = readChannel(m_active, m_active->range(false));
    QVERIFY(std::all_of(samples.begin(), samples.end(), [](float value) { return std::isfinite(value); }));
    QVERIFY(m_selection->isEmpty());
    QCOMPARE(m_transforms->transforms.size(), 2);
}

void TestHeal::gapInNoiseGetsSurroundingLevel_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QString>("name");

    QTest::newRow("both") << int(Qt::Horizontal | Qt::Vertical) << "Heal";
    QTest::newRow("horizontal") << int(Qt::Horizontal) << "Heal Horizontally";
    QTest::newRow("vertical") << int(Qt::Vertical) << "Heal Vertically";
}

void TestHeal::gapInNoiseGetsSurroundingLevel()
{
    QFETCH(int, orientation);
    QFETCH(QString, name);
    // White noise with a gap 40 dB down, selected as a spectral selection
    // of the gap would select it.
    std::vector<float> samples = noise(Frames, 0.1, 3);
    for (qint64 i = Gap.start; i < Gap.start + Gap.length; ++i)
        samples[size_t(i)] *= 0.01f;
    fill(m_active, 0, samples);
    fill(m_selection, Gap.start - HalfFrame,
         std::vector<float>(samples.begin() + Gap.start - HalfFrame,
                            samples.begin() + Gap.start + Gap.length + HalfFrame));
    publish();
    const Transform before = m_project->state().transform;

    m_manager->heal(QFlags<Qt::Orientation>(orientation));

    const double around = rms(readChannel(m_active, Range{0, Gap.start - 2 * HalfFrame}));
    const double healed = rms(readChannel(m_active, Gap));
    const double ratioDb = 20.0 * std::log10(healed / around);
    QVERIFY2(std::abs(ratioDb) < 3.0, qPrintable(QStringLiteral("healed level %1 dB").arg(ratioDb)));
    // Outside the selection nothing changed, bit for bit.
    QVERIFY(readChannel(m_active, Range{0, 4096}) == std::vector<float>(samples.begin(), samples.begin() + 4096));
    QCOMPARE(m_recorder->historyNames, QStringList{name});
    QVERIFY(m_selection->isEmpty());
    // The heal transform was announced and the user's restored.
    QCOMPARE(m_transforms->transforms.size(), 2);
    QCOMPARE(m_transforms->transforms[0].overlap, 16);
    QCOMPARE(m_transforms->transforms[0].zeroPadding, 4);
    QCOMPARE(m_transforms->transforms[0].size, before.size);
    QCOMPARE(m_transforms->transforms[1].overlap, before.overlap);
    QCOMPARE(m_transforms->transforms[1].zeroPadding, before.zeroPadding);
}

void TestHeal::complexGapHealsNegativeFrequencies()
{
    // A complex project: white noise in both parts, with a gap as above.
    m_manager = seededManager();
    m_project = std::make_unique<TestSupport::TestProject>(monoFormat(SamplingFormat::Complex));
    const LayerPtr active = Layer::create(m_project->format(), QStringLiteral("A"), true, false, 1, 1.0f,
                                          QColor(Qt::white), 0, QString(), false, true);
    std::vector<float> samples = noise(2 * Frames, 0.1, 9);
    for (qint64 i = 2 * Gap.start; i < 2 * (Gap.start + Gap.length); ++i)
        samples[size_t(i)] *= 0.01f;
    active->writeSamples(samples.data(), Range{0, Frames}, -1, true);
    active->resetChanges(0);
    m_project->root().layer(LayerRoot::Project)->appendChild(active, false);
    m_project->root().setActiveLayer(active);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    const qint64 from = Gap.start - HalfFrame;
    const qint64 frames = Gap.length + 2 * HalfFrame;
    selection->writeSamples(samples.data() + 2 * from, Range{from, frames}, -1, true);
    selection->resetChanges(0);
    publish();

    m_manager->heal();

    std::vector<float> healed(size_t(2 * Gap.length));
    active->readSamples(healed.data(), Gap, 0, true, false, 1.0f);
    const double balanceDb = 10.0 * std::log10(negativeToPositive(healed));
    QVERIFY2(std::abs(balanceDb) < 3.0, qPrintable(QStringLiteral("negative half at %1 dB").arg(balanceDb)));
    QVERIFY(std::abs(20.0 * std::log10(rms(healed) / 0.1 * std::sqrt(3.0))) < 3.0);
}

void TestHeal::cancelBeforeReconstructionChangesNothing_data()
{
    QTest::addColumn<QString>("label");
    QTest::newRow("analysis") << "Analyzing...";
    QTest::newRow("synthesis") << "Synthesizing...";
}

void TestHeal::cancelBeforeReconstructionChangesNothing()
{
    QFETCH(QString, label);
    const std::vector<float> samples = noise(Frames, 0.1, 5);
    fill(m_active, 0, samples);
    fill(m_selection, Gap.start, std::vector<float>(samples.begin() + Gap.start,
                                                    samples.begin() + Gap.start + Gap.length));
    publish();
    const Transform before = m_project->state().transform;
    ProgressCanceller canceller(label);

    m_manager->heal();

    QVERIFY(canceller.cancelled);
    QVERIFY(readChannel(m_active, Range{0, Frames}) == samples);
    QCOMPARE(m_selection->range(false), Gap);
    QVERIFY(m_recorder->historyNames.isEmpty());
    QCOMPARE(m_recorder->count(LayerContentChange), 0);
    QCOMPARE(m_transforms->transforms.size(), 2);
    QCOMPARE(m_transforms->transforms[1].overlap, before.overlap);
    QCOMPARE(m_transforms->transforms[1].zeroPadding, before.zeroPadding);
    // A later heal works with the user's transform restored in the manager.
    QCOMPARE(m_manager->converter().transform()->overlap, before.overlap);
}

void TestHeal::cancelDuringReconstructionKeepsHealedFrames()
{
    // The heal transform's hop is 128: the selection spans frames 33 to 96,
    // and the cancel at frame 64 (always reported) keeps frames 33 to 63,
    // which rewrite the samples 4096 to 8191.
    const Range gap{5200, 6000};
    std::vector<float> samples = noise(Frames, 0.1, 5);
    for (qint64 i = gap.start; i < gap.end(); ++i)
        samples[size_t(i)] *= 0.01f;
    fill(m_active, 0, samples);
    fill(m_selection, gap.start - HalfFrame,
         std::vector<float>(samples.begin() + gap.start - HalfFrame, samples.begin() + gap.end() + HalfFrame));
    publish();
    ProgressCanceller canceller(QStringLiteral("Reconstructing..."), 64);

    m_manager->heal();

    QVERIFY(canceller.cancelled);
    const std::vector<float> after = readChannel(m_active, Range{0, Frames});
    QVERIFY(std::equal(after.begin(), after.begin() + 4096, samples.begin()));
    QVERIFY(std::equal(after.begin() + 8192, after.end(), samples.begin() + 8192));
    const double around = rms(readChannel(m_active, Range{0, 4096}));
    const double healedDb = 20.0 * std::log10(rms(readChannel(m_active, Range{5248, 2816})) / around);
    QVERIFY2(std::abs(healedDb) < 3.0, qPrintable(QStringLiteral("healed part at %1 dB").arg(healedDb)));
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Heal")});
    QVERIFY(m_selection->isEmpty());
    QCOMPARE(m_transforms->transforms.size(), 2);
}

void TestHeal::orientationsTakeTheirOwnSurroundings_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<double>("lowestDb");
    QTest::addColumn<double>("highestDb");

    // Before and after the gap lies noise of the level it lost.
    QTest::newRow("horizontal") << int(Qt::Horizontal) << -3.0 << 3.0;
    // Every bin of its middle frames is selected: nothing unselected lies
    // below or above, so there is no level to take.
    QTest::newRow("vertical") << int(Qt::Vertical) << -qInf() << -20.0;
}

void TestHeal::orientationsTakeTheirOwnSurroundings()
{
    QFETCH(int, orientation);
    QFETCH(double, lowestDb);
    QFETCH(double, highestDb);
    // A transform of 512 samples (heal hop 32): the selection of a quiet gap
    // of 4096 samples spans 144 frames, and the middle ones lie more than
    // the 12 averaged frames from the noise around it.
    Transform& transform = m_project->state().transform;
    transform.setup(transform.type, transform.window, 512, 8, 2);
    const Range gap{8192, 4096};
    std::vector<float> samples = noise(Frames, 0.1, 13);
    for (qint64 i = gap.start; i < gap.end(); ++i)
        samples[size_t(i)] *= 0.01f;
    fill(m_active, 0, samples);
    fill(m_selection, gap.start - 256,
         std::vector<float>(samples.begin() + gap.start - 256, samples.begin() + gap.end() + 256));
    publish();

    m_manager->heal(QFlags<Qt::Orientation>(orientation));

    const double around = rms(readChannel(m_active, Range{0, gap.start - 512}));
    const double middleDb = 20.0 * std::log10(rms(readChannel(m_active, Range{gap.start + 1536, 1024})) / around);
    QVERIFY2(middleDb >= lowestDb && middleDb < highestDb, qPrintable(QStringLiteral("%1 dB").arg(middleDb)));
}

void TestHeal::healsAsBefore_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<QByteArray>("digest");

    // Digests of the samples the heal of this fixture gave with seed 20240
    // before its working memory was bounded. A small cache makes the last
    // pass reanalyse frames next to ones already written back: that row's
    // digest was recorded once such a frame no longer took its neighbour's
    // written change for part of its own.
    QTest::newRow("both") << int(Qt::Horizontal | Qt::Vertical) << 300
                          << QByteArray("0437cb0cd0bed06bcc8ef53fe673b2e6e62d945c");
    QTest::newRow("horizontal") << int(Qt::Horizontal) << 300
                                << QByteArray("53f3144d566a3d31ec1098e7ba93b147a94a151a");
    QTest::newRow("vertical") << int(Qt::Vertical) << 300 << QByteArray("5bb46bffc679ef0ec5e27dcf5873f8d3b45c0701");
    QTest::newRow("both, small cache") << int(Qt::Horizontal | Qt::Vertical) << 1
                                       << QByteArray("627815e18d4eafd53ad5caf577f89142b4c365ae");
}

// A short selection is healed exactly as before, bit for bit: stereo noise
// with a quiet gap of 1024 samples, a transform of 512 samples.
void TestHeal::healsAsBefore()
{
    QFETCH(int, orientation);
    QFETCH(int, megabytes);
    QFETCH(QByteArray, digest);
    TestSupport::TestProject project(edittest::stereo());
    Transform& projectTransform = project.state().transform;
    projectTransform.setup(projectTransform.type, projectTransform.window, 512, 8, 2);
    // The digests hold for the FFT library's rounding on the machine they
    // were recorded on; another instruction set may round differently.
    const Transform transform = Healer::healTransform(projectTransform);
    const std::vector<float> frame = noise(transform.length(), 0.5, 77);
    std::vector<Complex> spectrum(size_t(transform.binCount()));
    transform.forward(frame.data(), spectrum.data());
    if (digestOf(spectrum.data(), spectrum.size() * sizeof(Complex)) != "a4882115583a0e3ad2f093dd2a95c7f7654c37ac")
        QSKIP("this machine's FFT rounds differently from the one the digests were recorded with");
    const qint64 frames = 8192;
    const Range gap{3072, 1024};
    const LayerPtr active = project.addLayer(QStringLiteral("A"), stereoGapNoise(frames, gap));
    const LayerPtr selection = project.root().layer(LayerRoot::Selection);
    selection->copyFrom(active, Range{gap.start - 256, gap.length + 512});

    QCOMPARE(healDirectly(active, selection, projectTransform, QFlags<Qt::Orientation>(orientation), megabytes,
                          qint64(300) << 20),
             Healer::Outcome::Healed);

    QCOMPARE(active->range(false), (Range{0, frames}));
    const std::vector<float> healed = edittest::samplesOf(active);
    QCOMPARE(digestOf(healed.data(), healed.size() * sizeof(float)), digest);
}

void TestHeal::blocksHealLikeTheWhole()
{
    // A transform of 512 samples (heal hop 32) and 256 frames of a quiet gap
    // in noise. The working memory holds 73 frame columns and coarse levels,
    // so the gap is healed in eight blocks; the middle ones gather their
    // level from the coarse levels at the gap's edges.
    const qint64 frames = 16384;
    const Range gap{4096, 8192};
    std::vector<float> samples = noise(frames, 0.1, 21);
    for (qint64 i = gap.start; i < gap.end(); ++i)
        samples[size_t(i)] *= 0.01f;
    TestSupport::TestProject project(monoFormat());
    Transform& transform = project.state().transform;
    transform.setup(transform.type, transform.window, 512, 8, 2);
    const LayerPtr inBlocks = project.addLayer(QStringLiteral("A"), samples);
    const LayerPtr whole = project.addLayer(QStringLiteral("B"), samples);
    const LayerPtr selection = project.root().layer(LayerRoot::Selection);
    selection->copyFrom(inBlocks, Range{gap.start - 256, gap.length + 512});
    const qint64 bins = 512 * 4 / 2 + 1;
    const qint64 workingBytes = 4 * bins * (2 * 70 * 3 + 25 * 2 + 40);

    const QFlags<Qt::Orientation> both = Qt::Horizontal | Qt::Vertical;
    QCOMPARE(healDirectly(whole, selection, transform, both, 300, qint64(300) << 20), Healer::Outcome::Healed);
    QCOMPARE(healDirectly(inBlocks, selection, transform, both, 300, workingBytes), Healer::Outcome::Healed);

    const double around = rms(readChannel(inBlocks, Range{0, gap.start - 512}));
    for (qint64 eighth = 0; eighth < 8; ++eighth) {
        const Range part{gap.start + eighth * gap.length / 8, gap.length / 8};
        const double blocksDb = 20.0 * std::log10(rms(readChannel(inBlocks, part)) / around);
        const double wholeDb = 20.0 * std::log10(rms(readChannel(whole, part)) / around);
        QVERIFY2(std::abs(blocksDb) < 3.0 && std::abs(blocksDb - wholeDb) < 1.0,
                 qPrintable(QStringLiteral("eighth %1 at %2 dB, healed whole at %3 dB")
                                .arg(eighth)
                                .arg(blocksDb)
                                .arg(wholeDb)));
    }
    QVERIFY(readChannel(inBlocks, Range{0, 2048}) == std::vector<float>(samples.begin(), samples.begin() + 2048));
}

void TestHeal::allCoresHealLikeOne_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("gapStart");
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<bool>("inBlocks");
    QTest::addColumn<bool>("sweep");

    const int both = int(Qt::Horizontal | Qt::Vertical);
    QTest::newRow("both, mono") << both << 1 << qint64(4096) << 300 << false << false;
    QTest::newRow("horizontal, mono") << int(Qt::Horizontal) << 1 << qint64(4096) << 300 << false << false;
    QTest::newRow("vertical, mono") << int(Qt::Vertical) << 1 << qint64(4096) << 300 << false << false;
    QTest::newRow("both, stereo") << both << 2 << qint64(4096) << 300 << false << false;
    QTest::newRow("horizontal, stereo") << int(Qt::Horizontal) << 2 << qint64(4096) << 300 << false << false;
    QTest::newRow("vertical, stereo") << int(Qt::Vertical) << 2 << qint64(4096) << 300 << false << false;
    // The analysed frames begin before the project's first sample.
    QTest::newRow("both, stereo, at the start") << both << 2 << qint64(0) << 300 << false << false;
    QTest::newRow("vertical, mono, at the start") << int(Qt::Vertical) << 1 << qint64(0) << 300 << false << false;
    // Frames written back while later ones are still read and rewritten.
    QTest::newRow("both, stereo, small cache") << both << 2 << qint64(4096) << 1 << false << false;
    // Coarse levels and blocks, with a cache that flushes between them.
    QTest::newRow("both, stereo, in blocks") << both << 2 << qint64(4096) << 1 << true << false;
    // A selected sweep: neighbouring bins are selected over different
    // frames, so the cells gathered together stop at different columns.
    QTest::newRow("both, stereo, sweep") << both << 2 << qint64(4096) << 300 << false << true;
    QTest::newRow("horizontal, stereo, sweep, in blocks") << int(Qt::Horizontal) << 2 << qint64(4096) << 1 << true
                                                          << true;
    QTest::newRow("horizontal, mono, in blocks, at the start") << int(Qt::Horizontal) << 1 << qint64(0) << 300 << true << false;
}

// The passes spread their work over the pool; the samples are those one
// thread with the plain kernels gives, bit for bit (all cores use the wide
// kernels where the processor has them).
void TestHeal::allCoresHealLikeOne()
{
    QFETCH(int, orientation);
    QFETCH(int, channels);
    QFETCH(qint64, gapStart);
    QFETCH(int, megabytes);
    QFETCH(bool, inBlocks);
    QFETCH(bool, sweep);
    const qint64 frames = 16384;
    const Range gap{gapStart, 6144};
    TestSupport::TestProject project(channels == 1 ? monoFormat() : edittest::stereo());
    Transform& transform = project.state().transform;
    transform.setup(transform.type, transform.window, 512, 8, 2);
    std::vector<float> samples = stereoGapNoise(frames, gap);
    if (channels == 1) {
        for (qint64 i = 0; i < frames; ++i)
            samples[size_t(i)] = samples[size_t(2 * i)];
        samples.resize(size_t(frames));
    }
    // From 1 kHz to 6 kHz over the gap, added to the noise and selected.
    std::vector<float> swept;
    if (sweep) {
        const double rate = project.format().sampleRate;
        double phase = 0.0;
        for (qint64 i = 0; i < gap.length; ++i) {
            phase += 2.0 * M_PI * (1000.0 + 5000.0 * double(i) / double(gap.length)) / rate;
            for (int c = 0; c < channels; ++c) {
                swept.push_back(float(0.3 * std::sin(phase)));
                samples[size_t((gap.start + i) * channels + c)] += swept.back();
            }
        }
    }
    const LayerPtr selection = project.root().layer(LayerRoot::Selection);
    const qint64 from = std::max<qint64>(0, gap.start - 256);
    const qint64 bins = 512 * 4 / 2 + 1;
    // About 70 columns held, the rest as coarse levels.
    const qint64 workingBytes = inBlocks ? 4 * bins * channels * (2 * 70 * 3 + 25 * 2 + 40) : qint64(300) << 20;

    const auto select = [&](const LayerPtr& active) {
        if (sweep) {
            selection->clear();
            selection->writeSamples(swept.data(), gap, -1, true);
        } else {
            selection->copyFrom(active, Range{from, gap.end() + 256 - from});
        }
    };
    const OneAndAllCores heals = healOnOneThreadAndAllCores(project, samples, select,
                                                            QFlags<Qt::Orientation>(orientation), megabytes, workingBytes);
    QCOMPARE(heals.outcomes[0], Healer::Outcome::Healed);
    QCOMPARE(heals.outcomes[1], Healer::Outcome::Healed);
    QVERIFY(heals.healed[0] != samples);
    QVERIFY(heals.healed[0] == heals.healed[1]);
}

void TestHeal::longHealsLeaveNoSeam_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("megabytes");

    // Every bin of 2,200 heal frames of 32 samples (a transform of 512)
    // selected, as a Time Cursor selects. The active buffer holds 256 stereo
    // frames in 16 MB and 1,024 in 64 MB, so the rebuilt frames are written
    // back in many turns; the passes' memory then holds the selection in
    // blocks with coarse levels, or in one block.
    QTest::newRow("stereo, in blocks") << 2 << qint64(8192) << qint64(70400) << 16;
    QTest::newRow("stereo, in one block") << 2 << qint64(8192) << qint64(70400) << 64;
    QTest::newRow("mono, from the start") << 1 << qint64(0) << qint64(70400) << 16;
    // The selection's last frames lie beyond the layer's end.
    QTest::newRow("stereo, past the end") << 2 << qint64(24576) << qint64(70400) << 16;
}

// A heal of a loud sound over many frames leaves no short block standing
// out of the fill and nothing of the sound, keeps the layer's and the
// project's length, and gives the same samples on all cores as on one
// thread.
void TestHeal::longHealsLeaveNoSeam()
{
    QFETCH(int, channels);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(int, megabytes);
    qApp->setProperty("maxbuffersizemb", megabytes);
    const qint64 frames = 86784;
    const Range span{start, length};
    const qint64 spanEnd = std::min(span.end(), frames);
    const std::vector<float> samples =
        loudBurstInQuietNoise(channels, frames, Range{span.start + 512, spanEnd - 512 - (span.start + 512)});
    m_manager = seededManager();
    m_project = std::make_unique<TestSupport::TestProject>(channels == 1 ? monoFormat() : edittest::stereo());
    Transform& transform = m_project->state().transform;
    transform.setup(transform.type, transform.window, 512, 8, 2);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    // Every bin over the span: the active layer's samples, zeros past its end.
    const auto select = [&](const LayerPtr& active) {
        std::vector<float> selected(size_t(span.length * channels));
        active->readSamples(selected.data(), span, -1, true, false, 1.0f);
        selection->clear();
        selection->writeSamples(selected.data(), span, -1, true);
        selection->resetChanges(0);
    };
    const LayerPtr active = m_project->addLayer(QStringLiteral("A"), samples);
    m_project->root().setActiveLayer(active);
    select(active);
    publish();
    const Range projectRange = m_project->root().layer(LayerRoot::Project)->range(false);

    m_manager->heal();

    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Heal")});
    QCOMPARE(active->range(false), (Range{0, frames}));
    QCOMPARE(m_project->root().layer(LayerRoot::Project)->range(false), projectRange);
    // Half a frame in from the span's ends, every frame rebuilt is wholly
    // selected.
    const Range healed{span.start + 1024, spanEnd - 1024 - (span.start + 1024)};
    const double background = 0.001 * 0.001 / 3.0;
    for (int c = 0; c < channels; ++c) {
        std::vector<double> powers = blockPowers(active, c, healed, 48);
        const double seamDb = loudestAboveNeighbourhoodDb(powers, 20);
        QVERIFY2(seamDb < 20.0, qPrintable(QStringLiteral("channel %1: a 1 ms block %2 dB above the blocks around it")
                                               .arg(c)
                                               .arg(seamDb)));
        // The burst is gone. (The fill fades towards the middle of a long
        // span, as the level gathered from its edges falls with distance.)
        const double loudestDb = 10.0 * std::log10(*std::max_element(powers.begin(), powers.end()) / background);
        QVERIFY2(loudestDb < 10.0, qPrintable(QStringLiteral("channel %1: a block at %2 dB").arg(c).arg(loudestDb)));
    }

    const OneAndAllCores heals = healOnOneThreadAndAllCores(*m_project, samples, select, Qt::Horizontal | Qt::Vertical,
                                                            megabytes, qint64(megabytes) << 20);
    QCOMPARE(heals.outcomes[0], Healer::Outcome::Healed);
    QCOMPARE(heals.outcomes[1], Healer::Outcome::Healed);
    QVERIFY(heals.healed[0] == heals.healed[1]);
}

void TestHeal::longSelectionKeepsMemoryFlat()
{
    // Two minutes of silent stereo at 2 kHz: kept whole, the passes would
    // need about 430 MB. Heal may keep what one 16 MB spectral buffer may,
    // and the active and selection buffers take 16 MB each.
#if defined(__SANITIZE_THREAD__)
    QSKIP("the thread checker's shadow of every touched page counts as resident memory");
#endif
    qApp->setProperty("maxbuffersizemb", 16);
    const qint64 frames = 120 * 2000;
    m_manager = seededManager();
    m_project = std::make_unique<TestSupport::TestProject>(TestSupport::audioFormat(2000.0, 2, 3));
    const LayerPtr active = m_project->addLayer(QStringLiteral("A"), std::vector<float>(size_t(2 * frames), 0.0f));
    m_project->root().setActiveLayer(active);
    const LayerPtr selection = m_project->root().layer(LayerRoot::Selection);
    selection->copyFrom(active, Range{0, frames});
    selection->resetChanges(0);
    publish();
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        QSKIP("the peak resident memory cannot be reset here");
    clearRefs.close();
    const qint64 residentKb = statusKb("VmRSS");

    m_manager->heal();

    const qint64 growthMb = (statusKb("VmHWM") - residentKb) / 1024;
    QVERIFY2(growthMb < 80, qPrintable(QStringLiteral("peak grew by %1 MB").arg(growthMb)));
    QCOMPARE(m_recorder->historyNames, QStringList{QStringLiteral("Heal")});
    QVERIFY(m_prompts.isEmpty());
}

void TestHeal::selectionTooLargeWarnsAndChangesNothing()
{
    const std::vector<float> samples = noise(Frames, 0.1, 5);
    fill(m_active, 0, samples);
    fill(m_selection, Gap.start, std::vector<float>(samples.begin() + Gap.start, samples.begin() + Gap.end()));
    publish();
    const Transform before = m_project->state().transform;
    qApp->setProperty("maxbuffersizemb", 0);

    m_manager->heal();

    QCOMPARE(m_prompts.size(), 1);
    QCOMPARE(m_prompts[0].kind, Prompt::Kind::Warning);
    QCOMPARE(m_prompts[0].title, QStringLiteral("Heal"));
    QCOMPARE(m_prompts[0].text, QStringLiteral("The selection is too large to heal."));
    QVERIFY(readChannel(m_active, Range{0, Frames}) == samples);
    QCOMPARE(m_selection->range(false), Gap);
    QVERIFY(m_recorder->historyNames.isEmpty());
    QCOMPARE(m_recorder->count(LayerContentChange), 0);
    QCOMPARE(m_transforms->transforms.size(), 2);
    QCOMPARE(m_transforms->transforms[1].overlap, before.overlap);
    QCOMPARE(m_transforms->transforms[1].zeroPadding, before.zeroPadding);
}

QTEST_MAIN(TestHeal)
#include "tst_heal.moc"
