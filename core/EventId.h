#pragma once

// The ids of the event bus. The payload type of every id is fixed; see the
// handler that serves it in IEvent.h. Ids outside 0..EventCount-1 reach no
// listener.
enum EventId : int {
    SamplingFormatChange = 0,              // SamplingFormat
    ChannelsModeChange = 1,                // ChannelsMode
    TransformChange = 2,                   // Transform
    TimeUnitChange = 3,                    // int (Convert::TimeUnit)
    PowerUnitChange = 4,                   // int (Convert::PowerUnit)
    FreqUnitChange = 5,                    // int (Convert::FreqUnit)
    FreqScaleChange = 6,                   // int (Convert::FreqScale)
    FilteringChange = 7,                   // int (Convert::Filtering)
    LayerRootChange = 8,                   // LayerRoot
    LayerActivate = 9,                     // LayerPtr
    LayerInternalSettingChange = 10,       // LayerPtr: a setting that concerns the layer alone
    LayerExternalSettingChange = 11,       // LayerPtr: a setting that changes what other layers play (solo)
    LayerContentChange = 12,               // LayerRange
    MetaDataListChange = 13,               // MetaData
    MarkerListChange = 14,                 // MarkerList
    SpectralMarkerListChange = 15,         // SpectralMarkerList
    HistoryRecord = 16,                    // HistoryEntry
    HistoryListChange = 17,                // HistoryList
    HistoryActivate = 18,                  // int: the current history row
    DisplayGridEnable = 19,                // bool
    DisplayMarkersEnable = 20,             // bool
    DisplaySpectralMarkersEnable = 21,     // bool
    DisplayLockBottomTo0Enable = 22,       // bool
    DisplayLockCenterTo0Enable = 23,       // bool
    DisplaySnapEnable = 24,                // bool
    DisplayCompositeEnable = 25,           // bool
    DisplayLowdBChange = 26,               // float, dB
    DisplayHighdBChange = 27,              // float, dB
    DisplayGammaChange = 28,               // float
    DisplayTimeSharpenChange = 29,         // float, a fraction
    DisplayFreqSharpenChange = 30,         // float, a fraction
    DisplayColormapChange = 31,            // int: colour-map id
    DisplaySplitterRatioChange = 32,       // float, a fraction of the height
    DisplayAreaChange = 33,                // Area
    DisplayPowerChange = 34,               // FRange
    DisplayDisplacementChange = 35,        // QVector2D
    MousePositionChange = 36,              // MouseEvent
    MouseCursorChange = 37,                // QCursor
    MouseDrawingChange = 38,               // QPainterPath
    ControlPointListChange = 39,           // ControlPointList
    ControlPointHoverChange = 40,          // int: control point index, -1 for none
    TransportPositionChange = 41,          // qint64, samples
    TransportScrubPositionChange = 42,     // qint64, samples
    TransportVolumedBChange = 43,          // float, dB
    TransportLoopEnable = 44,              // bool
    TransportReturnOnStop = 45,            // bool
    TransportScrubbingEnable = 46,         // bool
    TransportNoScrollActivate = 47,        // int (0, not read)
    TransportPageScrollActivate = 48,      // int (0, not read)
    TransportContinuousScrollActivate = 49,// int (0, not read)
    ToolPluginActivate = 50,               // IToolPlugin*
    ToolNoneActivate = 51,                 // int (0, not read)
    ToolTimeCursorActivate = 52,           // int (0, not read)
    ToolPanActivate = 53,                  // int (0, not read)
    ToolZoomActivate = 54,                 // int (0, not read)
    ToolDisplaceActivate = 55,             // int (0, not read)
    ToolMoveActivate = 56,                 // int (0, not read)
    ToolScaleActivate = 57,                // int (0, not read)
    ToolTransformChange = 58,              // ToolTransform: a drag in progress
    ToolTransformDone = 59,                // ToolTransform: a drag ended or set numerically
};

constexpr int EventCount = 60;
