/*
 * Builds the settings page for the display defaults, fills it from the stored values and writes it
 * back when accepted. The constructor creates the controls and then calls load(), which gets each
 * value through a lookup function: storedSetting() when the page is built, the "defaultsettings"
 * hash on a reset. A reset changes only the controls; accept() does the storing, under the same
 * keys that load() reads, and then emits displayUpdated(). Gamma and sharpness are shown in
 * another form than they are stored, so the conversions in load() and accept() must remain
 * inverses of each other.
 */
#include "panels/DisplaySettings.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"
#include "core/Convert.h"
#include "core/SettingWords.h"
#include "core/UserSettings.h"
#include "display/Colormap.h"
#include "panels/TransformValueLists.h"
#include "widgets/IconBuilder.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVariantHash>

#include <cmath>

namespace {

constexpr int FieldWidth = 180;
// Used both for the box's icon size and for the gradient images, so the previews are drawn at the
// size they are shown.
constexpr int ColormapIconWidth = 80;
constexpr int ColormapIconHeight = 13;

// The unit, scale and filtering boxes: each entry's data is its value.
QComboBoxExt* nameBox(QWidget* parent, int count, QString (*name)(int))
{
    // load() selects entries by index while accept() reads their data. The two agree only because
    // the entries run from 0 in the order of their values, so an entry must not be inserted or
    // sorted elsewhere.
    auto* box = new QComboBoxExt(parent);
    for (int value = 0; value < count; ++value)
        box->addItem(name(value), value);
    return box;
}

QLineEditExt* field(QWidget* parent, const QString& toolTip)
{
    auto* edit = new QLineEditExt(parent);
    edit->setObjectName(QStringLiteral("small"));
    edit->setFixedWidth(FieldWidth);
    edit->setToolTip(toolTip);
    return edit;
}

void label(QLineEditExt* field, const QString& text, const QString& unit, int rightMargin = 1)
{
    field->setLabelAndUnit(text, unit, true, rightMargin, Qt::AlignCenter);
}

// The field shows log2(gamma) + 1. A gamma that is not positive (a missing
// default reads as 0) has no logarithm: it shows the flattest curve.
double brightnessOf(const QVariant& gamma)
{
    // A gamma of 1 shows 1, 0.5 shows 0 and 0.25 shows -1. For 0 the logarithm is minus infinity
    // and for a negative gamma NaN; the test below catches both.
    const double shown = std::log2(gamma.toDouble()) + 1.0;
    return std::isfinite(shown) ? shown : -1.0;
}

// The stored value of `key`, through the bounds of the numbers that have them.
QVariant storedSetting(const char* key)
{
    // Used only for the filling at construction; reset() reads the defaults without these bounds.
    return SettingsBounds::isBounded(key) ? QVariant(SettingsBounds::number(key)) : appProperty(key);
}

} // namespace

