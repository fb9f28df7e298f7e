/*
 * Offers reverb reduction as a dialog with a decay graph and runs it over a layer's spectral
 * frames. Analyzing measures a decay curve in two passes and draws it beside a line modelled from
 * the threshold and length fields, so the user can match the fields to the measurement. Processing
 * reads those same fields, copies the source into the temporary layer and lets a reducer rewrite
 * its frames. The frame object handles the dialog and the run around this, and the controls must
 * exist before either job starts.
 */
#include "plugins/jorrel/ProcessPlugin.h"

#include "plugins/jorrel/DecayAnalysis.h"
#include "plugins/jorrel/FrameProgress.h"
#include "plugins/jorrel/GraphRender.h"
#include "plugins/jorrel/ReverbGeometry.h"
#include "plugins/jorrel/ReverbReducer.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"
#include "pluginapi/ISpectralBuffer.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

// Filled by position in setupDialog, so the order of the fields matters: the doubles could be
// swapped without a compile error.
struct FieldSetup
{
    double minimum;
    double maximum;
    int decimals;
    double value;
    double step;
    double fineStep;
    const char* unit;
};

QLineEditExt* makeField(QWidget* parent, const FieldSetup& setup, const QString& toolTip)
{
    auto* field = new QLineEditExt(parent);
    // The range is set before the value, so the value is entered with its limits and decimals
    // already in place.
    field->setRange(setup.minimum, setup.maximum, setup.decimals, true, true);
    field->setValue(setup.value);
    field->setStep(setup.step, setup.fineStep);
    field->setUnit(QString::fromLatin1(setup.unit));
    field->setValueBar(true);
    field->setToolTip(toolTip);
    return field;
}

} // namespace

// The frame receives references to this plugin while it is still being constructed.
ProcessPlugin::ProcessPlugin() : m_frame(*this, *this)
{
}

ProcessPlugin::~ProcessPlugin()
{
    // While the handlers of the controls can still run.
    m_frame.destroyDialog();
}

bool ProcessPlugin::initialize(QString pluginPath, QWidget* hostWindow)
{
    return m_frame.initialize(pluginPath, hostWindow);
}

QString ProcessPlugin::name() const
{
    return QStringLiteral("Reverb Reduction");
}

QString ProcessPlugin::submenu() const
{
    return QString();
}

QStringList ProcessPlugin::actions() const
{
    return {tr("Reverb Reduction...")};
}

bool ProcessPlugin::execute(QString action)
{
    return m_frame.execute(action);
}

// ---------------------------------------------------------------------------
// Controls

bool ProcessPlugin::setupDialog(QString, QWidget*, QWidget* content)
{
    m_overlapHint = new QLabel(content);
    m_overlapHint->setTextFormat(Qt::RichText);
    // A light red: the warning sits on the program's dark dialog background.
    m_overlapHint->setText(QStringLiteral("<font color=\"#FF6E6E\">Recommended spectral overlap: x16</font>"));

    m_analyzeButton = new QPushButton(tr("Analyze"), content);
    m_analyzeButton->setToolTip(tr("Analyze reverberation"));
    m_analyzeButton->setMinimumWidth(200);

    m_graph = new GraphRender(content);
    m_graph->setMinimumSize(200, 100);
    m_graph->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_thresholdLabel = new QLabel(tr("Reverb Threshold:"), content);
    m_threshold = makeField(content, {-90.0, -6.0, 1, -10.0, 1.0, 0.1, "dB"}, tr("Maximum reverb power"));
    m_lengthLabel = new QLabel(tr("Reverb Length:"), content);
    m_length = makeField(content, {0.0, 4.0, 2, 1.5, 0.1, 0.01, "s"}, tr("Maximum reverb length"));
    m_ratioLabel = new QLabel(tr("Reduction Ratio:"), content);
    m_ratio = makeField(content, {0.0, 100.0, 0, 75.0, 2.0, 1.0, "%"}, QString());

    m_mode = new QComboBoxExt(content);
    // The order matters: runProcess takes index 1 as reducing the signal, so a new entry belongs
    // after these two.
    m_mode->addItem(QIcon(), tr("Reduce Reverb"), QVariant());
    m_mode->addItem(QIcon(), tr("Reduce Signal"), QVariant());
    m_mode->setToolTip(tr("Reduction mode"));
    m_mode->setMinimumWidth(120);

    m_grid = new QGridLayout(content);
    m_grid->addWidget(m_analyzeButton, 0, 0, 1, 1);
    // A row span of -1 stretches the graph down to the last row of the grid, beside the fields.
    m_grid->addWidget(m_graph, 1, 0, -1, 1);
    m_grid->addWidget(m_overlapHint, 0, 1, 1, 2);
    m_grid->addWidget(m_thresholdLabel, 1, 1);
    m_grid->addWidget(m_threshold, 1, 2);
    m_grid->addWidget(m_lengthLabel, 2, 1);
    m_grid->addWidget(m_length, 2, 2);
    m_grid->addWidget(m_ratioLabel, 3, 1);
    m_grid->addWidget(m_ratio, 3, 2);
    m_grid->addWidget(m_mode, 4, 2);

    // Connected once every control exists: the graph reads both fields.
    connect(m_threshold, &QLineEdit::textChanged, this, &ProcessPlugin::updateGraph);
    connect(m_length, &QLineEdit::textChanged, this, &ProcessPlugin::updateGraph);
    // The content widget is passed along to be the parent of the two progress dialogs.
    connect(m_analyzeButton, &QPushButton::clicked, this, [this, content] { analyzeReverb(content); });
    return true;
}

