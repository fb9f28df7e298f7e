#pragma once

#include "pluginapi/Area.h"
#include "core/DisplayProjection.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSize>
#include <QString>

#include <optional>

struct SamplingFormat;
struct TransformSettings;

// Turns the project's numbers into what the user sees and types, and back:
// unit names, time/frequency/power texts and their parsers, the warped
// frequency scales and the ruler ticks.
//
// A Convert is embedded by value in its owner, which keeps `format` and
// `transform` pointing at its own copies (they must outlive every call) and
// writes the five display choices from the bus. A format is usable when its
// sample rate, channels and channel mask are all non-zero; transform settings
// when N > 0, the overlap is not 0 and R > 0 with a DFT length N * R (see
// TransformSettings::length). Without them the texts are empty, the parsers give 0 and the
// tick lists are empty.
//
// Texts, parsers, ticks and the custom unit belong to the GUI thread;
// the warps only read and may run on any thread.
//
// A texture thread keeps its own Convert for the display projection: the
// tables are built by setProjection and setInterpolationFactor (not while
// other threads use them) and then only read by projectRows,
// interpolateColumns and interpolateVectors, which the thread's parallel
// jobs may call at once on different columns.
class Convert
{
    Q_DECLARE_TR_FUNCTIONS(Convert)

public:
    enum TimeUnit { TimeSamples = 0, TimeDecimal = 1, TimeSeconds = 2, TimePixels = 3, TimeCustom = 4 };
    enum PowerUnit { PowerDecibel = 0, PowerPercents = 1, PowerNormalized = 2 };
    enum FreqUnit { FreqHertz = 0, FreqPixels = 1, FreqOctaves = 2, FreqNotes = 3, FreqNormalized = 4 };
    enum FreqScale { ScaleLinear = 0, ScaleMel = 1, ScaleBark = 2, ScaleErb = 3, ScaleMidiLog = 4 };
    enum Filtering { FilteringRaw = 0, FilteringLinear = 1, FilteringCubic = 2 };

    explicit Convert(const SamplingFormat* format = nullptr, const TransformSettings* transform = nullptr,
                     int timeUnit = TimeSamples, int powerUnit = PowerNormalized, int freqUnit = FreqHertz,
                     int freqScale = ScaleLinear, int filtering = FilteringRaw);

    const SamplingFormat* format() const { return m_format; }
    const TransformSettings* transform() const { return m_transform; }
    void setFormat(const SamplingFormat* format) { m_format = format; }
    void setTransform(const TransformSettings* transform) { m_transform = transform; }

    int timeUnit() const { return m_timeUnit; }
    int powerUnit() const { return m_powerUnit; }
    int freqUnit() const { return m_freqUnit; }
    int freqScale() const { return m_freqScale; }
    int filtering() const { return m_filtering; }
    void setTimeUnit(int unit) { m_timeUnit = unit; }
    void setPowerUnit(int unit) { m_powerUnit = unit; }
    void setFreqUnit(int unit) { m_freqUnit = unit; }
    void setFreqScale(int scale) { m_freqScale = scale; }
    void setFiltering(int filtering) { m_filtering = filtering; }

    // Setting words (any case) to values; an unknown word gives the default
    // (Samples, Normalized, Hertz, Linear, Raw).
    static int timeUnitFromText(const QString& text);
    static int powerUnitFromText(const QString& text);
    static int freqUnitFromText(const QString& text);
    static int freqScaleFromText(const QString& text);
    static int filteringFromText(const QString& text);
    // Display names (untranslated); an unknown value gives the default's name.
    static QString timeUnitName(int unit);
    static QString powerUnitName(int unit);
    static QString freqUnitName(int unit);
    static QString freqScaleName(int scale);
    static QString filteringName(int filtering);
    static QString timeUnitSuffix(int unit);
    static QString powerUnitSuffix(int unit);
    static QString freqScaleShortName(int scale);
    // Normalized reads "mV" for electrocardiogram formats.
    QString freqUnitSuffix(int unit) const;

    // The largest magnitude of a position or length read from text: 2^53
    // samples (about 1500 years at 192 kHz), the whole numbers a double
    // holds exactly, so that a start plus a length never overflows.
    static constexpr qint64 MaxTextSamples = qint64(1) << 53;

