/*
 * Turns a layer's settings into the controls of one list row and keeps the two in step. The
 * constructor creates and places the controls, and store() hangs them on the list item, so that
 * the static methods need only the item and not the LayerRow that built it. showSettings() then
 * compares each control with the layer and rewrites the ones that differ, with signals blocked
 * around values the panel listens to. The item holds plain pointers, so forget() has to run before
 * the row widget is deleted.
 */
#include "panels/LayerRow.h"

#include "widgets/QLineEditExt.h"

#include "pluginapi/ILayer.h"

#include <QApplication>
#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// QColor::name() gives #rrggbb, so an alpha in the layer's colour is dropped. showSettings()
// compares this exact text with the button's style sheet to see whether the colour changed, so
// both sides have to be built here.
QString colorButtonStyle(const QColor& color)
{
    return QStringLiteral("QPushButton{background-color: ") + color.name() + QStringLiteral(";}");
}

QString volumeStyle(const QColor& color)
{
    // The bar lies under the field's light text: a layer colour as light as
    // white, laid thinly over the field's dark fill, still leaves the text a
    // contrast of 4.5 : 1.
    QColor bar = color;
    // An alpha of 56 out of 255 is about 22 percent; white becomes rgba(255, 255, 255, 56).
    bar.setAlpha(56);
    return QStringLiteral("QLineEdit{alternate-background-color: rgba(%1, %2, %3, %4);}")
        .arg(bar.red())
        .arg(bar.green())
        .arg(bar.blue())
        .arg(bar.alpha());
}

QPushButton* checkButton(QWidget* parent, const QString& objectName, const QString& text, const QString& tip,
                         bool checked)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setCheckable(true);
    // Set before the panel connects anything, so the initial state is not taken for a click.
    button->setChecked(checked);
    return button;
}

QWidget* emptyWidget(QWidget* parent, const QString& objectName)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(objectName);
    return widget;
}

QString typeImage(const LayerPtr& layer)
{
    if (!layer->isGroup())
        return QStringLiteral(":/icons/layer.png");
    return layer->isOpen() ? QStringLiteral(":/icons/groupopen.png") : QStringLiteral(":/icons/groupclose.png");
}

// The label keeps the image's path, so that a row shown again loads it only
// when it changed.
void showImage(QLabel* icon, const QString& image)
{
    QPixmap picture(image);
    // Marks the image's pixels as device pixels, so that it stays sharp on a scaled display.
    picture.setDevicePixelRatio(qApp->devicePixelRatio());
    icon->setPixmap(picture);
    icon->setProperty("image", image);
}

// The field keeps the gain it shows, which its rounded text cannot give
// back exactly.
void showGain(QLineEditExt* field, float multiplier)
{
    // Without the blocker, showing a gain could reach the panel as if the user had entered it. The
    // exact multiplier goes into the property: 0.7 is about -3.09 dB, and a text of -3.1 would
    // lead back to about 0.699, which would look like a change each time.
    const QSignalBlocker blocker(field);
    field->setValue(LayersPanel::gainToDb(multiplier));
    field->setProperty("gain", multiplier);
}

QString openText(bool open)
{
    return open ? QString(QChar(0x25BC)) : QString(QChar(0x25BA));
}

} // namespace

