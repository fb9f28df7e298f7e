/*
 * Puts together the widgets of the display panel and connects them to its edit and reset handlers.
 * The constructor makes the colour map row, then the nine sections, and lays them out at the end.
 * Each section goes through the same steps: a reset button, its controls, their handlers, and last
 * its switch in the panel menu, which needs the button and the controls to be there. The results
 * are kept in m_sections and m_fields, indexed by the header's enums, and the handlers find the
 * widgets through these.
 */
#include "panels/DisplayPanel.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"
#include "core/SettingWords.h"
#include "display/Colormap.h"
#include "display/DisplayProperties.h"
#include "panels/TransformValueLists.h"
#include "widgets/IconBuilder.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <cmath>

namespace {

// Every numeric field is centred both ways.
constexpr Qt::Alignment Centred = Qt::AlignHCenter | Qt::AlignVCenter;

// Holds pointers to literals, which stay valid as long as the program runs; addSectionAction
// relies on that when its handler keeps the setting's name.
struct SectionText
{
    const char* action;
    const char* image;
    const char* setting;
    const char* resetTooltip;
};

// Indexed by Section, so the entries must stand in the enum's order: Sections[WindowSection] is
// entry 2, "Window" with "showwindowsettings". A row too few would still compile and leave null
// pointers at the end. QT_TRANSLATE_NOOP only marks the text for the translation tools; tr() looks
// it up when the panel is built.
const SectionText Sections[DisplayPanel::SectionCount] = {
    {QT_TRANSLATE_NOOP("DisplayPanel", "Amplitude"), ":/icons/exposure.png", "showamplitudesettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Amplitude")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Brightness Curve"), ":/icons/gamma2.png", "showgammasettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Brightness Curve")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Window"), ":/icons/window.png", "showwindowsettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Window")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Sampling"), ":/icons/sampling.png", "showsamplingsettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Sampling")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Resolution"), ":/icons/timesharpen.png", "showresolutionsettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Resolution")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Wave Range"), ":/icons/waverange.png", "showwavesettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Wave Range")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Time Range"), ":/icons/timerange.png", "showtimesettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Time Range")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "Frequency Range"), ":/icons/freqrange.png", "showfreqsettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset Frequency Range")},
    {QT_TRANSLATE_NOOP("DisplayPanel", "3D Range"), ":/icons/3drange.png", "show3dsettings",
     QT_TRANSLATE_NOOP("DisplayPanel", "Reset 3D Range")},
};

QIcon tintedIcon(const QString& image)
{
    QIcon icon;
    makeIcon(icon, image);
    return icon;
}

// A value that does not convert to a number gives 0.
double doubleSetting(const char* name)
{
    return appProperty(name).toDouble();
}

} // namespace

// m_convert is given the addresses of m_format and m_transform, and m_layerRoot is made from
// m_format. Members are initialised in the order the header declares them, so those two must stay
// declared before the others.
DisplayPanel::DisplayPanel(QWidget* parent)
    : QDockWidgetExt(parent),
      IEvent(QStringLiteral("DisplayPanel")),
      m_convert(&m_format, &m_transform, Convert::TimeSamples, Convert::PowerNormalized, Convert::FreqHertz,
                Convert::ScaleLinear, Convert::FilteringLinear),
      m_layerRoot(m_format)
{
    setObjectName(QStringLiteral("DisplayPanel"));
    setWindowTitle(tr("Display"));
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                | QDockWidget::DockWidgetFloatable);

    m_resetMenu = std::make_unique<QMenu>();
    m_resetAllSettingsAction = m_resetMenu->addAction(tr("Reset All Settings"));
    m_resetAllAction = new QAction(tr("Reset All"), this);
    connect(m_resetAllAction, &QAction::triggered, this, [this] { resetAll(); });
    // Added first, so that the section switches, which buildSections appends to the same menu,
    // come below the separator.
    menu()->addAction(m_resetAllAction);
    menu()->addSeparator();

    auto* container = new QWidget(this);
    m_grid = new QGridLayout(container);
    buildColormapRow(container);
    buildSections(container);
    // Waits until buildSections has made the buttons. Calling click() resets by the same path as a
    // press of each button, in section order, and reaches hidden sections too, as code can click a
    // hidden button.
    for (const SectionParts& section : m_sections)
        connect(m_resetAllSettingsAction, &QAction::triggered, section.reset, &QToolButton::click);
    m_filler = new QWidget(container);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    placeSideBySide();
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(2);
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setWidget(container);

    m_lockBottom = false;
    m_lockCentre = false;
}

DisplayPanel::~DisplayPanel() = default;

