#include "engine/EngineSettings.h"

#include "core/AppProperties.h"
#include "core/SettingsBounds.h"

int EngineSettings::maxBufferSizeMb()
{
    return appProperty("maxbuffersizemb", 300).toInt();
}

int EngineSettings::maxHistory()
{
    return SettingsBounds::count("maxhistory");
}

QString EngineSettings::channelsType()
{
    return appProperty("channelstype").toString();
}

qint64 EngineSettings::previousNewPositionMs()
{
    return appProperty("previousnewpositionms", 200).toLongLong();
}
