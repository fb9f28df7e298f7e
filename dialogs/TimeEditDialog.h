#pragma once

#include "core/Convert.h"
#include "core/TransformSettings.h"

#include "pluginapi/Range.h"
#include "pluginapi/SamplingFormat.h"

#include <QDialog>

#include <optional>

class QLineEdit;

// The dialog of the time commands (Insert, Delete and Crop Time): a start
// field and a length field (named "start" and "length") showing and reading
// times in the given time unit, then "OK" (the default button) and
// "Cancel". The caller runs it modally and reads range() after OK. GUI
// thread only.
class TimeEditDialog : public QDialog
{
    Q_OBJECT

public:
    // Copies the format and transform; the time unit is a Convert::TimeUnit.
    // The fields show the proposed start and length.
    TimeEditDialog(const QString& title, const SamplingFormat& format, const TransformSettings& transform,
                   int timeUnit, Range proposed, QWidget* parent = nullptr);

    // The two fields read back in the time unit (unreadable text reads 0).
    // No value when either reads as a time out of reach: not finite, or
    // beyond what a position can be (Convert::timeFromText).
    std::optional<Range> range() const;

private:
    SamplingFormat m_format;
    TransformSettings m_transform;
    Convert m_convert;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_length = nullptr;
};
