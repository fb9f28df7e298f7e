/*
 * Runs the tab operations that change a project's sampling format or copy its layers, and checks
 * the resulting layers, positions, history and tab state. Each test builds small in-memory
 * projects from ramp layers with known samples, opens them as tabs and calls the operation.
 * Dialogs and message boxes block the caller, so their answers have to be armed before that call:
 * ModalSequence handles the dialogs and Answers the boxes. Failed writes are provoked with a file
 * size limit that covers just the operation, after which the projects must be as they were. The
 * tabs, history model and backup counter are rebuilt for each test, while the session folder is
 * shared by all of them.
 */
#include "project/ProjectTabs.h"

#include "core/Layer.h"
#include "core/LayerGroup.h"
#include "core/Metatypes.h"
#include "dialogs/ChannelRemixerDialog.h"
#include "dialogs/SamplingFormatDialog.h"
#include "engine/HistoryModel.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ModalTestSupport.h"
#include "tests/support/ProjectDefaults.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QInputDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using TestSupport::ModalSequence;

namespace {

// Builds the format with one mask bit set per channel, from bit 0 up: 2 channels give (1 << 2) - 1
// = 3. The shift is done in 64 bits, so it must stay below 63 channels.
SamplingFormat audioFormat(double rate, int channels, int sampleType = SamplingFormat::Real)
{
    SamplingFormat format;
    format.sampleType = sampleType;
    format.sampleRate = rate;
    format.channels = channels;
    format.channelsMask = (qint64(1) << channels) - 1;
    return format;
}

// A plain layer of `frames` frames whose value at frame i, channel c, is
// i + c / 8 (distinct and exactly representable).
LayerPtr rampLayer(const SamplingFormat& format, const QString& name, qint64 frames)
{
    const LayerPtr layer =
        Layer::create(format, name, true, false, 1, 1.0f, QColor(Qt::white), 0, QString(), false, true);
    // The numeric sample type serves as the number of floats per frame, here and in allSamples(),
    // so buffer sizes follow from it.
    const int values = format.sampleType;
    for (int channel = 0; channel < format.channels; ++channel) {
        // One channel is filled and written at a time. The integer division i / values gives all
        // floats of a frame the same number, so frame 3 of channel 1 holds 3.125. Even the longest
        // ramp used here, 200000 frames, stays exact in a float, which is what allows comparisons
        // with ==.
        std::vector<float> samples(size_t(frames * values));
        for (qint64 i = 0; i < frames * values; ++i)
            samples[size_t(i)] = float(i / values) + float(channel) / 8.0f;
        // With no frames there is nothing to write, and the layer stays empty.
        // duplicateToRefusals() relies on getting such a layer.
        if (frames > 0)
            layer->writeSamples(samples.data(), Range{0, frames}, channel, true);
    }
    layer->resetChanges(0);
    return layer;
}

// Reads the layer's whole range and returns it channel after channel, not interleaved. Two vectors
// are equal just when length, channel layout and each sample agree, so == on two results is a
// bit-for-bit style check with no tolerance.
std::vector<float> allSamples(const LayerPtr& layer)
{
    const Range range = layer->range(false);
    const SamplingFormat format = layer->format();
    std::vector<float> samples(size_t(range.length * format.channels * format.sampleType));
    for (int channel = 0; channel < format.channels; ++channel) {
        std::vector<float> one(size_t(range.length * format.sampleType));
        layer->readSamples(one.data(), range, channel, true, 1.0f, false);
        // Each channel lands at its own offset: with 1000 frames of one float, channel 1 starts at
        // index 1000. Index 0 is thus the first frame of channel 0.
        std::copy(one.begin(), one.end(), samples.begin() + std::ptrdiff_t(channel) * std::ptrdiff_t(one.size()));
    }
    return samples;
}

// Gives the step names in history order, oldest first, so a whole history can be compared as one
// list.
QStringList historyNames(const ProjectState& state)
{
    QStringList names;
    for (const HistoryEntry& entry : state.history)
        names << entry.name();
    return names;
}

// Answers the questions with `answer` and every other box with Ok, keeping
// each as "title|text".
struct Answers
{
    // Holds the boxes in the order they appeared. Comparing the whole list also proves that no
    // further box was shown.
    QStringList asked;
    explicit Answers(QMessageBox::StandardButton answer = QMessageBox::Yes)
    {
        // The responder is shared by the whole program and captures this object, so the object
        // must stay in place while prompts can appear. A second Answers alive at the same time
        // would take over from the first.
        Prompt::setResponder([this, answer](const Prompt::Request& request) {
            asked << request.title + QLatin1Char('|') + request.text;
            return request.kind == Prompt::Kind::Question ? answer : QMessageBox::Ok;
        });
    }
    // Removes the responder before the captured pointer dangles, also when a failed check returns
    // early from a test.
    ~Answers() { Prompt::setResponder({}); }
};

} // namespace

