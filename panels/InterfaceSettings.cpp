/*
 * Builds a settings page from three groups of widgets, fills it from stored values and writes it
 * back on OK. One function, load(), sets the widgets for both the constructor and Reset; it is
 * handed a lookup from key to value, which reads the current settings in the first case and the
 * "defaultsettings" hash in the second. Changes stay in the widgets and in m_colors until accept()
 * writes them and emits displayUpdated(). The colours are handled by index, which ties together
 * the keys, labels, grid cells, buttons and texts.
 */
#include "panels/InterfaceSettings.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"
#include "core/UserSettings.h"
#include "widgets/Prompt.h"
#include "widgets/QComboBoxExt.h"
#include "widgets/QLineEditExt.h"

#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVariantHash>

#include <algorithm>
#include <cmath>

namespace {

// The entry whose text in lower case is `word` in lower case; none leaves
// the box as it is.
void selectLowerCase(QComboBox* box, const QString& word)
{
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).toLower() == word.toLower()) {
            box->setCurrentIndex(i);
            return;
        }
    }
}

// Used for the two settings that are stored as fractions but edited as percentages; showPercent
// fills the field and accept() divides by 100 again.
QLineEditExt* percentField(QWidget* parent)
{
    auto* field = new QLineEditExt(parent);
    field->setFittedWidth(60);
    field->setRange(0, 100, 0, true, true);
    field->setStep(2, 1);
    field->setUnit(QStringLiteral("%"));
    field->setValueBar(true);
    return field;
}

// Percentages are shown whole; halves round upwards, which for the clamped
// range 0 to 100 is also rounding away from zero. A stored number is bounded
// to that range before it is rounded (NaN counts as 0).
void showPercent(QLineEditExt* field, const QVariant& fraction)
{
    // A missing or unreadable value converts to 0. A stored 0.126 becomes 12.6 and is shown as 13;
    // 1.7 becomes 170 and is shown as 100.
    const double percent = fraction.toDouble() * 100.0;
    field->setValue(qRound(std::isnan(percent) ? 0.0 : std::clamp(percent, 0.0, 100.0)));
}

// The entry of a stored scale factor: 0, 1, 1.5 or 2 after times 10 and
// rounding, the product bounded before it is rounded; -1 for none.
int scalingEntry(const QVariant& factor)
{
    const double tenths = factor.toDouble() * 10.0;
    // Written as a negated "within range" because comparisons with NaN are false, so NaN is turned
    // away here as well.
    if (!(std::fabs(tenths) <= 100.0))
        return -1;
    // The positions must match the order in which the constructor adds the scaling entries. A
    // factor of 1.5 gives 15 and entry 2; 1.96 gives 19.6, rounds to 20 and gives entry 3; 1.2
    // gives 12, which is not listed, and so -1.
    return QList<int>({0, 10, 15, 20}).indexOf(qRound(tenths));
}

QString decode(const char* base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(QByteArray(base64)));
}

// The stored value of `key`, through the bounds of the numbers that have them.
QVariant storedSetting(const char* key)
{
    // Only the constructor reads through here. Reset takes its values straight from the defaults,
    // which is why showPercent and scalingEntry do their own bounding.
    return SettingsBounds::isBounded(key) ? QVariant(SettingsBounds::number(key)) : appProperty(key);
}

} // namespace

// The position in this list is the colour index used throughout the class. A new key needs a label
// and a cell at the same position in the constructor, where the cell array has a fixed size of 9.
const QList<const char*>& InterfaceSettings::colorKeys()
{
    static const QList<const char*> s_keys{"colorselection",       "colorgrid",    "colortransport",
                                           "colormarkers",         "colorregions", "colorspectralmarkers",
                                           "colorspectralregions", "colordrawing", "colorcontrols"};
    return s_keys;
}