    // Samples as text in the time unit. Clock times do not wrap at 24 hours.
    QString timeText(double samples) const;
    // Typed or imported text to samples in the time unit. Unreadable text
    // gives 0 (so does any text while the format or the transform is not
    // usable). No value when the text reads as a number whose position is
    // not finite or lies beyond +-MaxTextSamples: "nan", "inf", "1e300", an
    // integer past 64 bits, a pixel count too large for the hop.
    std::optional<qint64> timeFromText(const QString& text) const;
    // "[-][[h:]m:]s" to samples: 1:02.5 is 62.5 seconds, 90 is 90 seconds.
    // Missing or unreadable parts count 0; no value as for timeFromText.
    std::optional<qint64> clockFromText(const QString& text) const;
    QString freqText(double hz) const;
    double freqFromText(const QString& text) const;
    // An amplitude value in the power unit.
    QString powerText(double value) const;
    // Note name of a frequency ("A 4", "A#4", "-A 4"); empty below 16 Hz and
    // for infinite or NaN frequencies.
    static QString noteText(double hz);
    // "A4", "C#3", "C5+50" (cents) to hertz; 0 when unreadable.
    static double noteFromText(const QString& text);

    // Hertz to the display's frequency coordinate by the frequency scale:
    // 0 and the Nyquist frequency map to themselves; odd in f. 0 when the
    // format is not usable.
    double warpFrequency(double hz) const;
    double unwarpFrequency(double coordinate) const;
    QPointF warpPoint(QPointF point) const;
    QPointF unwarpPoint(QPointF point) const;
    Area warpArea(const Area& area) const;
    Area unwarpArea(const Area& area) const;
    static double mel(double hz);
    static double bark(double hz);
    static double erb(double hz);
    static double midiLog(double hz);

    // Ruler ticks at least minimumDistance pixels apart (see the time unit,
    // power unit and frequency unit for the steps); empty lists when the
    // sizes are not positive or the format is not usable.
    QList<double> timeTicks(const Area& visible, int width, int minimumDistance) const;
    QList<double> powerTicks(QPair<double, double> lowHigh, int height, int minimumDistance) const;
    // Pairs (hertz, display coordinate); may hold one tick a step outside.
    QList<QPair<double, double>> freqTicks(const Area& visible, int height, int minimumDistance) const;

    // Builds the projection of size.height() texture rows for the frequencies
    // visible.frequency .. visible.frequency + visible.frequencyLength on the
    // frequency scale with the current filtering; row 0 is the bottom. Rows
    // outside the spectrum are 0. levels lets rows more than two bins apart
    // read the column's coarser levels. A row showing f reads the source at
    // (f - offsets->y()) / scales.second (offsets may be null for no offset).
    // Without a usable format and transform, or with no rows, the tables are
    // removed.
    void setProjection(const Area& visible, QSize size, bool levels, const QPointF* offsets,
                       QPair<float, float> scales);
    // Fills the projection's rows from a column of N*R*sampleType floats:
    // the L = N*R/2*sampleType bins (for complex samples negative
    // frequencies first), then the coarser levels of L/2, L/4, ... means of
    // neighbouring pairs, and the top bin in the last position. Does nothing
    // before setProjection.
    void projectRows(const float* column, float* rows) const;
    // Pixel columns per analysis frame for the interpolation below.
    void setInterpolationFactor(int factor);
    // Cubic interpolation in time between frame columns; see
    // DisplayProjection::interpolateColumns for the modes and block sizes.
    void interpolateColumns(float* block, int n, int mode) const;
    void interpolateVectors(QVector4D* block, int mode) const;

    // The custom time unit shared by every Convert: seconds per unit
    // (initially 1/30) and its suffix (initially "frm"). setCustomUnit keeps
    // the current length when `seconds` is not a finite value above 0; the
    // user chooses the unit through CustomUnitQuestion (dialogs).
    static double customUnitSeconds();
    static QString customUnitName();
    static void setCustomUnit(const QString& name, double seconds);

private:
    bool isFormatUsable() const;
    bool isTransformUsable() const;
    double scaleFunction(double hz) const;
    double inverseScaleFunction(double value) const;

    const SamplingFormat* m_format = nullptr;
    const TransformSettings* m_transform = nullptr;
    int m_timeUnit = TimeSamples;
    int m_powerUnit = PowerNormalized;
    int m_freqUnit = FreqHertz;
    int m_freqScale = ScaleLinear;
    int m_filtering = FilteringRaw;
    DisplayProjection m_projection;
};