// The format change, Duplicate Project and Duplicate To on the project tabs
// with the undo history, as the main window builds them.
class TestProjectFormat : public QObject
{
    Q_OBJECT

private:
    // Declared first, so it is destroyed last, after the history model and the tabs whose layers
    // use the folder.
    QTemporaryDir m_session;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<ProjectTabs> m_tabs;
    // Counts calls of the backup writer installed in init(). Building a project may add to it, so
    // tests either set it to zero after their setup or compare with a value taken then.
    int m_backups = 0;

    // Returns a reference into the tabs' own list, so changes made through it act on the open
    // project. Call it again after a tab was added, moved or closed instead of keeping the
    // reference.
    ProjectState& project(int tab) { return m_tabs->projects()[tab]; }

    // A project of the given layers (the first active) in a new tab, named
    // `path`, with the step "New".
    int addTab(const SamplingFormat& format, const QList<LayerPtr>& layers, const QString& path)
    {
        // The state is completed before it is handed over, and addProject() gives the tab index
        // that the other helpers take. The layers keep the order of the list, so the first one is
        // at index 0 of projectLayers().
        ProjectState state = m_tabs->newProjectState();
        state.setFormat(format);
        const LayerPtr group = state.layerRoot.layer(LayerRoot::Project);
        for (const LayerPtr& layer : layers)
            group->appendChild(layer, false);
        // As a project just opened: the group's backup holds its layers.
        group->resetChanges(2);
        // Taking the first element of an empty list is not allowed, so a project without layers
        // gets no active layer here.
        if (!layers.isEmpty())
            state.layerRoot.setActiveLayer(layers.first());
        state.history.append(HistoryEntry(QStringLiteral("New"), QIcon()));
        state.filePath = path;
        return m_tabs->addProject(state);
    }

    // Lists the layers of the project group in order. The entries are shared pointers, so
    // comparing them tells whether two projects share a layer or own separate ones.
    QList<LayerPtr> projectLayers(int tab)
    {
        return project(tab).layerRoot.layer(LayerRoot::Project)->children(0);
    }

private slots:
    void initTestCase()
    {
        // Qt Test runs this once, ahead of the first init(). The types, defaults and session path
        // must be in place before a test creates its first layer.
        registerMetatypes();
        TestSupport::setProjectDefaults();
        qApp->setProperty("sessionpath", m_session.path());
    }

    void init()
    {
        // The model and the tabs are created without being handed to each other, model first.
        // cleanup() takes them down in the opposite order.
        m_history = std::make_unique<HistoryModel>();
        m_tabs = std::make_unique<ProjectTabs>();
        m_backups = 0;
        // Replaces the real backup with a counter that reports success, so a test can check how
        // often an operation asks for one.
        m_tabs->setBackupWriter([this](const ProjectState&) {
            ++m_backups;
            return true;
        });
    }

    void cleanup()
    {
        // Closing from the last tab down keeps the remaining indexes valid. Qt Test calls this
        // after a failed test too, so tabs left open there do not reach the next one.
        for (int tab = m_tabs->count() - 1; tab >= 0; --tab)
            m_tabs->close(tab, true);
        m_tabs.reset();
        m_history.reset();
        Prompt::setResponder({});
    }

    // -----------------------------------------------------------------
    // Format change