DisplaySettings::DisplaySettings(QWidget* parent)
    : SettingsPage(parent)
{
    auto* units = new QGroupBox(tr("Default Units and Scales"), this);
    auto* unitGrid = new QGridLayout(units);
    // The counts must match the values that the naming functions know, since each number below the
    // count is turned into an entry.
    m_timeUnit = nameBox(units, 5, &Convert::timeUnitName);
    m_freqUnit = nameBox(units, 5, &Convert::freqUnitName);
    m_powerUnit = nameBox(units, 3, &Convert::powerUnitName);
    m_freqScale = nameBox(units, 5, &Convert::freqScaleName);
    m_filtering = nameBox(units, 3, &Convert::filteringName);
    m_lockSpectrogram = new QCheckBox(tr("Lock Spectrogram to 0Hz"), units);
    m_lockWaveform = new QCheckBox(tr("Lock Waveform to 0"), units);
    unitGrid->addWidget(new QLabel(tr("Time Unit:"), units), 0, 0);
    unitGrid->addWidget(m_timeUnit, 0, 1);
    unitGrid->addWidget(new QLabel(tr("Frequency Unit:"), units), 1, 0);
    unitGrid->addWidget(m_freqUnit, 1, 1);
    unitGrid->addWidget(m_lockSpectrogram, 1, 2, 1, 2);
    unitGrid->addWidget(new QLabel(tr("Power Unit:"), units), 2, 0);
    unitGrid->addWidget(m_powerUnit, 2, 1);
    unitGrid->addWidget(m_lockWaveform, 2, 2, 1, 2);
    unitGrid->addWidget(new QLabel(tr("Frequency Scale:"), units), 3, 0);
    unitGrid->addWidget(m_freqScale, 3, 1);
    unitGrid->addWidget(new QLabel(tr("Rendering Method:"), units), 3, 2);
    unitGrid->addWidget(m_filtering, 3, 3);

    auto* options = new QGroupBox(QStringLiteral("Default Display Options"), this);
    auto* optionGrid = new QGridLayout(options);
    m_markers = new QCheckBox(tr("Markers and Regions"), options);
    m_grid = new QCheckBox(tr("Grid"), options);
    m_spectralMarkers = new QCheckBox(tr("Spectral Markers and Regions"), options);
    m_snap = new QCheckBox(tr("Snap to Grid and Markers"), options);
    optionGrid->addWidget(m_markers, 0, 0);
    optionGrid->addWidget(m_grid, 0, 1);
    optionGrid->addWidget(m_spectralMarkers, 1, 0);
    optionGrid->addWidget(m_snap, 1, 1);

    auto* display = new QGroupBox(tr("Default Display Settings"), this);
    auto* displayGrid = new QGridLayout(display);
    m_colormap = new QComboBoxExt(display);
    m_colormap->setObjectName(QStringLiteral("smallcombo"));
    m_colormap->setToolTip(tr("Color Map"));
    m_colormap->setFixedWidth(FieldWidth);
    m_colormap->setIconSize(QSize(ColormapIconWidth, ColormapIconHeight));
    // The entries are added in the order of their ids from 0, which lets load() use the id of a
    // named map directly as the index.
    for (Colormap id = 0; id < colormapCount(); ++id) {
        const QImage gradient = colormapGradient(id, ColormapIconWidth, ColormapIconHeight, 1.0f);
        m_colormap->addItem(QIcon(QPixmap::fromImage(gradient)), colormapName(id));
    }
    m_composite = new QToolButton(display);
    m_composite->setObjectName(QStringLiteral("compacticon"));
    m_composite->setCheckable(true);
    m_composite->setToolTip(tr("Composite View"));
    // Gives the button its first icon. Unchecked is its initial state, so a default of false would
    // emit no toggled() and leave it without one.
    showComposite(false);
    // Before the button takes its state, so that a checked default shows.
    connect(m_composite, &QToolButton::toggled, this, &DisplaySettings::showComposite);
    m_window = new QComboBoxExt(display);
    m_window->setObjectName(QStringLiteral("smallcombo"));
    m_window->setToolTip(tr("Spectral Window (Dynamic Range)"));
    // load() uses the type's number as the index, so the loop must follow the order of the enum
    // and begin with the type numbered 0.
    for (int type = int(WindowType::Kaiser15); type <= int(WindowType::Rectangle); ++type)
        m_window->addItem(windowTypeName(WindowType(type)));
    // Has to run before the grid below is filled, because it creates the fields that are placed
    // there.
    buildFields(display);
    displayGrid->addWidget(new QLabel(tr("Color Mapping:"), display), 0, 0);
    displayGrid->addWidget(m_colormap, 0, 1);
    displayGrid->addWidget(m_composite, 0, 2);
    displayGrid->addWidget(new QLabel(tr("Amplitude:"), display), 1, 0);
    displayGrid->addWidget(m_lowDb, 1, 1);
    displayGrid->addWidget(m_highDb, 1, 2);
    displayGrid->addWidget(new QLabel(tr("Brightness Curve:"), display), 2, 0);
    displayGrid->addWidget(m_brightness, 2, 1);
    displayGrid->addWidget(new QLabel(tr("Window:"), display), 3, 0);
    displayGrid->addWidget(m_window, 3, 1);
    displayGrid->addWidget(new QLabel(tr("Sampling:"), display), 4, 0);
    displayGrid->addWidget(m_sampling, 4, 1);
    displayGrid->addWidget(new QLabel(tr("Resolution:"), display), 5, 0);
    displayGrid->addWidget(m_resolution, 5, 1);
    displayGrid->addWidget(m_sharpness, 5, 2);

    m_invertWheel = new QCheckBox(tr("Invert Mouse Wheel Axes"), this);
    m_renderingApi = new QComboBoxExt(this);
    m_renderingApi->addItems({QStringLiteral("OpenGL"), QStringLiteral("OpenGL ES")});
    auto* resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(100);

    auto* layout = new QGridLayout(this);
    layout->addWidget(units, 0, 0, 1, 3);
    layout->addWidget(options, 1, 0, 1, 3);
    layout->addWidget(display, 2, 0, 1, 3);
    layout->addWidget(m_invertWheel, 3, 0);
    layout->addWidget(new QLabel(tr("Rendering API:"), this), 3, 1, Qt::AlignRight);
    layout->addWidget(m_renderingApi, 3, 2);
    layout->addWidget(resetButton, 4, 2, Qt::AlignBottom);

    // Runs once every control exists, as load() touches them all. Fill::Build also gives the
    // number fields their double-click defaults.
    load(&storedSetting, Fill::Build);
    connect(resetButton, &QPushButton::clicked, this, &DisplaySettings::reset);
}

