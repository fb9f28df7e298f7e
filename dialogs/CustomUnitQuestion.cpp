/*
 * Asks for a unit in two modal questions and hands Convert its name and its length in seconds.
 */
#include "dialogs/CustomUnitQuestion.h"

#include "core/Convert.h"

#include <QInputDialog>
#include <QStringList>

void CustomUnitQuestion::ask(QWidget* parent)
{
    const QStringList items = {QStringLiteral("Frames per second"), QStringLiteral("Beats per minute")};
    bool ok = false;
    const QString item = QInputDialog::getItem(parent, tr("Select Custom Unit"), tr("Unit:"), items, 0, false, &ok);
    if (!ok)
        return;
    const double seconds = Convert::customUnitSeconds();
    if (item == items.first()) {
        // The question is about a rate, but the unit is kept in seconds: 25 frames per second
        // become 1 / 25 = 0.04, and 120 BPM become 60 / 120 = 0.5.
        const double rate =
            QInputDialog::getDouble(parent, item, tr("Frame rate:"), 1.0 / seconds, 1.0, 1000.0, 2, &ok);
        Convert::setCustomUnit(QStringLiteral("frm"), ok ? 1.0 / rate : seconds);
    } else {
        const double bpm = QInputDialog::getDouble(parent, item, tr("BPM:"), 60.0 / seconds, 30.0, 500.0, 0, &ok);
        Convert::setCustomUnit(QStringLiteral("bt"), ok ? 60.0 / bpm : seconds);
    }
}
