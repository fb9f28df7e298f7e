/*
 * Looks each engine setting up by its key, the numeric ones through SettingsBounds.
 */
#include "engine/EngineSettings.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"

int EngineSettings::maxBufferSizeMb()
{
    return SettingsBounds::count("maxbuffersizemb");
}

int EngineSettings::maxHistory()
{
    return SettingsBounds::count("maxhistory");
}

QString EngineSettings::channelsType()
{
    // No bounds apply to this text, so callers must handle kinds they don't know.
    return appProperty("channelstype").toString();
}

qint64 EngineSettings::previousNewPositionMs()
{
    return SettingsBounds::count("previousnewpositionms");
}
