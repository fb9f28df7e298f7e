#pragma once

#include <QProxyStyle>

// The program's widget style: Fusion, whose tool bars give their overflow
// arrow a strip deep enough for a finger (OverflowExtent pixels) rather than
// Fusion's narrow one. The style sheets draw on top of it. GUI thread only.
class ProgramStyle : public QProxyStyle
{
public:
    static constexpr int OverflowExtent = 24;

    ProgramStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