InterfaceSettings::InterfaceSettings(QWidget* parent)
    : SettingsPage(parent)
{
    // Has to run before the language box is filled and before load(), since both look up texts in
    // this table.
    buildLanguages();
    for (int i = 0; i < colorKeys().size(); ++i) {
        auto* button = new QPushButton(this);
        button->setFixedWidth(40);
        connect(button, &QPushButton::clicked, this, [this, i] { chooseColor(i); });
        m_colorButtons << button;
        // An empty text holds the place, because setColor assigns to an existing element and does
        // not append.
        m_colors << QString();
    }
    m_luminosity = percentField(this);
    m_selectionPattern = new QComboBoxExt(this);
    // These texts are not translated: accept() stores them in lower case and selectLowerCase finds
    // them again by text. The layout mode entries further down work in the same way.
    m_selectionPattern->addItems({QStringLiteral("None"), QStringLiteral("Checker"), QStringLiteral("Zebra"),
                                  QStringLiteral("Big Checker"), QStringLiteral("Big Zebra")});

    auto* colors = new QGroupBox(tr("Colors"), this);
    auto* colorGrid = new QGridLayout(colors);
    const QStringList colorLabels{tr("Selection Color:"),        tr("Grid Color:"),
                                  tr("Transport Color:"),        tr("Markers Color:"),
                                  tr("Regions Color:"),          tr("Spectral Markers Color:"),
                                  tr("Spectral Regions Color:"), tr("Drawing Color:"),
                                  tr("Controls Color:")};
    // Button index to grid cell (row, label column).
    const int cells[9][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 2}, {4, 0}, {4, 2}, {1, 2}, {2, 2}};
    // Regions Color, index 4, has the cell {3, 2}: its label goes to row 3, column 2 and its
    // button to column 3. The cell {0, 2} is not in the array, which leaves room for the selection
    // pattern.
    for (int i = 0; i < m_colorButtons.size(); ++i) {
        colorGrid->addWidget(new QLabel(colorLabels.at(i), colors), cells[i][0], cells[i][1]);
        colorGrid->addWidget(m_colorButtons.at(i), cells[i][0], cells[i][1] + 1);
    }
    colorGrid->addWidget(new QLabel(tr("Selection Pattern:"), colors), 0, 2);
    colorGrid->addWidget(m_selectionPattern, 0, 3);
    colorGrid->addWidget(new QLabel(tr("Waveform Luminosity:"), colors), 5, 0);
    colorGrid->addWidget(m_luminosity, 5, 1);

    auto* transport = new QGroupBox(tr("Default Transport Options"), this);
    auto* transportGrid = new QGridLayout(transport);
    m_returnOnStop = new QCheckBox(tr("Return to Start Position on Stop"), transport);
    m_scroll = new QComboBoxExt(transport);
    // These entries are translated, so load() and accept() go by their position, not by their
    // text; the order must stay none, page, continuous.
    m_scroll->addItems({tr("None"), tr("Page"), tr("Continuous")});
    transportGrid->addWidget(m_returnOnStop, 0, 0, 1, 2);
    transportGrid->addWidget(new QLabel(tr("Scrolling:"), transport), 0, 2);
    transportGrid->addWidget(m_scroll, 0, 3);

    auto* view = new QGroupBox(tr("Default View Layout"), this);
    auto* viewGrid = new QGridLayout(view);
    m_layoutFile = new QLineEditExt(view);
    m_browse = new QPushButton(tr("Browse..."), view);
    m_layoutMode = new QComboBoxExt(view);
    m_layoutMode->addItems({QStringLiteral("Auto"), QStringLiteral("Desktop"), QStringLiteral("Tablet")});
    m_dpiScaling = new QComboBoxExt(view);
    // The second argument is the factor that accept() stores; the text is for display only.
    m_dpiScaling->addItem(QStringLiteral("Auto"), 0);
    m_dpiScaling->addItem(QStringLiteral("Normal (x1)"), 1);
    m_dpiScaling->addItem(QStringLiteral("High-DPI (x1.5)"), 1.5f);
    m_dpiScaling->addItem(QStringLiteral("High-DPI (x2)"), 2);
    m_waveformDisplay = percentField(view);
    m_language = new QComboBoxExt(view);
    // The box offers fewer languages than the table knows. A stored "fr" has a text but no entry
    // here, so load() leaves the selection as it is.
    for (const QString& code : {QString(), QStringLiteral("en"), QStringLiteral("ja")})
        m_language->addItem(languageText(code));
    viewGrid->addWidget(new QLabel(tr("Layout File:"), view), 0, 0);
    viewGrid->addWidget(m_layoutFile, 0, 1, 1, 2);
    viewGrid->addWidget(m_browse, 0, 3);
    viewGrid->addWidget(new QLabel(tr("Layout Mode:"), view), 1, 0);
    viewGrid->addWidget(m_layoutMode, 1, 1);
    viewGrid->addWidget(new QLabel(tr("DPI Scaling:"), view), 1, 2);
    viewGrid->addWidget(m_dpiScaling, 1, 3);
    viewGrid->addWidget(new QLabel(tr("Waveform Display:"), view), 2, 0);
    viewGrid->addWidget(m_waveformDisplay, 2, 1);
    viewGrid->addWidget(new QLabel(tr("Language:"), view), 2, 2);
    viewGrid->addWidget(m_language, 2, 3);

    auto* resetButton = new QPushButton(tr("Reset"), this);
    resetButton->setFixedWidth(100);
    auto* layout = new QGridLayout(this);
    layout->addWidget(colors, 0, 0, 1, 2);
    layout->addWidget(transport, 1, 0, 1, 2);
    layout->addWidget(view, 2, 0, 1, 2);
    layout->addWidget(resetButton, 3, 1, Qt::AlignBottom);

    // Comes after all widgets are made, since load() sets every one of them without a null check.
    load(&storedSetting);

    connect(m_browse, &QPushButton::clicked, this, &InterfaceSettings::browseLayout);
    connect(resetButton, &QPushButton::clicked, this, &InterfaceSettings::reset);
}