DisplaySettings::~DisplaySettings() = default;

// Creates the number fields with their ranges, steps and labels but leaves them without values;
// load() supplies those, and the constructor places the fields in the grid.
void DisplaySettings::buildFields(QWidget* parent)
{
    m_lowDb = field(parent, tr("Min Amplitude"));
    // This range ends at -60, where that of the maximum begins, so the two ranges meet without
    // overlapping. The page has no pushing of one end by the other, as the panel's
    // amplitudeEdited() does.
    m_lowDb->setRange(-120, -60, 0, false, false);
    m_lowDb->setStep(3, 1);
    label(m_lowDb, tr("Min Amplitude:"), QStringLiteral("dB"));
    m_lowDb->setBarStyle(QLineEditExt::BarToRight, 0);

    m_highDb = field(parent, tr("Max Amplitude"));
    m_highDb->setRange(-60, 20, 0, false, false);
    m_highDb->setStep(3, 1);
    label(m_highDb, tr("Max Amplitude:"), QStringLiteral("dB"));
    m_highDb->setBarStyle(QLineEditExt::BarFromLeft, 0);

    m_brightness = field(parent, tr("Brightness Curve (%1)").arg(QStringLiteral("log2(gamma)+1")));
    // Through the formula in accept(), -1 to 1 stands for a gamma from 0.25 to 1. The lower end is
    // also what brightnessOf() returns for a gamma without a logarithm.
    m_brightness->setRange(-1, 1, 1, true, true);
    m_brightness->setStep(0.1, 0.1);
    label(m_brightness, tr("Brightness Curve:"), QString(), 0);
    m_brightness->setBarStyle(QLineEditExt::BarMarker, 20);

    // Read once, when the page is built: the same limits bound the fields' ranges and their value
    // lists, and limits changed later do not reach a page that already exists.
    const TransformValueLimits limits = TransformValueLimits::read();
    const QList<double> sizes = TransformValueLists::sizes(limits.minSize, limits.maxSize);
    m_sampling = field(parent, tr("Sampling Size (Time/Frequency Resolution Balance)"));
    m_sampling->setRange(limits.minSize, limits.maxSize, 0, true, true);
    m_sampling->setValueList(sizes, sizes, true);
    m_sampling->setPixelsPerStep(16, 24);
    label(m_sampling, tr("Sampling Size:"), QStringLiteral("samples"));

    const QList<double> paddings =
        TransformValueLists::zeroPaddings(limits.minZeroPadding, limits.maxZeroPadding);
    // The number here is a zero padding, with its limits and list taken from the paddings,
    // although load() and accept() keep it under the key "defaultoverlap".
    m_resolution = field(parent, tr("Spectral Resolution (Overlapping)"));
    m_resolution->setRange(limits.minZeroPadding, limits.maxZeroPadding, 0, true, true);
    m_resolution->setValueList(paddings, paddings, true);
    m_resolution->setPixelsPerStep(20, 30);
    label(m_resolution, tr("Resolution:") + QStringLiteral(" x"), QString());

    m_sharpness = field(parent, tr("Sharpness"));
    // In percent; the stored setting is the fraction.
    m_sharpness->setRange(0, 100, 0, true, true);
    m_sharpness->setStep(10, 1);
    label(m_sharpness, tr("Sharpness:"), QStringLiteral("%"));
}

