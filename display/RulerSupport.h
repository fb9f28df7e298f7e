#pragma once

#include <QTouchEvent>
#include <QtGlobal>

class QBitArray;
class QPainter;
class QPalette;

// What the frequency and the power ruler share: the grip of the strip that
// resizes the channel row, the bar that shows the visible part of the full
// range, the reading and writing of one channel's bit in a received mask,
// and the tap of a touch.
namespace RulerSupport {

// The dotted grip lines of the resize strip (the highlight colour, from x = 6
// to width - 6, three pixels apart), drawn only when the strip is more than 2
// rows high. At the top the lines sit at y = 2, 5, 8, ... below `strip`; at
// the bottom at y = height - 2, height - 5, ... above height - strip.
void drawGrip(QPainter& painter, const QPalette& palette, int width, int height, int strip, bool atBottom);

// The hover bar: a white line of the given alpha, 2 pixels wide with round
// ends, on column x from row y0 to row y1.
void drawRangeBar(QPainter& painter, int x, int y0, int y1, int alpha);

// A pixel coordinate truncated towards zero like a cast to int, but defined
// for every double: values beyond +-1e6 (and infinities) stop there, NaN
// gives 0. Rows that far outside any widget draw nothing either way.
int truncatedPixel(double value);

// Whether the mask has a bit for the channel.
bool hasChannelBit(const QBitArray& bits, int channel);
// The channel's bit, `missing` when the mask has no such bit.
bool channelBit(const QBitArray& bits, int channel, bool missing);
// Sets the channel's bit when the mask has it; false (nothing written) when
// it has not.
bool setChannelBit(QBitArray& bits, int channel, bool value);

// True when the event releases its first point where that point started
// (within 1e-12 pixels on each axis), or else its last point. A release at
// the start position is a tap.
bool releasesTap(const QTouchEvent& event);

// The zoom factor of a one-finger drag since the point's last position:
// 2^(dy / 80), so a drag downwards zooms out.
float dragZoomFactor(const QTouchEvent::TouchPoint& point);

// Whether two fingers moved apart or together (opposite ways on an axis, or
// one of them still on it) with both distances, before and after, at least a
// pixel; `ratio` is then the distance before over the distance after.
bool pinchRatio(const QTouchEvent::TouchPoint& a, const QTouchEvent::TouchPoint& b, float& ratio);

} // namespace RulerSupport