InterfaceSettings::~InterfaceSettings() = default;

// Each row pairs the code that is stored with the text that is shown. accept() gets from the text
// back to the code, so no two rows may share a text.
void InterfaceSettings::buildLanguages()
{
    // The native names are kept as Base64 of their UTF-8 bytes, so that this
    // file stays ASCII.
    m_languages = {
        {QString(), tr("System") + QStringLiteral(" (System)")},
        {QStringLiteral("en"), QStringLiteral("English (English)")},
        {QStringLiteral("fr"), decode("RnJhbsOnYWlz") + QStringLiteral(" (French)")},
        {QStringLiteral("de"), decode("RGV1dHNjaA==") + QStringLiteral(" (German)")},
        {QStringLiteral("it"), decode("SXRhbGlhbm8=") + QStringLiteral(" (Italian)")},
        {QStringLiteral("es"), decode("RXNwYcOxb2w=") + QStringLiteral(" (Spanish)")},
        {QStringLiteral("ja"), decode("5pel5pys6Kqe") + QStringLiteral(" (Japanese)")},
        {QStringLiteral("ko"), decode("7ZWc6rWt7Ja0") + QStringLiteral(" (Korean)")},
        {QStringLiteral("zh"), decode("5Lit5paH") + QStringLiteral(" (Chinese)")},
        {QStringLiteral("pt"), decode("UG9ydHVndcOqcw==") + QStringLiteral(" (Portuguese)")},
    };
}

// Gives a null string for a code that is not in the table.
QString InterfaceSettings::languageText(const QString& code) const
{
    for (const Language& language : m_languages) {
        if (language.code == code)
            return language.text;
    }
    return QString();
}

// The conversion to QComboBox needs the full definition of QComboBoxExt, which is included above;
// the same holds for the other box getters below.
QComboBox* InterfaceSettings::selectionPatternBox() const
{
    return m_selectionPattern;
}

QComboBox* InterfaceSettings::scrollBox() const
{
    return m_scroll;
}

QComboBox* InterfaceSettings::layoutModeBox() const
{
    return m_layoutMode;
}

QComboBox* InterfaceSettings::dpiScalingBox() const
{
    return m_dpiScaling;
}

QComboBox* InterfaceSettings::languageBox() const
{
    return m_language;
}

// The index must lie within colorKeys(); it is not checked here.
QString InterfaceSettings::colorOf(int index) const
{
    return m_colors.at(index);
}

void InterfaceSettings::setColor(int index, const QString& color)
{
    // Only a colour that the colour class reads reaches the style sheet, in
    // its #rrggbb form: any other text could carry style rules of its own.
    // That text is kept whole for OK rather than cut to seven characters.
    const QColor parsed(color);
    // "red" is kept as "#ff0000", and "#80ff0000" as "#ff0000" too, because name() leaves out the
    // alpha part. For unreadable text the button's style is cleared while the text stays in
    // m_colors.
    m_colors[index] = parsed.isValid() ? parsed.name() : color;
    m_colorButtons.at(index)->setStyleSheet(parsed.isValid() ? QStringLiteral("background: ") + parsed.name()
                                                                   + QLatin1Char(';')
                                                             : QString());
}