// Like the accessors below, this hands out a box that the page still owns through its Qt parent,
// so the pointer must not be deleted or used after the page is gone.
QComboBox* DisplaySettings::timeUnitBox() const
{
    return m_timeUnit;
}

QComboBox* DisplaySettings::freqUnitBox() const
{
    return m_freqUnit;
}

QComboBox* DisplaySettings::powerUnitBox() const
{
    return m_powerUnit;
}

QComboBox* DisplaySettings::freqScaleBox() const
{
    return m_freqScale;
}

QComboBox* DisplaySettings::filteringBox() const
{
    return m_filtering;
}

QComboBox* DisplaySettings::colormapBox() const
{
    return m_colormap;
}

QComboBox* DisplaySettings::windowBox() const
{
    return m_window;
}

QComboBox* DisplaySettings::renderingApiBox() const
{
    return m_renderingApi;
}

// Called directly once for the first icon, and from then on by the button's toggled() signal.
void DisplaySettings::showComposite(bool on)
{
    QIcon icon;
    makeIcon(icon, on ? QStringLiteral(":/icons/mixon.png") : QStringLiteral(":/icons/mixoff.png"), 0, 0, true,
             QIcon::Off);
    m_composite->setIcon(icon);
}

// Fills every control through `value`, which must accept any of the keys. A key it does not know
// may give an invalid QVariant: that reads as false, 0 or an empty text.
void DisplaySettings::load(const std::function<QVariant(const char*)>& value, Fill fill)
{
    // Built, a field also takes the value as its double-click default. A
    // field reads a number that is not finite as 0, which OK then stores:
    // it shows that 0 rather than "inf".
    auto show = [fill](QLineEditExt* field, double value) {
        const double shown = std::isfinite(value) ? value : 0.0;
        if (fill == Fill::Build)
            field->setDefaultValue(shown);
        else
            field->setValue(shown);
    };
    // The units, the scale and the filtering are stored as names. The number each name converts to
    // is used as the index, which fits the order that nameBox() gives the entries.
    m_timeUnit->setCurrentIndex(Convert::timeUnitFromText(value("defaulttimeunit").toString()));
    m_freqUnit->setCurrentIndex(Convert::freqUnitFromText(value("defaultfrequnit").toString()));
    m_lockSpectrogram->setChecked(value("defaultlockspectrogram").toBool());
    m_powerUnit->setCurrentIndex(Convert::powerUnitFromText(value("defaultpowerunit").toString()));
    m_lockWaveform->setChecked(value("defaultlockwaveform").toBool());
    m_freqScale->setCurrentIndex(Convert::freqScaleFromText(value("defaultfreqscale").toString()));
    m_filtering->setCurrentIndex(Convert::filteringFromText(value("defaultfiltering").toString()));
    m_grid->setChecked(value("defaultgridenable").toBool());
    m_snap->setChecked(value("defaultsnapenable").toBool());
    m_markers->setChecked(value("defaultmarkerenable").toBool());
    m_spectralMarkers->setChecked(value("defaultspectralmarkerenable").toBool());
    // When this changes the state, toggled() has showComposite() renew the icon.
    m_composite->setChecked(value("defaultcomposite").toBool());
    // The maps that are named but not offered have negative ids: no entry.
    m_colormap->setCurrentIndex(colormapFromName(value("defaultcolormap").toString()));
    show(m_lowDb, value("defaultlowdb").toDouble());
    show(m_highDb, value("defaulthighdb").toDouble());
    show(m_brightness, brightnessOf(value("defaultgamma")));
    m_window->setCurrentIndex(int(windowTypeFromName(value("defaultwindow").toString())));
    // Built, the size is set as a number that also becomes the double-click default. On a reset it
    // is handed over as text, so a missing default arrives as an empty text and not as 0.
    if (fill == Fill::Build)
        m_sampling->setDefaultValue(value("defaulttransformsize").toInt());
    else
        m_sampling->setText(value("defaulttransformsize").toString());
    show(m_resolution, value("defaultoverlap").toInt());
    // A stored 0.25 shows as 25; accept() divides by 100 again.
    show(m_sharpness, value("defaultsharpness").toDouble() * 100.0);
    m_invertWheel->setChecked(value("invertwheelaxes").toBool());
    // accept() stores the name in lower case, and Qt::MatchFixedString ignores case, so "opengl
    // es" finds "OpenGL ES". An unknown name gives -1 and selects nothing.
    m_renderingApi->setCurrentIndex(
        m_renderingApi->findText(value("renderingapi").toString(), Qt::MatchFixedString));
}