    void formatChangeScalesPositions_data()
    {
        QTest::addColumn<bool>("reinterpret");
        QTest::addColumn<double>("toRate");
        QTest::addColumn<qint64>("marker");
        QTest::addColumn<qint64>("expectedMarker");
        QTest::addColumn<qint64>("transport");
        QTest::addColumn<qint64>("expectedTransport");
        QTest::addColumn<double>("areaTime");
        QTest::addColumn<double>("expectedAreaTime");
        // From 44100 Hz; the marker's length is the same as its position,
        // the area twice its time long, the spectral marker at time = freq.
        QTest::newRow("resample to 48000") << false << 48000.0 << qint64(44100) << qint64(48000) << qint64(44100)
                                           << qint64(48000) << 22050.0 << 24000.0;
        QTest::newRow("reinterpret as 48000") << true << 48000.0 << qint64(44100) << qint64(44100)
                                              << qint64(44100) << qint64(44100) << 22050.0 << 22050.0;
        QTest::newRow("resample to double") << false << 88200.0 << qint64(3) << qint64(6) << qint64(3) << qint64(6)
                                            << 22050.0 << 44100.0;
        // The ratio is 22050 / 44100 = 0.5, so position 3 becomes 1.5. The marker goes to 2 and
        // the transport to 1, which fixes the two different ways of making whole frames.
        QTest::newRow("halving: marker rounds, transport truncates")
            << false << 22050.0 << qint64(3) << qint64(2) << qint64(3) << qint64(1) << 22050.0 << 11025.0;
    }

    void formatChangeScalesPositions()
    {
        QFETCH(bool, reinterpret);
        QFETCH(double, toRate);
        QFETCH(qint64, marker);
        QFETCH(qint64, expectedMarker);
        QFETCH(qint64, transport);
        QFETCH(qint64, expectedTransport);
        QFETCH(double, areaTime);
        QFETCH(double, expectedAreaTime);

        const SamplingFormat from = audioFormat(44100, 2);
        const int tab = addTab(from, {rampLayer(from, QStringLiteral("A"), 4410)}, QStringLiteral("a.kvp"));
        project(tab).markers = {Marker(1, Range{marker, marker}, QStringLiteral("m"))};
        // All four values lie on scales that change with the rate, and time equals frequency, so
        // one ratio serves for the checks of both axes.
        project(tab).spectralMarkers = {SpectralMarker(1000, 1000, 500, 500, QStringLiteral("s"))};
        project(tab).area = Area{areaTime, 1000.0, 2 * areaTime, 5000.0};
        project(tab).transportPosition = transport;

        const SamplingFormat to = audioFormat(toRate, 2);
        // The matrix is sized source channels by target channels. Its content does not matter
        // here, since this test looks at positions and lengths and not at the samples.
        QVERIFY(m_tabs->changeFormat(tab, to, reinterpret, Matrix(2, 2)));

        const ProjectState& state = project(tab);
        // Reinterpreting keeps each frame and just relabels the rate, so the expected factor is 1.
        // Converting scales by the new rate over the old one, for 48000 about 1.088.
        const double ratio = reinterpret ? 1.0 : toRate / 44100.0;
        QCOMPARE(state.format, to);
        QCOMPARE(state.markers.at(0).position, expectedMarker);
        QCOMPARE(state.markers.at(0).length, expectedMarker);
        QCOMPARE(state.transportPosition, expectedTransport);
        // QCOMPARE allows a small relative error for doubles, which the scaled values need because
        // 48000 / 44100 has no exact binary form.
        QCOMPARE(state.area.time, expectedAreaTime);
        QCOMPARE(state.area.timeLength, 2 * expectedAreaTime);
        QCOMPARE(state.area.frequency, 1000.0 * ratio);
        QCOMPARE(state.area.frequencyLength, 5000.0 * ratio);
        const SpectralMarker& spectral = state.spectralMarkers.at(0);
        QCOMPARE(spectral.time, 1000.0 * ratio);
        QCOMPARE(spectral.freq, 1000.0 * ratio);
        QCOMPARE(spectral.width, 500.0 * ratio);
        QCOMPARE(spectral.height, 500.0 * ratio);
        const LayerPtr layer = projectLayers(tab).at(0);
        QCOMPARE(layer->format(), to);
        // The samples themselves must follow the positions: 4410 frames become 4800 at 48000 Hz,
        // 8820 at 88200 Hz and 2205 at 22050 Hz, and stay 4410 when reinterpreted.
        QCOMPARE(layer->range(false).length, qRound64(4410 * ratio));
    }

