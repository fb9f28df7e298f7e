#pragma once

#include "panels/LayersPanel.h"

#include "pluginapi/LayerPtr.h"

#include <QListWidgetItem>
#include <QString>
#include <QVariant>

class QColor;
class QWidget;

// The widget of one row of the layers list ("layer"): a grid of two rows and
// ten columns holding the indentation spacers, the colour button (top-level
// rows) or its spacer, mute, solo, the name field, the type icon, the open
// button of a group or the phase button of a layer, and the volume field,
// each set from the layer. It connects nothing; the panel does.
struct LayerRow
{
    // Builds the widget as a child of `parent`.
    LayerRow(const LayerPtr& layer, int indentation, QWidget* parent);

    // Keeps every control under its role in `item`.
    void store(QListWidgetItem* item) const;

    // The control kept under `role`, null when the row has none.
    template <class T>
    static T* control(const QListWidgetItem* item, LayerRowRole role)
    {
        return item ? dynamic_cast<T*>(item->data(int(role)).value<QObject*>()) : nullptr;
    }

    // The row's controls take the layer's settings again where they differ,
    // without announcing anything; a name being edited stays as typed.
    static void showSettings(const QListWidgetItem* item, QWidget* widget, const LayerPtr& layer);
    // Removes the controls from `item`, before the row widget goes.
    static void forget(QListWidgetItem* item);

    // "+" for polarity +1, an em dash otherwise.
    static QString phaseText(int polarity);
    // The colour button and the volume field's bar take `color`.
    static void showColor(const QListWidgetItem* item, const QColor& color);

    static constexpr int IndentSpacers = 4;

    QWidget* widget = nullptr;
    QWidget* indentSpacers[IndentSpacers] = {};
    QWidget* colorButton = nullptr;
    QWidget* colorSpacer = nullptr;
    QWidget* mute = nullptr;
    QWidget* solo = nullptr;
    QWidget* name = nullptr;
    QWidget* openOrPhase = nullptr;
    QWidget* volume = nullptr;
};
