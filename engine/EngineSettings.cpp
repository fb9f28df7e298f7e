#include "engine/EngineSettings.h"

#include "core/AppProperties.h"

int EngineSettings::maxBufferSizeMb()
{
    return appProperty("maxbuffersizemb", 300).toInt();
}

int EngineSettings::maxHistory()
{
    // The first state and one step is the least a history can hold; anything
    // smaller would leave the trimming without an end.
    return qMax(2, appProperty("maxhistory", 24).toInt());
}

QString EngineSettings::channelsType()
{
    return appProperty("channelstype").toString();
}

qint64 EngineSettings::previousNewPositionMs()
{
    return appProperty("previousnewpositionms", 200).toLongLong();
}