// A key that the lookup does not know gives an invalid variant, which reads as empty text, false
// or 0. The check box is then cleared, the percentages show 0 and the scaling goes to its first
// entry, while the pattern, scrolling and layout mode boxes keep their selection.
void InterfaceSettings::load(const std::function<QVariant(const char*)>& value)
{
    for (int i = 0; i < m_colorButtons.size(); ++i)
        setColor(i, value(colorKeys().at(i)).toString());
    showPercent(m_luminosity, value("waveformluminosity"));
    selectLowerCase(m_selectionPattern, value("selectionpattern").toString());
    m_returnOnStop->setChecked(value("defaultreturnonstopenable").toBool());
    // The position in this list is the entry's index in the box. Any other word gives -1 and is
    // skipped below, since setCurrentIndex(-1) would clear the selection.
    const int scroll = QStringList({QStringLiteral("none"), QStringLiteral("page"), QStringLiteral("continuous")})
                           .indexOf(value("defaultscroll").toString().toLower());
    if (scroll >= 0)
        m_scroll->setCurrentIndex(scroll);
    m_layoutFile->setText(value("defaultlayout").toString());
    selectLowerCase(m_layoutMode, value("defaultlayoutmode").toString());
    const int scaling = scalingEntry(value("dpiscaling"));
    if (scaling >= 0)
        m_dpiScaling->setCurrentIndex(scaling);
    showPercent(m_waveformDisplay, value("waveformdisplay"));
    // A code outside the table has no text, which no entry has either.
    const int language = m_language->findText(languageText(value("language").toString()), Qt::MatchExactly);
    if (language >= 0)
        m_language->setCurrentIndex(language);
}

void InterfaceSettings::reset()
{
    // Only the widgets change here; the settings keep their values until accept(). The lambda may
    // hold the hash by reference because load() is done with it before this method returns.
    const QVariantHash defaults = appProperty("defaultsettings").toHash();
    load([&defaults](const char* key) { return defaults.value(QLatin1String(key)); });
}

void InterfaceSettings::accept()
{
    UserSettings settings;
    for (int i = 0; i < m_colorButtons.size(); ++i)
        settings.write(colorKeys().at(i), colorOf(i));
    // Undoes the scaling of showPercent: 35 is written as 0.35. As the field holds whole
    // percentages, a stored 0.126 that was shown as 13 is written back as 0.13.
    settings.write("waveformluminosity", m_luminosity->value() / 100.0);
    settings.write("selectionpattern", m_selectionPattern->currentText().toLower());
    settings.write("defaultreturnonstopenable", m_returnOnStop->isChecked());
    const int scroll = m_scroll->currentIndex();
    // Fixed words are stored, so the value does not depend on the program's language. Every index
    // other than 0 and 1 is written as "continuous".
    settings.write("defaultscroll", scroll == 0   ? QStringLiteral("none")
                                    : scroll == 1 ? QStringLiteral("page")
                                                  : QStringLiteral("continuous"));
    settings.write("defaultlayout", m_layoutFile->text());
    settings.write("defaultlayoutmode", m_layoutMode->currentText().toLower());
    // The entries carry their factors as int and float values; toFloat() brings them to one type
    // for the store.
    settings.write("dpiscaling", m_dpiScaling->currentData().toFloat());
    settings.write("waveformdisplay", m_waveformDisplay->value() / 100.0);
    QString code;
    // The reverse of languageText: it searches the whole table for the shown text. The code stays
    // empty when no row matches.
    for (const Language& language : qAsConst(m_languages)) {
        if (language.text == m_language->currentText())
            code = language.code;
    }
    settings.write("language", code);
    // Emitted after the last write, so that receivers do not start while some keys still have to
    // be written.
    emit displayUpdated();
}

void InterfaceSettings::chooseColor(int index)
{
    // The dialog starts from the present colour. An invalid result leaves the colour unchanged; a
    // valid one goes to the button and to m_colors, and reaches the settings only through
    // accept().
    const QColor chosen = Prompt::color(this, QString(), QColor(colorOf(index)));
    if (chosen.isValid())
        setColor(index, chosen.name());
}

void InterfaceSettings::browseLayout()
{
    // The path in the field is offered as the starting point only if it exists. An empty result
    // leaves the field untouched.
    const QString current = m_layoutFile->text();
    const QString path =
        Prompt::openFileName(this, tr("Select layout file"), QFileInfo::exists(current) ? current : QString(),
                             tr("%1 Layout (*.layout)").arg(QCoreApplication::applicationName()));
    if (!path.isEmpty())
        m_layoutFile->setText(path);
}
