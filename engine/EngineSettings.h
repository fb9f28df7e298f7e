#pragma once

#include <QString>
#include <QtGlobal>

// The settings the engine reads: one accessor per key, holding the key and
// its default in one place. Each reads the application property at every
// call (appProperty), so a changed setting takes effect at its next use.
class EngineSettings
{
public:
    // "maxbuffersizemb": megabytes of cached spectra a layer's buffer may hold;
    // 300, bounded as SettingsBounds reads it.
    static int maxBufferSizeMb();
    // "maxhistory": undo steps kept, the first state included; 24, bounded
    // as SettingsBounds reads it (5 to 100).
    static int maxHistory();
    // "channelstype": the kind of the project's channels ("audio", "ecg");
    // empty when unset.
    static QString channelsType();
    // "previousnewpositionms": how long a scrub keeps playing after the last
    // new position, in milliseconds; 200, bounded as SettingsBounds reads it.
    static qint64 previousNewPositionMs();

private:
    EngineSettings() = delete;
};
