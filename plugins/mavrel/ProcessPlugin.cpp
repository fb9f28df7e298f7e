/*
 * Mixes all channels of a source range into each output channel by a matrix of weights set in a
 * dialog. setupDialog makes an empty tab widget, prepare refills it through rebuildTabs for the
 * project's current channels, and the row handlers pass edits to storeWeight, which puts them into
 * m_weights. runProcess hands remix to ProcessFrame::run; remix flattens m_weights into a table,
 * then reads, mixes and writes the range block by block into temporaryLayer. m_weights carries the
 * edits from the dialog to the processing, and m_generation keeps rows of replaced tabs from
 * changing it.
 */
#include "plugins/mavrel/ProcessPlugin.h"

#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr qint64 DefaultBlockFrames = 65536;

const QChar EmDash(0x2014);

// Four floats that arithmetic treats lane by lane.
using Lanes = float __attribute__((vector_size(16)));

// out[t][o] = sum over p of weight(p, o) * in[t][p] for `frames` frames of
// `channels` values of Parts floats (1 real, 2 complex, both parts mixed
// alike), each sum from 0 in single precision in the order of p. The
// weights come by input (`byInput[p * channels + o]`). Four sums (four
// outputs, or two outputs' real and imaginary parts) build up in the lanes
// of one vector; the outputs left over are summed one by one.
template <int Parts>
void remixFrames(float* out, const float* in, const float* byInput, int channels, qint64 frames)
{
    // The outputs that fill one vector. With 6 real channels, outputs 0 to 3 go through the lanes
    // and 4 and 5 through the last loop; with 3 complex channels, outputs 0 and 1 share a vector
    // and output 2 is left over.
    constexpr int Outputs = 4 / Parts;
    const int width = channels * Parts;
    for (qint64 t = 0; t < frames; ++t) {
        // `out` must not overlap `in`: the first outputs of a frame are stored while its inputs
        // are still needed for the outputs after them.
        float* target = out + t * width;
        const float* source = in + t * width;
        int o = 0;
        for (; channels - o >= Outputs; o += Outputs) {
            Lanes sums = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int p = 0; p < channels; ++p) {
                const float* weights = byInput + size_t(p) * size_t(channels) + size_t(o);
                if constexpr (Parts == 1) {
                    Lanes w;
                    // Copied rather than read through a Lanes pointer, since the weights can start
                    // at an address that is not a multiple of 16, which a plain vector access
                    // requires.
                    std::memcpy(&w, weights, sizeof(w));
                    const float value = source[p];
                    sums += w * Lanes{value, value, value, value};
                } else {
                    // Each weight appears twice to scale both parts of its output: weights 0.5 and
                    // 0.25 with the input 2 + 4i add 1, 2, 0.5 and 1 to the lanes.
                    const Lanes w = {weights[0], weights[0], weights[1], weights[1]};
                    const float re = source[2 * p];
                    const float im = source[2 * p + 1];
                    sums += w * Lanes{re, im, re, im};
                }
            }
            std::memcpy(target + o * Parts, &sums, sizeof(sums));
        }
        for (; o < channels; ++o) {
            for (int part = 0; part < Parts; ++part) {
                float sum = 0.0f;
                for (int p = 0; p < channels; ++p)
                    sum += byInput[size_t(p) * size_t(channels) + size_t(o)] * source[p * Parts + part];
                target[o * Parts + part] = sum;
            }
        }
    }
}

} // namespace

ProcessPlugin::ProcessPlugin() : m_frame(*this, *this)
{
}

ProcessPlugin::~ProcessPlugin()
{
    // While the handlers of the rows can still run.
    m_frame.destroyDialog();
}

bool ProcessPlugin::initialize(QString pluginPath, QWidget* hostWindow)
{
    return m_frame.initialize(pluginPath, hostWindow);
}

QString ProcessPlugin::name() const
{
    return QStringLiteral("Channels Remixer");
}

QString ProcessPlugin::submenu() const
{
    return tr("Amplitude");
}

QStringList ProcessPlugin::actions() const
{
    return {tr("Channels Remixer...")};
}

bool ProcessPlugin::execute(QString action)
{
    return m_frame.execute(action);
}

// ---------------------------------------------------------------------------
// Controls

bool ProcessPlugin::setupDialog(QString, QWidget*, QWidget* content)
{
    m_layout = new QVBoxLayout(content);
    m_tabs = new QTabWidget(content);
    m_layout->addWidget(m_tabs);
    return true;
}

// m_tabs is a plain pointer that is not set back to null, so the test of dialog() has to pass
// before rebuildTabs may use it.
bool ProcessPlugin::prepare(QString, QWidget* content, QPushButton*, QCheckBox*)
{
    // Without its controls (before initialize, or once the host window took
    // them along) there is nothing to run.
    if (!m_frame.dialog() || !m_tabs || !ProcessFrame::acceptsProject(*this, content))
        return false;
    rebuildTabs();
    return true;
}