LayerRow::LayerRow(const LayerPtr& layer, int indentation, QWidget* parent)
{
    widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("layer"));
    widget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    auto* grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    // All four spacers exist in every row and the indentation only decides how many are visible: 2
    // shows the first two, and anything above 4 looks like 4. A hidden widget takes no room in the
    // grid.
    for (int i = 0; i < IndentSpacers; ++i) {
        indentSpacers[i] = emptyWidget(widget, QStringLiteral("groupspacer"));
        indentSpacers[i]->setVisible(i < indentation);
        grid->addWidget(indentSpacers[i], 0, i, 2, 1);
    }
    const QColor color = layer->color();
    // Only a top-level row gets a button to pick a colour. The member that is not created stays
    // null, and store() leaves its role unset.
    if (indentation == 0) {
        auto* button = new QPushButton(widget);
        button->setObjectName(QStringLiteral("colorpicker"));
        button->setToolTip(QStringLiteral("Color"));
        button->setStyleSheet(colorButtonStyle(color));
        button->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        colorButton = button;
        grid->addWidget(colorButton, 0, 4, 2, 1);
    } else {
        colorSpacer = emptyWidget(widget, QStringLiteral("colorspacer"));
        grid->addWidget(colorSpacer, 0, 4, 2, 1);
    }

    // Checked means muted, the opposite of the layer's enabled flag.
    mute = checkButton(widget, QStringLiteral("mute"), QStringLiteral("M"), LayersPanel::tr("Mute"),
                       !layer->isEnabled());
    grid->addWidget(mute, 0, 6, 1, 1);
    solo = checkButton(widget, QStringLiteral("solo"), QStringLiteral("S"), LayersPanel::tr("Solo"), layer->isSolo());
    grid->addWidget(solo, 0, 7, 1, 1);

    auto* nameField = new QLineEditExt(layer->name(), widget);
    nameField->setObjectName(QStringLiteral("layername"));
    // The enabled state doubles as the "being edited" flag: the panel enables the field on a
    // double click and disables it when the edit ends, and showSettings() leaves an enabled field
    // alone.
    nameField->setEnabled(false);
    nameField->setCursorPosition(0);
    name = nameField;
    grid->addWidget(name, 0, 8, 1, 2);

    auto* icon = new QLabel(widget);
    icon->setObjectName(QStringLiteral("layericon"));
    showImage(icon, typeImage(layer));
    icon->setScaledContents(true);
    grid->addWidget(icon, 1, 6, 1, 1);

    // One button serves two purposes under a single role, so code that reads it back has to ask
    // the layer whether it is a group.
    if (layer->isGroup()) {
        const bool open = layer->isOpen();
        openOrPhase = checkButton(widget, QStringLiteral("open"), openText(open), LayersPanel::tr("Open"), open);
    } else {
        openOrPhase = checkButton(widget, QStringLiteral("phase"), phaseText(layer->polarity()),
                                  LayersPanel::tr("Phase"), layer->polarity() != 1);
    }
    grid->addWidget(openOrPhase, 1, 7, 1, 1);

    auto* volumeField = new QLineEditExt(widget);
    volumeField->setObjectName(QStringLiteral("small"));
    // Unclamped: the range only scales the bar.
    volumeField->setRange(-48.0, 12.0, 1, false, false);
    volumeField->setDefaultValue(0.0);
    showGain(volumeField, layer->multiplier());
    volumeField->setStep(1.0, 0.1);
    volumeField->setLabelAndUnit(LayersPanel::tr("volume:"), QStringLiteral("dB"), true, 1, Qt::AlignCenter);
    volumeField->setStyleSheet(volumeStyle(color));
    volume = volumeField;
    grid->addWidget(volume, 1, 8, 1, 2);
}

void LayerRow::store(QListWidgetItem* item) const
{
    // The pointer is stored as QObject*, the type that control() asks for before it casts to the
    // wanted class. Null controls are skipped, so their role stays invalid.
    auto keep = [item](LayerRowRole role, QWidget* control) {
        if (control)
            item->setData(int(role), QVariant::fromValue(static_cast<QObject*>(control)));
    };
    keep(LayerRowRole::ColorButton, colorButton);
    keep(LayerRowRole::MuteButton, mute);
    keep(LayerRowRole::SoloButton, solo);
    keep(LayerRowRole::NameField, name);
    keep(LayerRowRole::OpenOrPhaseButton, openOrPhase);
    keep(LayerRowRole::VolumeField, volume);
    keep(LayerRowRole::ColorSpacer, colorSpacer);
    // The spacers take consecutive roles starting at IndentSpacer, so the three values after it
    // must stay free in the enumeration.
    for (int i = 0; i < IndentSpacers; ++i)
        keep(LayerRowRole(int(LayerRowRole::IndentSpacer) + i), indentSpacers[i]);
}

