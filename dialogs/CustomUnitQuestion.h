#pragma once

#include <QCoreApplication>

class QWidget;

// The question that chooses the custom time unit: frames per second or
// beats per minute, then the rate. The answer goes to Convert::setCustomUnit,
// which is also the way to set the unit without asking. A cancelled first
// question changes nothing; a cancelled rate keeps the unit's length but
// takes the chosen name. Modal, GUI thread only.
class CustomUnitQuestion
{
    Q_DECLARE_TR_FUNCTIONS(Convert)

public:
    static void ask(QWidget* parent = nullptr);

private:
    CustomUnitQuestion() = delete;
};