void ProcessPlugin::rebuildTabs()
{
    // Raised before the old pages go. They are deleted later, so a handler of theirs may still
    // run, for example when a field loses the focus; it then finds a number other than its own and
    // leaves m_weights alone.
    ++m_generation;
    while (m_tabs->count() > 0) {
        QWidget* page = m_tabs->widget(0);
        // removeTab takes the page out without deleting it, so the pointer is fetched first and
        // the page deleted separately.
        m_tabs->removeTab(0);
        page->deleteLater();
    }
    m_tabs->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);

    // A negative channel count is treated as 0: no tabs and a matrix of 0 by 0.
    const int n = std::max(0, format.channels);
    m_weights = Matrix(n, n);
    const auto nameOf = [this](int index) {
        return channelName ? channelName(format.channelsType, format.channelsMask, index) : QString();
    };
    const int generation = m_generation;
    for (int output = 0; output < n; ++output) {
        auto* page = new QWidget(m_tabs);
        auto* grid = new QGridLayout(page);
        for (int input = 0; input < n; ++input) {
            auto* label = new QLabel(nameOf(input) + QStringLiteral(" (%)"), page);
            label->setToolTip(tr("Input Channel"));

            auto* phase = new QPushButton(QStringLiteral("+"), page);
            phase->setCheckable(true);
            phase->setFixedSize(18, 18);
            phase->setObjectName(QStringLiteral("phase"));

            auto* field = new QLineEditExt(page);
            field->setRange(0.0, 100.0, 0, true, true);
            field->setValue(output == input ? 100.0 : 0.0);
            field->setStep(5.0, 1.0);
            field->setLabelAndUnit(QString(), QStringLiteral("%"), true, 0, Qt::AlignHCenter | Qt::AlignVCenter);
            field->setContentsMargins(0, 0, 0, 0);
            field->setToolTip(tr("Input Channel"));

            grid->addWidget(label, input, 0);
            grid->addWidget(phase, input, 1);
            grid->addWidget(field, input, 2);

            // The capture copies the indices and widget pointers of this row, and `generation` as
            // it was at this rebuild, while m_generation is read through `this` and so shows the
            // current number.
            connect(phase, &QPushButton::toggled, this, [=](bool checked) {
                if (generation != m_generation)
                    return;
                phase->setText(checked ? QString(EmDash) : QStringLiteral("+"));
                storeWeight(output, input, phase, field);
            });
            connect(field, &QLineEdit::editingFinished, this, [=] {
                if (generation == m_generation)
                    storeWeight(output, input, phase, field);
            });
        }
        m_tabs->addTab(page, nameOf(output));
        m_tabs->setToolTip(tr("Output Channel"));
    }
}

void ProcessPlugin::storeWeight(int output, int input, const QPushButton* phase, const QLineEditExt* field)
{
    if (output >= m_weights.outputs || input >= m_weights.inputs || m_weights.size() == 0)
        return;
    const float scale = phase->isChecked() ? -100.0f : 100.0f;
    m_weights.setWeight(input, output, float(field->text().toDouble()) / scale);
}

// ---------------------------------------------------------------------------
// Processing

bool ProcessPlugin::runProcess(QString, bool preview, bool bypass)
{
    return ProcessFrame::run(*this, preview, bypass, [this](ILayer& source) { remix(source); });
}

void ProcessPlugin::remix(ILayer& source)
{
    const Range range = source.range(false);
    const int channels = format.channels;
    const int floatsPerFrame = format.floatsPerFrame();
    if (range.length <= 0 || channels <= 0 || floatsPerFrame <= 0)
        return;
    // Without the property, or with 0 or less, the default applies. A block is never longer than
    // the range: 150,000 frames at the default size are done as 65,536, 65,536 and 18,928.
    const qint64 injected = property("blockFrames").toLongLong();
    const qint64 blockFrames = std::min(range.length, injected > 0 ? injected : DefaultBlockFrames);
    // remixFrames steps by channels x Parts floats a frame, so floatsPerFrame() must be the
    // channel count for real samples and twice that for complex ones. Both buffers serve all
    // blocks; a shorter last block uses only their front.
    std::vector<float> in(size_t(blockFrames * floatsPerFrame));
    std::vector<float> out(in.size());

    // Without weights for these channels every output is silent.
    std::vector<float> byInput(size_t(channels) * size_t(channels), 0.0f);
    if (m_weights.inputs == channels && m_weights.outputs == channels && m_weights.size() > 0) {
        // One row per input, so that the weights of neighbouring outputs lie side by side, as
        // remixFrames loads them.
        for (int p = 0; p < channels; ++p) {
            for (int o = 0; o < channels; ++o)
                byInput[size_t(p) * size_t(channels) + size_t(o)] = m_weights.weight(p, o);
        }
    }

    // Laid out once, so the blocks written next never grow it.
    temporaryLayer->setRange(range);
    for (qint64 done = 0; done < range.length; done += blockFrames) {
        const Range block{range.start + done, std::min(blockFrames, range.length - done)};
        source.readSamples(in.data(), block, -1, true, false, 1.0f);
        if (format.sampleType == SamplingFormat::Complex)
            remixFrames<2>(out.data(), in.data(), byInput.data(), channels, block.length);
        else
            remixFrames<1>(out.data(), in.data(), byInput.data(), channels, block.length);
        temporaryLayer->writeSamples(out.data(), block, -1, true);
    }
}