bool ProcessPlugin::prepare(QString, QWidget* content, QPushButton*, QCheckBox*)
{
    // Without its controls (before initialize, or once the host window took
    // them along) there is nothing to run.
    if (!m_frame.dialog() || !m_graph || !ProcessFrame::acceptsProject(*this, content))
        return false;
    // The hint is refreshed on every prepare, as the overlap may have changed since the controls
    // were built.
    m_overlapHint->setVisible(transformSettings.overlap < 16);
    updateGraph();
    return true;
}

float ProcessPlugin::thresholdFactor() const
{
    // 6 dB count as a factor of 2, so the default of -10 dB gives about 0.315.
    return float(std::pow(2.0, m_threshold->value() / 6.0));
}

void ProcessPlugin::updateGraph()
{
    // The slot is public: a call before the controls exist, or after the
    // host window took them along, finds nothing to draw.
    if (!m_frame.dialog() || !m_graph)
        return;
    const float c = thresholdFactor();
    const double length = m_length->value();
    // Two points make a straight line over the 2 seconds the analysis covers, falling from c to 0
    // at the reverb length. With c = 0.315 and 1.5 s the right end is 0.315 - 0.42 = -0.105, so it
    // meets the lower edge at three quarters of the width. A length of 0 makes the end infinite
    // and the graph leaves the line out.
    const QList<float> model{c, float(c * -2.0 / length) + c};
    m_graph->setValues({qMakePair(QColor(Qt::white), m_decayCurve), qMakePair(QColor(Qt::red), model)}, 0.0f,
                       0.5f, true);
}

// ---------------------------------------------------------------------------
// Analysis

void ProcessPlugin::analyzeReverb(QWidget* content)
{
    if (!activeLayer || !selectionLayer)
        return;
    // A selection with content is analysed in place of the active layer.
    ILayer* source = selectionLayer->range(false).length > 0 ? selectionLayer : activeLayer;
    const ReverbGeometry geometry = ReverbGeometry::of(*this, *source);
    ISpectralBuffer* buffer = spectralBuffers.value(source);
    if (!geometry.isUsable() || !buffer)
        return;

    m_decayCurve.clear();
    // The 2 seconds must match the constant in updateGraph, or the measured curve and the model
    // line would no longer share a time scale.
    DecayAnalysis analysis(*buffer, geometry, geometry.framesIn(2.0));
    {
        // A cancel here ends this pass only: the next uses the peak found so far.
        FrameProgress progress(tr("Analyzing (1/2)..."), geometry.first, geometry.last, content);
        // The 64-bit counter can step past the last frame without overflowing, even at the top of
        // the int range.
        for (qint64 frame = geometry.first; frame <= geometry.last && !progress.wasCanceled(); ++frame) {
            analysis.measurePeak(int(frame));
            progress.frameDone();
        }
    }
    {
        FrameProgress progress(tr("Analyzing (2/2)..."), geometry.first, geometry.last, content);
        for (qint64 frame = geometry.first; frame <= geometry.last && !progress.wasCanceled(); ++frame) {
            analysis.trackDecay(int(frame));
            progress.frameDone();
        }
    }
    // Taken after a cancel too: the curve then averages the decays gathered up to that point.
    m_decayCurve = analysis.curve();
    updateGraph();
}

// ---------------------------------------------------------------------------
// Processing

bool ProcessPlugin::runProcess(QString, bool preview, bool bypass)
{
    // Without controls, an active layer or a usable geometry, the run is passed on as a bypass, so
    // reduceReverb is not relied on to read fields that are gone.
    const bool usable =
        m_frame.dialog() && m_graph && activeLayer && ReverbGeometry::of(*this, *activeLayer).isUsable();
    // The geometry is worked out again for the layer handed in, which need not be the active one
    // tested above.
    return ProcessFrame::run(*this, preview, bypass || !usable,
                             [this](ILayer& source) { reduceReverb(source, ReverbGeometry::of(*this, source)); });
}

void ProcessPlugin::reduceReverb(ILayer& source, const ReverbGeometry& geometry)
{
    // The frames processed replace the copy's; all else keeps the source's
    // samples, also when there is nothing to process.
    temporaryLayer->copyAllFromPointer(&source);

    // The temporary buffer serves as the fallback when the map has no entry for the temporary
    // layer.
    ISpectralBuffer* target = spectralBuffers.value(temporaryLayer, temporaryBuffer);
    // Chosen by comparing addresses: a source other than the selection layer is read through the
    // active layer's buffer.
    ISpectralBuffer* input = &source == selectionLayer ? selectionBuffer : activeBuffer;
    if (geometry.sourceLength <= 0 || !target || !input)
        return;

    ReverbReducer::Settings settings;
    settings.thresholdFactor = thresholdFactor();
    // Seconds become frames here, since the reducer works frame by frame.
    settings.lengthFrames = float(geometry.framesIn(m_length->value()));
    // The field tells how much to take away, the setting what remains: 75 % becomes 0.25, and 100
    // % becomes 0.
    settings.ratio = float(1.0 - m_ratio->value() / 100.0);
    settings.reduceSignal = m_mode->currentIndex() == 1;
    ReverbReducer reducer(settings, geometry, *input, *target);
    {
        FrameProgress progress(tr("Processing..."), geometry.first, geometry.last, m_frame.content());
        // Frames go in ascending order. After a cancel the loop just stops, and the steps below
        // still finish the frames already processed.
        for (qint64 frame = geometry.first; frame <= geometry.last && !progress.wasCanceled(); ++frame) {
            reducer.processFrame(int(frame));
            progress.frameDone();
        }
    }

    // The frames at the ends write up to a hop and a half beyond the source.
    target->flush();
    target->dropAll();
    // Comes last, so that the range set is the source's whatever the writes before it did to the
    // layer.
    temporaryLayer->setRange(source.range(false));
}