    // Checks that a format change replaces the undo history instead of adding to it, since earlier
    // steps refer to layers in the old format. Also covers what happens to the transform, with and
    // without a new sample type.
    void formatChangeIsOneStepOfItsOwn()
    {
        const SamplingFormat real = audioFormat(44100, 2);
        const LayerPtr layer = rampLayer(real, QStringLiteral("A"), 1000);
        const std::vector<float> before = allSamples(layer);
        const int tab = addTab(real, {layer}, QStringLiteral("a.kvp"));
        project(tab).history.append(HistoryEntry(QStringLiteral("Edit"), QIcon()));
        // Puts the project on the second step, so that the later check for row 0 shows the row was
        // really moved.
        project(tab).historyRow = 1;
        const Transform transform = project(tab).transform;
        // Drops whatever the setup counted, so the single backup expected below belongs to the
        // format change alone.
        m_backups = 0;

        // Only the rate: samples bit for bit, the transform kept.
        QVERIFY(m_tabs->changeFormat(tab, audioFormat(48000, 2), true, Matrix()));
        // The history held "New" and "Edit" before the call, and one step is left.
        QCOMPARE(historyNames(project(tab)), QStringList{QStringLiteral("Format Change")});
        QCOMPARE(project(tab).historyRow, 0);
        QVERIFY(project(tab).modified);
        QVERIFY(m_tabs->tabText(tab).endsWith(QLatin1Char('*')));
        QCOMPARE(m_backups, 1);
        // The same layer object is read again, so the change must work on the project's layers in
        // place and leave their samples alone.
        QVERIFY(allSamples(layer) == before);
        QCOMPARE(project(tab).transform.type, transform.type);
        QCOMPARE(project(tab).transform.size, transform.size);

        // A new sample type rebuilds the transform for it.
        QVERIFY(m_tabs->changeFormat(tab, audioFormat(48000, 1, SamplingFormat::Complex), true, Matrix()));
        QCOMPARE(project(tab).transform.type, int(SamplingFormat::Complex));
        QCOMPARE(project(tab).transform.size, transform.size);
        QCOMPARE(project(tab).channelsMode, ChannelsMode(1, true, false, true));
    }

    // Checks that a conversion is all or nothing across layers: a layer that converts well must
    // not be switched over before the later ones have succeeded too.
    void formatChangeOnFullDiskChangesNothing()
    {
        // Two layers whose converted files lie on both sides of the limit:
        // the small one's file could be made, the large one's not.
        const SamplingFormat from = audioFormat(44100, 1);
        // After conversion this layer has 2000 frames in 2 channels of 4-byte floats, 16000 bytes
        // in all. The large one has 400000 frames, or 1600000 bytes for each channel, well over
        // the limit of 400000.
        const LayerPtr small = rampLayer(from, QStringLiteral("small"), 1000);
        const LayerPtr large = rampLayer(from, QStringLiteral("large"), 200000);
        const std::vector<float> smallBefore = allSamples(small);
        const std::vector<float> largeBefore = allSamples(large);
        const int tab = addTab(from, {small, large}, QStringLiteral("a.kvp"));
        project(tab).markers = {Marker(1, Range{44100, 0}, QString())};
        const QStringList historyBefore = historyNames(project(tab));

        Answers answers;
        // Starts as true, so the check below passes just when changeFormat() itself returned
        // false.
        bool changed = true;
        {
            // The limit comes after the layers are built, because the large ramp alone takes
            // 800000 bytes. It ends with the block, before the samples are read back and results
            // are reported.
            TestSupport::FileSizeLimit limit(400000);
            QVERIFY(limit.isOk());
            changed = m_tabs->changeFormat(tab, audioFormat(88200, 2), false, Matrix(1, 2));
        }
        QVERIFY(!changed);
        QCOMPARE(answers.asked,
                 QStringList{QStringLiteral("Format Change|The samples could not be written to the session folder.")});
        QCOMPARE(project(tab).format, from);
        QCOMPARE(project(tab).markers.at(0).position, qint64(44100));
        QCOMPARE(historyNames(project(tab)), historyBefore);
        // The small layer is the telling one: its conversion fits under the limit, yet it must
        // still have its old format and samples.
        QCOMPARE(small->format(), from);
        QCOMPARE(large->format(), from);
        QVERIFY(allSamples(small) == smallBefore);
        QVERIFY(allSamples(large) == largeBefore);
        QCOMPARE(m_tabs->publishedTab(), tab);
    }

    void formatDialogsCanEndTheChange_data()
    {
        QTest::addColumn<int>("ending");
        QTest::addColumn<bool>("remixerShown");
        QTest::newRow("format dialog cancelled") << 0 << false;
        QTest::newRow("remixer cancelled") << 1 << true;
        QTest::newRow("question answered No") << 2 << false;
    }