void DisplayPanel::buildColormapRow(QWidget* container)
{
    auto* row = new QWidget(container);
    m_colormapRow = row;
    row->setObjectName(QStringLiteral("colormaprow"));
    row->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_colormapBox = new QComboBoxExt(row);
    m_colormapBox->setObjectName(QStringLiteral("smallcombo"));
    m_colormapBox->setToolTip(tr("Color Map"));
    // An entry's row is its colour map id, so the index the box reports needs no translation.
    for (int id = 0; id < colormapCount(); ++id)
        m_colormapBox->addItem(colormapName(id), QVariant());
    showColormapPreviews(128);
    m_colormapBox->setEnabled(false);
    // Chosen only in composite view, yet its name is live (the shortcuts
    // step it, each project shows its own): the style sheet keeps it in the
    // live text colour.
    m_colormapBox->setProperty("livetext", true);
    showColormap(colormapFromName(appProperty("defaultcolormap").toString()));
    // Connected after the default is shown, so that building the panel does not run
    // colormapChosen.
    connect(m_colormapBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { colormapChosen(index); });

    m_compositeButton = new QToolButton(row);
    m_compositeButton->setObjectName(QStringLiteral("compacticon"));
    m_compositeButton->setToolTip(tr("Composite View"));
    m_compositeButton->setIcon(tintedIcon(QStringLiteral(":/icons/mixoff.png")));
    m_compositeButton->setCheckable(true);
    connect(m_compositeButton, &QToolButton::toggled, this, [this](bool checked) { compositeToggled(checked); });
    // A child of the container rather than of the row: it is a heading for the column arrangement,
    // and starts hidden because the panel starts side by side.
    m_compositeTitle = new QLabel(m_compositeButton->toolTip(), container);
    m_compositeTitle->setObjectName(QStringLiteral("sectiontitle"));
    m_compositeTitle->hide();

    layout->addWidget(m_colormapBox);
    layout->addWidget(m_compositeButton);
}

QToolButton* DisplayPanel::makeResetButton(Section section, const QString& image, const QString& tooltip,
                                           QWidget* container)
{
    auto* button = new QToolButton(container);
    button->setObjectName(QStringLiteral("displaylabel"));
    button->setIcon(tintedIcon(image));
    button->setToolTip(tooltip);
    // With this policy Qt sends customContextMenuRequested instead of handling the menu itself.
    // The position it gives is relative to the button, while popup wants screen coordinates. One
    // menu serves all nine buttons.
    button->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(button, &QWidget::customContextMenuRequested, this,
            [this, button](const QPoint& position) { m_resetMenu->popup(button->mapToGlobal(position)); });
    connect(button, &QToolButton::clicked, this, [this, section] { reset(section); });
    m_sections[section].reset = button;
    return button;
}

// Makes the section's menu switch and its title, and ties the widgets' visibility to the switch.
// makeResetButton must have run for the section before, since the title takes its parent from that
// button.
void DisplayPanel::addSectionAction(Section section, const QString& text, const QString& image,
                                    const char* setting, const QList<QWidget*>& widgets)
{
    SectionParts& parts = m_sections[section];
    parts.widgets = widgets;
    parts.title = new QLabel(text, parts.reset->parentWidget());
    parts.title->setObjectName(QStringLiteral("sectiontitle"));
    parts.title->hide();
    auto* action = new QAction(tintedIcon(image), text, this);
    action->setCheckable(true);
    // Checked before anything is connected, to match the new widgets, which are not hidden. The
    // stored value is set at the end: if it is true, nothing changes and no signal is sent; if it
    // is false, toggled(false) runs the handlers connected here and hides the section.
    action->setChecked(true);
    action->setProperty("setting", QLatin1String(setting));
    // The setting is stored before the section changes, so a hidden section
    // stays hidden at the next start even if showing it fails.
    connect(action, &QAction::toggled, this,
            [setting](bool checked) { setAndStoreAppProperty(setting, checked); });
    QToolButton* reset = m_sections[section].reset;
    connect(action, &QAction::toggled, reset, &QWidget::setVisible);
    for (QWidget* widget : widgets)
        connect(action, &QAction::toggled, widget, &QWidget::setVisible);
    parts.action = action;
    connect(action, &QAction::toggled, this, [this, section] { showSectionTitle(section); });
    action->setChecked(appProperty(setting).toBool());
    menu()->addAction(action);
}

QLineEditExt* DisplayPanel::makeField(Field which, const QString& tooltip, QWidget* container)
{
    auto* field = new QLineEditExt(container);
    field->setObjectName(QStringLiteral("small"));
    field->setToolTip(tooltip);
    field->setAlignment(Centred);
    m_fields[which] = field;
    return field;
}