// Shows the defaults without storing them: the settings change only when accept() runs. The
// fields' double-click defaults also stay those set when the page was built.
void DisplaySettings::reset()
{
    const QVariantHash defaults = appProperty("defaultsettings").toHash();
    // The lambda refers to the local hash, which is sound because load() calls it only while it
    // runs and does not keep it.
    load([&defaults](const char* key) { return defaults.value(QLatin1String(key)); }, Fill::Reset);
}

void DisplaySettings::accept()
{
    UserSettings settings;
    // With no entry selected, currentData() is invalid and reads as 0, so the name of value 0 is
    // written. The same goes for the other boxes read through their data.
    settings.write("defaulttimeunit", Convert::timeUnitName(m_timeUnit->currentData().toInt()));
    settings.write("defaultfrequnit", Convert::freqUnitName(m_freqUnit->currentData().toInt()));
    settings.write("defaultpowerunit", Convert::powerUnitName(m_powerUnit->currentData().toInt()));
    settings.write("defaultlockspectrogram", m_lockSpectrogram->isChecked());
    settings.write("defaultlockwaveform", m_lockWaveform->isChecked());
    settings.write("defaultfreqscale", Convert::freqScaleName(m_freqScale->currentData().toInt()));
    settings.write("defaultfiltering", Convert::filteringName(m_filtering->currentData().toInt()));
    settings.write("defaultgridenable", m_grid->isChecked());
    settings.write("defaultsnapenable", m_snap->isChecked());
    settings.write("defaultmarkerenable", m_markers->isChecked());
    settings.write("defaultspectralmarkerenable", m_spectralMarkers->isChecked());
    settings.write("defaultcomposite", m_composite->isChecked());
    settings.write("defaultcolormap", m_colormap->currentText());
    settings.write("defaultlowdb", m_lowDb->value());
    settings.write("defaulthighdb", m_highDb->value());
    // Undoes brightnessOf(): a shown 0 is stored as 0.5, and 1 as 1. The result is positive for
    // any finite value, so it has a logarithm when it is loaded again.
    settings.write("defaultgamma", std::pow(2.0f, float(m_brightness->value()) - 1.0f));
    settings.write("defaultwindow", m_window->currentText());
    // value() is a floating-point number, while load() reads the size and the padding as integers
    // when it builds the page, so both are rounded to whole numbers here.
    settings.write("defaulttransformsize", qRound(m_sampling->value()));
    settings.write("defaultoverlap", qRound(m_resolution->value()));
    settings.write("defaultsharpness", m_sharpness->value() / 100.0);
    settings.write("invertwheelaxes", m_invertWheel->isChecked());
    settings.write("renderingapi", m_renderingApi->currentText().toLower());
    // Comes after the last write, so no setting is still waiting to be handed over when the
    // listeners are told.
    emit displayUpdated();
}