    // Stops the change at each of its three stages and checks that nothing has happened by then.
    // The stages come in this order: format dialog, channel remixer when converting, then the
    // question.
    void formatDialogsCanEndTheChange()
    {
        QFETCH(int, ending);
        QFETCH(bool, remixerShown);
        const SamplingFormat from = audioFormat(44100, 2);
        const int tab = addTab(from, {rampLayer(from, QStringLiteral("A"), 100)}, QStringLiteral("a.kvp"));

        QString title;
        QString button;
        int mode = -1;
        QList<ModalSequence::Step> steps;
        steps << ModalSequence::answer<SamplingFormatDialog>(
            [&](SamplingFormatDialog* dialog) {
                title = dialog->windowTitle();
                button = dialog->acceptButton()->text();
                mode = dialog->modeBox()->currentIndex();
                // Reinterpreting goes straight to the question.
                if (ending == 2)
                    dialog->modeBox()->setCurrentIndex(1);
                dialog->rateField()->setText(QStringLiteral("48000"));
            },
            ending != 0);
        bool remixer = false;
        // This step is offered in all rows but is used just when the remixer opens, so the number
        // of answered steps shows how far the change got.
        steps << ModalSequence::answer<ChannelRemixerDialog>([&](ChannelRemixerDialog*) { remixer = true; }, false);
        Answers answers(QMessageBox::No);
        ModalSequence sequence(steps);
        QVERIFY(!m_tabs->format(tab));

        // Row 1 answers both dialogs, rows 0 and 2 just the first. The remixer appears there
        // although source and target both have 2 channels, because the rate differs.
        QCOMPARE(sequence.answered().size(), remixerShown ? 2 : 1);
        QCOMPARE(remixer, remixerShown);
        QCOMPARE(title, QStringLiteral("Format"));
        QCOMPARE(button, QStringLiteral("Change Format"));
        QCOMPARE(mode, 0);
        // The question is reached in row 2 alone. Cancelling the remixer must end the change
        // before the user is asked to confirm it.
        QCOMPARE(answers.asked.size(), ending == 2 ? 1 : 0);
        if (ending == 2)
            QCOMPARE(answers.asked.at(0), QStringLiteral("Format Change|Are you sure (you can't undo this action) ?"));
        QCOMPARE(project(tab).format, from);
        QCOMPARE(historyNames(project(tab)), QStringList{QStringLiteral("New")});
        QVERIFY(!project(tab).modified);
    }

    // Counterpart of the cancelled cases: with both dialogs accepted and the question answered
    // Yes, the change goes through.
    void formatChangeThroughItsDialogs()
    {
        const SamplingFormat from = audioFormat(44100, 2);
        const int tab = addTab(from, {rampLayer(from, QStringLiteral("A"), 4410)}, QStringLiteral("a.kvp"));
        Answers answers(QMessageBox::Yes);
        ModalSequence sequence({ModalSequence::answer<SamplingFormatDialog>([](SamplingFormatDialog* dialog) {
                                    dialog->rateField()->setText(QStringLiteral("48000"));
                                }),
                                ModalSequence::answer<ChannelRemixerDialog>({})});
        QVERIFY(m_tabs->format(tab));
        QCOMPARE(historyNames(project(tab)), QStringList{QStringLiteral("Format Change")});
        QCOMPARE(project(tab).format, audioFormat(48000, 2));
    }