// Makes the sections in the enum's order, which is also the order of their switches in the menu.
// The limits are read once, here.
void DisplayPanel::buildSections(QWidget* container)
{
    const TransformValueLimits limits = TransformValueLimits::read();
    const double maxDisplace = DisplayProperties::maxDisplacement();
    auto sectionOf = [this, container](Section section) {
        const SectionText& text = Sections[section];
        makeResetButton(section, QLatin1String(text.image), tr(text.resetTooltip), container);
    };
    auto finishSection = [this](Section section, const QList<QWidget*>& widgets) {
        const SectionText& text = Sections[section];
        addSectionAction(section, tr(text.action), QLatin1String(text.image), text.setting, widgets);
    };
    // editingFinished rather than textChanged: it comes when the user presses Return or leaves the
    // field, so a half-typed number is not applied.
    auto onEdit = [this](QLineEditExt* field, auto handler) {
        connect(field, &QLineEdit::editingFinished, this, handler);
    };

    // Amplitude: no clamping, the range only scales the bar.
    sectionOf(AmplitudeSection);
    QLineEditExt* low = makeField(MinAmplitude, tr("Min Amplitude"), container);
    // The two amplitude scales meet at -60 dB: -90 lies halfway along this one and -20 halfway
    // along the other. A step is 3 dB, or 1 dB with Ctrl, so -90 goes up to -87 or -89.
    low->setRange(-120, -60, 0, false, false);
    low->setStep(3, 1);
    low->setDefaultValue(SettingsBounds::number("defaultlowdb"));
    low->setLabelAndUnit(tr("Min Amplitude:"), QStringLiteral("dB"), true, 1, Centred);
    low->setBarStyle(QLineEditExt::BarToRight, 0);
    QLineEditExt* high = makeField(MaxAmplitude, tr("Max Amplitude"), container);
    high->setRange(-60, 20, 0, false, false);
    high->setStep(3, 1);
    high->setDefaultValue(SettingsBounds::number("defaulthighdb"));
    high->setLabelAndUnit(tr("Max Amplitude:"), QStringLiteral("dB"), true, 1, Centred);
    high->setBarStyle(QLineEditExt::BarFromLeft, 0);
    onEdit(low, [this] { amplitudeEdited(MinAmplitude); });
    onEdit(high, [this] { amplitudeEdited(MaxAmplitude); });
    finishSection(AmplitudeSection, {low, high});

    sectionOf(BrightnessCurveSection);
    QLineEditExt* gamma =
        makeField(BrightnessCurve, tr("Brightness Curve (%1)").arg(QStringLiteral("log2(gamma)+1")), container);
    // The field shows log2(gamma) + 1, which turns equal steps into equal ratios: its range of -1
    // to 1 stands for gamma 0.25 to 1, 0 for gamma 0.5, and one step of 0.1 multiplies gamma by
    // about 1.07.
    gamma->setRange(-1, 1, 1);
    gamma->setStep(0.1, 0.1);
    // Converted to the field's scale; the setting has to be above 0 for the logarithm to be
    // finite.
    gamma->setDefaultValue(std::log2(SettingsBounds::number("defaultgamma")) + 1.0);
    gamma->setLabelAndUnit(tr("Brightness Curve:"), QString(), true, 0, Centred);
    gamma->setBarStyle(QLineEditExt::BarMarker, 20);
    onEdit(gamma, [this] { gammaEdited(); });
    finishSection(BrightnessCurveSection, {gamma});

    sectionOf(WindowSection);
    m_windowBox = new QComboBoxExt(container);
    m_windowBox->setObjectName(QStringLiteral("smallcombo"));
    m_windowBox->setToolTip(tr("Spectral Window (Dynamic Range)"));
    // Rows are the WindowType values from 0 to Rectangle inclusive. This works as long as
    // Rectangle is the last enumerator and the values have no gaps; one added after it would be
    // missing from the box.
    for (int type = 0; type <= int(WindowType::Rectangle); ++type)
        m_windowBox->addItem(windowTypeName(WindowType(type)));
    // Selected before the connection below, so that the default does not run windowChosen.
    m_windowBox->setCurrentIndex(int(windowTypeFromName(appProperty("defaultwindow").toString())));
    connect(m_windowBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { windowChosen(); });
    finishSection(WindowSection, {m_windowBox});

    sectionOf(SamplingSection);
    QLineEditExt* sampling =
        makeField(SamplingSize, tr("Sampling Size (Time/Frequency Resolution Balance)"), container);
    sampling->setRange(limits.minSize, limits.maxSize, 0);
    sampling->setValueList(TransformValueLists::sizes(limits.minSize, limits.maxSize), {}, true);
    sampling->setPixelsPerStep(16, 24);
    sampling->setDefaultValue(doubleSetting("defaulttransformsize"));
    sampling->setLabelAndUnit(tr("Sampling Size:"), QStringLiteral("samples"), true, 1, Centred);
    sampling->setBarStyle(QLineEditExt::BarFromLeft, 0);
    onEdit(sampling, [this] { samplingEdited(); });
    finishSection(SamplingSection, {sampling});

    sectionOf(ResolutionSection);
    QLineEditExt* resolution = makeField(Resolution, tr("Spectral Resolution (Overlapping)"), container);
    // What the user sees as resolution is set by the zero padding, so its limits apply here.
    resolution->setRange(limits.minZeroPadding, limits.maxZeroPadding, 0);
    resolution->setValueList(TransformValueLists::zeroPaddings(limits.minZeroPadding, limits.maxZeroPadding), {},
                             true);
    resolution->setPixelsPerStep(20, 30);
    resolution->setDefaultValue(doubleSetting("defaultoverlap"));
    resolution->setLabelAndUnit(tr("Resolution:") + QStringLiteral(" x"), QString(), true, 1, Centred);
    resolution->setBarStyle(QLineEditExt::BarFromLeft, 0);
    QLineEditExt* sharpness = makeField(Sharpness, tr("Sharpness"), container);
    sharpness->setRange(0, 100, 0);
    sharpness->setStep(10, 1);
    sharpness->setPixelsPerStep(6, 9);
    // The setting is a fraction and the field shows percent: 0.5 becomes 50.
    sharpness->setDefaultValue(SettingsBounds::number("defaultsharpness") * 100.0);
    sharpness->setLabelAndUnit(tr("Sharpness:"), QStringLiteral("%"), true, 1, Centred);
    sharpness->setBarStyle(QLineEditExt::BarFromLeft, 0);
    onEdit(resolution, [this] { resolutionEdited(); });
    onEdit(sharpness, [this] { sharpnessEdited(); });
    finishSection(ResolutionSection, {resolution, sharpness});

    // Wave Range: the power range refuses only negative widths.
    sectionOf(WaveRangeSection);
    QLineEditExt* lowest = makeField(LowestPower, tr("Lowest Power"), container);
    lowest->setRange(-1, 1, 2, false, false);
    lowest->setStep(0.1, 0.01);
    QLineEditExt* width = makeField(PowerRange, tr("Power Range"), container);
    // The upper end 2 is the distance between -1 and 1, the ends of the other two fields' ranges.
    width->setRange(0, 2, 2, true, false);
    width->setStep(0.1, 0.01);
    QLineEditExt* highest = makeField(HighestPower, tr("Highest Power"), container);
    highest->setRange(-1, 1, 2, false, false);
    highest->setStep(0.1, 0.01);
    // The lambda copies the loop variable, which is gone by the time an edit comes.
    for (Field which : {LowestPower, PowerRange, HighestPower})
        onEdit(m_fields[which], [this, which] { powerEdited(which); });
    finishSection(WaveRangeSection, {lowest, width, highest});

    // Time and frequency fields only report the step's direction: the panel
    // steps by seconds and hertz, whatever unit they show.
    sectionOf(TimeRangeSection);
    makeField(StartTime, tr("Start Time"), container);
    makeField(TimeLength, tr("Time Length"), container);
    makeField(EndTime, tr("End Time"), container);
    for (Field which : {StartTime, TimeLength, EndTime}) {
        m_fields[which]->setDragMode(true);
        onEdit(m_fields[which], [this, which] { timeEdited(which); });
    }
    finishSection(TimeRangeSection, {m_fields[StartTime], m_fields[TimeLength], m_fields[EndTime]});

    sectionOf(FrequencyRangeSection);
    makeField(BottomFrequency, tr("Bottom Frequency"), container);
    makeField(FrequencyRange, tr("Frequency Range"), container);
    makeField(TopFrequency, tr("Top Frequency"), container);
    for (Field which : {BottomFrequency, FrequencyRange, TopFrequency}) {
        m_fields[which]->setDragMode(true);
        onEdit(m_fields[which], [this, which] { frequencyEdited(which); });
    }
    finishSection(FrequencyRangeSection,
                  {m_fields[BottomFrequency], m_fields[FrequencyRange], m_fields[TopFrequency]});

    sectionOf(DisplacementSection);
    QLineEditExt* x = makeField(DisplacementX, tr("3D (horizontal)"), container);
    QLineEditExt* y = makeField(DisplacementY, tr("3D (vertical)"), container);
    for (QLineEditExt* field : {x, y}) {
        // The range is symmetrical about the default 0, so the view can be displaced equally far
        // either way.
        field->setRange(-maxDisplace, maxDisplace, 0);
        field->setStep(2, 1);
        field->setDefaultValue(0);
        // Both fields run the same handler without saying which one changed, because the
        // displacement travels on the bus as one vector of x and y.
        onEdit(field, [this] { displacementEdited(); });
    }
    x->setLabelAndUnit(QStringLiteral("X:"), QStringLiteral(" screen pixels"), false, 0, Centred);
    y->setLabelAndUnit(QStringLiteral("Y:"), QStringLiteral("screen pixels"), false, 0, Centred);
    finishSection(DisplacementSection, {x, y});
}