void LayerRow::showSettings(const QListWidgetItem* item, QWidget* widget, const LayerPtr& layer)
{
    auto setChecked = [item](LayerRowRole role, bool checked) {
        if (auto* button = control<QPushButton>(item, role)) {
            // The toggled handlers write to the layer and send events; unblocked, merely showing a
            // setting would announce it as a new change.
            const QSignalBlocker blocker(button);
            button->setChecked(checked);
        }
    };
    setChecked(LayerRowRole::MuteButton, !layer->isEnabled());
    setChecked(LayerRowRole::SoloButton, layer->isSolo());

    auto* openOrPhase = control<QPushButton>(item, LayerRowRole::OpenOrPhaseButton);
    if (openOrPhase) {
        const bool checked = layer->isGroup() ? layer->isOpen() : layer->polarity() != 1;
        const QString text = layer->isGroup() ? openText(layer->isOpen()) : phaseText(layer->polarity());
        // With signals blocked the panel's handler does not update the phase sign, so the text is
        // set here along with the checked state.
        const QSignalBlocker blocker(openOrPhase);
        openOrPhase->setChecked(checked);
        if (openOrPhase->text() != text)
            openOrPhase->setText(text);
    }
    // A plain layer has a single image, so only a group's icon can change, when it opens or
    // closes.
    if (layer->isGroup()) {
        auto* icon = widget->findChild<QLabel*>(QStringLiteral("layericon"), Qt::FindDirectChildrenOnly);
        const QString image = typeImage(layer);
        if (icon && icon->property("image").toString() != image)
            showImage(icon, image);
    }

    auto* name = control<QLineEditExt>(item, LayerRowRole::NameField);
    // An enabled field is in the middle of an edit, and replacing its text would discard what the
    // user has typed.
    if (name && !name->isEnabled() && name->text() != layer->name()) {
        const QSignalBlocker blocker(name);
        name->setText(layer->name());
        name->setCursorPosition(0);
    }
    auto* volume = control<QLineEditExt>(item, LayerRowRole::VolumeField);
    // Compares the multiplier last shown, not the text, so rounding does not count as a
    // difference. A field with the focus is left alone, since the user may be typing in it.
    if (volume && !volume->hasFocus() && volume->property("gain").toFloat() != layer->multiplier())
        showGain(volume, layer->multiplier());
    const QColor color = layer->color();
    auto* button = control<QWidget>(item, LayerRowRole::ColorButton);
    // Setting a style sheet makes Qt style the widget again, so it is done only on a real change.
    // Indented rows have no colour button; there the volume field alone reveals a new colour.
    if ((button && button->styleSheet() != colorButtonStyle(color))
        || (volume && volume->styleSheet() != volumeStyle(color)))
        showColor(item, color);
}

void LayerRow::forget(QListWidgetItem* item)
{
    // Clears the roles from ColorButton through the last spacer, after which control() returns
    // null for them instead of a pointer to a deleted widget. This relies on the control roles
    // lying in one run with the spacers at its end.
    for (int role = int(LayerRowRole::ColorButton); role < int(LayerRowRole::IndentSpacer) + IndentSpacers; ++role) {
        if (item->data(role).isValid())
            item->setData(role, QVariant());
    }
}

QString LayerRow::phaseText(int polarity)
{
    // Uses the same test as the button's checked state, polarity 1 against everything else, so
    // sign and state agree.
    return polarity == 1 ? QStringLiteral("+") : QString(QChar(0x2014));
}

void LayerRow::showColor(const QListWidgetItem* item, const QColor& color)
{
    // Asking for QWidget is enough, because a style sheet can be set on any widget. On a row
    // without a colour button only the volume bar changes.
    if (auto* button = control<QWidget>(item, LayerRowRole::ColorButton))
        button->setStyleSheet(colorButtonStyle(color));
    if (auto* field = control<QWidget>(item, LayerRowRole::VolumeField))
        field->setStyleSheet(volumeStyle(color));
}