    // Accepting the format the project already has, converted or
    // reinterpreted, changes nothing and keeps the history.
    void sameFormatChangesNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("convert") << 0;
        QTest::newRow("reinterpret") << 1;
    }

    void sameFormatChangesNothing()
    {
        QFETCH(int, mode);
        const SamplingFormat from = audioFormat(44100, 2);
        const LayerPtr layer = rampLayer(from, QStringLiteral("A"), 100);
        const int tab = addTab(from, {layer}, QStringLiteral("a.kvp"));
        project(tab).history.append(HistoryEntry(QStringLiteral("Edit"), QIcon()));
        // Remembers the count after setup, so the last check means that the call itself made no
        // backup.
        const int backups = m_backups;
        Answers answers(QMessageBox::Yes);
        bool remixer = false;
        ModalSequence sequence(
            {ModalSequence::answer<SamplingFormatDialog>(
                 [mode](SamplingFormatDialog* dialog) { dialog->modeBox()->setCurrentIndex(mode); }),
             ModalSequence::answer<ChannelRemixerDialog>([&](ChannelRemixerDialog*) { remixer = true; }, false)});
        QVERIFY(!m_tabs->format(tab));
        // Even in convert mode an equal format must be noticed before the remixer opens, and no
        // question may be asked.
        QVERIFY(!remixer);
        QCOMPARE(answers.asked, QStringList());
        QCOMPARE(project(tab).format, from);
        QCOMPARE(historyNames(project(tab)), (QStringList{QStringLiteral("New"), QStringLiteral("Edit")}));
        QCOMPARE(projectLayers(tab), QList<LayerPtr>{layer});
        QVERIFY(!project(tab).modified);
        QCOMPARE(m_backups, backups);
    }

    void hostProjectIsRefused()
    {
        const SamplingFormat from = audioFormat(44100, 2);
        const int tab = addTab(from, {rampLayer(from, QStringLiteral("A"), 100)}, QStringLiteral("a.kvp"));
        project(tab).hostFile = QStringLiteral("/tmp/host.wav");
        project(tab).hostName = QStringLiteral("Host");
        Answers answers;
        // With no steps armed, the empty list of answered dialogs below shows that the refusal
        // comes before the format dialog.
        ModalSequence sequence(QList<ModalSequence::Step>{});
        QVERIFY(!m_tabs->format(tab));
        QCOMPARE(sequence.answered(), QStringList());
        QCOMPARE(answers.asked,
                 QStringList{QStringLiteral("Format Change|The format of a project edited for Host cannot be changed.")});
    }

    // -----------------------------------------------------------------
    // Duplicate Project

    void duplicateProjectOpensACopyAfterTheCurrentTab()
    {
        const SamplingFormat format = audioFormat(48000, 2);
        const LayerPtr layer = rampLayer(format, QStringLiteral("A"), 100);
        const int song = addTab(format, {layer}, QStringLiteral("/some/folder/song.kvp"));
        project(song).hostFile = QStringLiteral("/tmp/host.wav");
        project(song).hostServer = QStringLiteral("server");
        addTab(format, {rampLayer(format, QStringLiteral("B"), 100)}, QStringLiteral("other.kvp"));
        // Makes the first of the two tabs current, so the copy has to go between them and push
        // "other.kvp" from index 1 to 2.
        m_tabs->setCurrentIndex(song);
        // Making a state uses up a project number, so the copy must get the one after it.
        const quint32 next = m_tabs->newProjectState().number + 1;

        QVERIFY(m_tabs->duplicateProject());
        QCOMPARE(m_tabs->count(), 3);
        QCOMPARE(m_tabs->currentIndex(), 1);
        QCOMPARE(m_tabs->publishedTab(), 1);
        const ProjectState& copy = project(1);
        // The name is built from the base name alone: "/some/folder/song.kvp" loses both folder
        // and suffix.
        QCOMPARE(copy.filePath, QStringLiteral("song (copy)"));
        QCOMPARE(copy.number, next);
        QVERIFY(copy.modified);
        // The host link must not be carried over, or two projects would claim the same host file.
        QVERIFY(copy.hostFile.isEmpty());
        QVERIFY(copy.hostServer.isEmpty());
        QCOMPARE(historyNames(copy), QStringList{QStringLiteral("Duplicate")});
        QCOMPARE(project(2).filePath, QStringLiteral("other.kvp"));

        // Layers of its own.
        const LayerPtr copied = projectLayers(1).at(0);
        QVERIFY(copied != layer);
        const float one = 1.0f;
        // The ramp starts at 0 in channel 0. Writing 1 there in the copy and still reading 0 from
        // the source shows that the samples are not shared.
        copied->writeSamples(&one, Range{0, 1}, 0, true);
        QCOMPARE(allSamples(layer).at(0), 0.0f);
    }

    void duplicateProjectOnFullDiskOpensNothing()
    {
        const SamplingFormat format = audioFormat(48000, 1);
        addTab(format, {rampLayer(format, QStringLiteral("A"), 200000)}, QStringLiteral("song.kvp"));
        Answers answers;
        bool duplicated = true;
        {
            // The source layer was written before the limit. Its 200000 frames of 4 bytes need
            // 800000, so a full copy cannot fit within 100000.
            TestSupport::FileSizeLimit limit(100000);
            QVERIFY(limit.isOk());
            duplicated = m_tabs->duplicateProject();
        }
        QVERIFY(!duplicated);
        QCOMPARE(m_tabs->count(), 1);
        QCOMPARE(answers.asked, QStringList{QStringLiteral(
                                    "Duplicate Project|The samples could not be written to the session folder.")});
    }

    // -----------------------------------------------------------------
    // Duplicate To

    void duplicateToChoosesItsTarget_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("target"); // -1: a new project
        QTest::newRow("equal names: the first") << QStringLiteral("same") << 1;
        QTest::newRow("a project named New Project is no target") << QStringLiteral("New Project") << -1;
    }

    void duplicateToChoosesItsTarget()
    {
        QFETCH(QString, choice);
        QFETCH(int, target);
        const SamplingFormat format = audioFormat(48000, 2);
        const LayerPtr layer = rampLayer(format, QStringLiteral("A"), 100);
        // The tabs are source 0, the two projects named "same" 1 and 2, and the project named "New
        // Project" 3.
        const int source = addTab(format, {layer}, QStringLiteral("source.kvp"));
        addTab(format, {rampLayer(format, QStringLiteral("B"), 10)}, QStringLiteral("/x/same.kvp"));
        addTab(format, {rampLayer(format, QStringLiteral("C"), 10)}, QStringLiteral("/y/same.kvp"));
        addTab(format, {rampLayer(format, QStringLiteral("D"), 10)}, QStringLiteral("New Project.kvp"));
        m_tabs->setCurrentIndex(source);

        QStringList offered;
        QString title;
        ModalSequence sequence({ModalSequence::answer<QInputDialog>([&](QInputDialog* dialog) {
            offered = dialog->comboBoxItems();
            title = dialog->windowTitle() + QLatin1Char('|') + dialog->labelText();
            // The choice is made by text, so entries with equal names cannot be told apart, and
            // the rows fix which one wins.
            dialog->setTextValue(choice);
        })});
        QVERIFY(m_tabs->duplicateTo());
        QCOMPARE(title, QStringLiteral("Duplicate To...|Select a Project:"));
        // The source is left out of the list. The last entry stands for a new project, and the one
        // before it is tab 3, which merely has that name.
        QCOMPARE(offered, (QStringList{QStringLiteral("same"), QStringLiteral("same"), QStringLiteral("New Project"),
                                       QStringLiteral("New Project")}));
        // Worked out after the call, when a new project has already been added: 5 tabs put it at
        // index 4, and tab 3 must not have been used.
        const int into = target >= 0 ? target : m_tabs->count() - 1;
        QCOMPARE(m_tabs->count(), target >= 0 ? 4 : 5);
        QCOMPARE(m_tabs->currentIndex(), into);
        const LayerPtr copy = projectLayers(into).at(0);
        QVERIFY(copy != layer);
        QCOMPARE(copy->name(), QStringLiteral("A"));
        QCOMPARE(project(into).layerRoot.layer(LayerRoot::Active), copy);
        QVERIFY(project(into).modified);
        QCOMPARE(historyNames(project(into)).last(), QStringLiteral("Duplicate To..."));
    }

    void duplicateToIsOneUndoableStep()
    {
        const SamplingFormat format = audioFormat(48000, 2);
        addTab(format, {rampLayer(format, QStringLiteral("A"), 100)}, QStringLiteral("source.kvp"));
        const int target = addTab(format, {rampLayer(format, QStringLiteral("B"), 10)}, QStringLiteral("t.kvp"));
        m_tabs->setCurrentIndex(0);
        m_backups = 0;

        // An empty handler accepts the dialog with its preselected entry, which is the single
        // other project.
        ModalSequence sequence({ModalSequence::answer<QInputDialog>({})});
        QVERIFY(m_tabs->duplicateTo());
        QCOMPARE(sequence.answered().size(), 1);
        QCOMPARE(m_tabs->currentIndex(), target);
        QCOMPARE(historyNames(project(target)), (QStringList{QStringLiteral("New"), QStringLiteral("Duplicate To...")}));
        QCOMPARE(project(target).historyRow, 1);
        QCOMPARE(projectLayers(target).size(), 2);
        // The copy goes in front of the existing layers, so "B" moves to index 1.
        QCOMPARE(projectLayers(target).at(0)->name(), QStringLiteral("A"));
        QCOMPARE(m_backups, 1);

        // No tab is passed: the undo acts on the target because duplicateTo() has made it the
        // current project.
        m_history->undo();
        QCOMPARE(projectLayers(target).size(), 1);
        QCOMPARE(projectLayers(target).at(0)->name(), QStringLiteral("B"));
    }

    void duplicateToAnotherFormatAsksForARemix()
    {
        const SamplingFormat stereo = audioFormat(48000, 2);
        const SamplingFormat mono = audioFormat(48000, 1);
        addTab(stereo, {rampLayer(stereo, QStringLiteral("A"), 100)}, QStringLiteral("source.kvp"));
        const int target = addTab(mono, {rampLayer(mono, QStringLiteral("B"), 10)}, QStringLiteral("t.kvp"));
        m_tabs->setCurrentIndex(0);

        {
            // The sequence lives in its own block, so it is gone before the second one is armed.
            ModalSequence cancelled({ModalSequence::answer<QInputDialog>({}),
                                     ModalSequence::answer<ChannelRemixerDialog>({}, false)});
            QVERIFY(!m_tabs->duplicateTo());
            QCOMPARE(cancelled.answered().size(), 2);
        }
        // Cancelling the remixer must leave the source tab current and the target without a layer
        // or step.
        QCOMPARE(m_tabs->currentIndex(), 0);
        QCOMPARE(projectLayers(target).size(), 1);
        QCOMPARE(historyNames(project(target)), QStringList{QStringLiteral("New")});

        ModalSequence accepted({ModalSequence::answer<QInputDialog>({}),
                                ModalSequence::answer<ChannelRemixerDialog>({})});
        QVERIFY(m_tabs->duplicateTo());
        QCOMPARE(projectLayers(target).at(0)->format(), mono);
        // Both projects run at 48000 Hz, so the remix changes the channels and the 100 frames
        // stay.
        QCOMPARE(projectLayers(target).at(0)->range(false).length, qint64(100));
    }

    void duplicateToRefusals()
    {
        const SamplingFormat format = audioFormat(48000, 1);
        const LayerPtr empty = rampLayer(format, QStringLiteral("empty"), 0);
        addTab(format, {empty}, QStringLiteral("source.kvp"));
        Answers answers;
        {
            // The source is the only project, so the accepted entry is the new project. The
            // refusal must come before a tab is added for it.
            ModalSequence sequence({ModalSequence::answer<QInputDialog>({})});
            QVERIFY(!m_tabs->duplicateTo());
        }
        QCOMPARE(answers.asked, QStringList{QStringLiteral("Empty Layer|Cannot duplicate empty layer to a new project.")});
        QCOMPARE(m_tabs->count(), 1);

        // No active layer: nothing asked at all.
        project(0).layerRoot.setActiveLayer({});
        ModalSequence none(QList<ModalSequence::Step>{});
        QVERIFY(!m_tabs->duplicateTo());
        QCOMPARE(none.answered(), QStringList());
    }

    // The target must gain neither a layer nor a history step when the copy cannot be written,
    // since a step without its layer would leave an undo with nothing to take back.
    void duplicateToOnFullDiskRecordsNothing()
    {
        const SamplingFormat format = audioFormat(48000, 1);
        addTab(format, {rampLayer(format, QStringLiteral("A"), 200000)}, QStringLiteral("source.kvp"));
        const int target = addTab(format, {rampLayer(format, QStringLiteral("B"), 10)}, QStringLiteral("t.kvp"));
        m_tabs->setCurrentIndex(0);
        Answers answers;
        bool duplicated = true;
        {
            ModalSequence sequence({ModalSequence::answer<QInputDialog>({})});
            // Set after both projects are built, and ended together with the dialog sequence
            // before the checks.
            TestSupport::FileSizeLimit limit(100000);
            QVERIFY(limit.isOk());
            duplicated = m_tabs->duplicateTo();
        }
        QVERIFY(!duplicated);
        QCOMPARE(answers.asked, QStringList{QStringLiteral(
                                    "Duplicate To...|The samples could not be written to the session folder.")});
        QCOMPARE(projectLayers(target).size(), 1);
        QCOMPARE(historyNames(project(target)), QStringList{QStringLiteral("New")});
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProjectFormat)
#include "tst_projectformat.moc"
