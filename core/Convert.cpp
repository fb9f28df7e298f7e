/*
 * Turns times, frequencies and powers into text and back, warps frequencies between hertz and the
 * display scale, and chooses ruler ticks. Times are held in samples and frequencies in hertz, and
 * the units given to the constructor choose the branch in each conversion. Most methods first
 * check that the format and transform are usable and otherwise give an empty or zero result.
 * Frequency ticks go through the warp, so their spacing is judged as it appears on screen. The
 * custom time unit is shared by all Convert objects, so changing it affects each of them at the
 * next call.
 */
#include "core/Convert.h"
#include "pluginapi/Rounding.h"

#include "pluginapi/SamplingFormat.h"
#include "core/TransformSettings.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Must stay positive and finite, since timeText divides by it; setCustomUnit refuses other
// lengths. At 48000 Hz the initial unit is 1600 samples long.
double s_customUnitSeconds = 1.0 / 30.0;
QString& customName()
{
    // Built at first use, so the name is ready even for a caller that runs during static
    // initialisation.
    static QString name = QStringLiteral("frm");
    return name;
}

// Finds a word regardless of case and returns its place in the list, which is the unit's number. A
// null entry holds the place of the unit that the fallback stands for: in the list of time units
// "Seconds" gives 2, while "samples" matches nothing and yields the fallback.
int wordIndex(const QString& text, std::initializer_list<const char*> words, int fallback)
{
    const QString lower = text.toLower();
    int index = 0;
    for (const char* word : words) {
        if (word && lower == QLatin1String(word))
            return index;
        ++index;
    }
    return fallback;
}

// Out-of-range values take the fallback's name. The fallback itself is used unchecked, so it must
// be an index within the list.
QString nameAt(int value, std::initializer_list<const char*> names, int fallback)
{
    const int count = int(names.size());
    return QString::fromLatin1(*(names.begin() + (value >= 0 && value < count ? value : fallback)));
}

// Grows a step along 1-2-5 (x2, x2.5, x2, x2, x2.5 ...) until it spans the
// minimum distance. The caller has checked pixelsPerUnit > 0 and finite.
double progressionStep(double step, double pixelsPerUnit, int minimumDistance)
{
    // The counter puts the factor 2.5 second in each group of three, which leads from 2 to 5. From
    // step 1 at 0.1 pixels per unit with a minimum of 30, the step runs 1, 2, 5, 10, 20, 50, 100,
    // 200 and stops at 500, which spans 50 pixels.
    int counter = 0;
    while (step * pixelsPerUnit < minimumDistance) {
        step *= counter == 1 ? 2.5 : 2.0;
        counter = (counter + 1) % 3;
    }
    return step;
}

// The multiples of step between low and high, at most maxCount of them.
// Each is computed from its index, never accumulated: far from 0 (past about
// 2^53 samples) adding a step no longer changes a double, neighbouring
// indices may give the same value, which is kept once, and a rounded quotient
// may name an index just outside the span, which is skipped.
QList<double> multiples(double low, double high, double step, int maxCount)
{
    QList<double> ticks;
    const double first = std::ceil(low / step);
    const double last = std::floor(high / step);
    // When no multiple falls in the span, first exceeds last: 0.2 to 0.8 at step 1 gives 1 and 0,
    // hence no ticks.
    if (!std::isfinite(first) || !std::isfinite(last) || !(first <= last))
        return ticks;
    // Capped while still a double, since the raw count may be too large for the int loop.
    const double count = std::min(last - first + 1.0, double(std::max(0, maxCount)));
    for (int i = 0; i < int(count); ++i) {
        const double value = (first + double(i)) * step;
        if (value >= low && value <= high && (ticks.isEmpty() || value != ticks.last()))
            ticks.append(value);
    }
    return ticks;
}

// The most candidate positions one step of a frequency ruler tests.
constexpr double MaxTickCandidates = 100000.0;

// Ticks at least minimumDistance apart fit this often into a ruler of
// `pixels`: both ends included, and one more for rounding at the ends.
int tickCapacity(int pixels, int minimumDistance)
{
    // Divides by minimumDistance, which the callers have checked to be positive. For 800 pixels
    // and a distance of 100 there are 8 gaps, thus 9 ticks, and the result is 10.
    return pixels / minimumDistance + 2;
}

// A position computed in double as whole samples, halves upwards; no value
// when it is not finite or lies beyond what text may give.
std::optional<qint64> positionOf(double samples)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN is turned
    // away too.
    if (!(std::fabs(samples) <= double(Convert::MaxTextSamples)))
        return std::nullopt;
    return roundHalfUp(samples);
}

// Text expected to hold a whole number of units of `unitSamples` samples.
// Text that is no integer reads 0, unless it still reads as a number whose
// position lies out of reach ("nan", "1e300", more digits than 64 bits).
std::optional<qint64> wholeUnitsOf(const QString& text, qint64 unitSamples)
{
    bool isInteger = false;
    const qint64 units = text.toLongLong(&isInteger);
    if (!isInteger) {
        bool isNumber = false;
        const double value = text.toDouble(&isNumber);
        if (isNumber && !(std::fabs(value) * double(qAbs(unitSamples)) <= double(Convert::MaxTextSamples)))
            return std::nullopt;
        return 0;
    }
    // The product in double only decides whether the exact one fits.
    if (!(std::fabs(double(units) * double(unitSamples)) <= 2.0 * double(Convert::MaxTextSamples)))
        return std::nullopt;
    // The check above lets through up to twice the limit, so that rounding in the double cannot
    // refuse a product just inside it. The integer comparison has the last word.
    const qint64 samples = units * unitSamples;
    if (samples < -Convert::MaxTextSamples || samples > Convert::MaxTextSamples)
        return std::nullopt;
    return samples;
}

bool isPositiveFinite(double value)
{
    return value > 0.0 && std::isfinite(value);
}

// Padded to two characters so that names with and without a sharp have equal width; noteFromText
// drops the spaces again.
const char* const noteNames[12] = {"C ", "C#", "D ", "D#", "E ", "F ", "F#", "G ", "G#", "A ", "A#", "B "};

// The note number that the logarithmic formula in midiLog gives for 16.35 Hz, where its linear
// part ends. Changing one without the other would put a jump in the scale.
constexpr double midiOf16_35 = 11.998308205;

} // namespace

Convert::Convert(const SamplingFormat* format, const TransformSettings* transform, int timeUnit, int powerUnit,
                 int freqUnit, int freqScale, int filtering)
    : m_format(format), m_transform(transform), m_timeUnit(timeUnit), m_powerUnit(powerUnit),
      m_freqUnit(freqUnit), m_freqScale(freqScale), m_filtering(filtering)
{
}

// ---------------------------------------------------------------- names

int Convert::timeUnitFromText(const QString& text)
{
    return wordIndex(text, {nullptr, "decimal", "seconds", "pixels", "custom"}, TimeSamples);
}

int Convert::powerUnitFromText(const QString& text)
{
    return wordIndex(text, {"decibel", "percents", nullptr}, PowerNormalized);
}

int Convert::freqUnitFromText(const QString& text)
{
    return wordIndex(text, {nullptr, "pixels", "octaves", "notes", "normalized"}, FreqHertz);
}

int Convert::freqScaleFromText(const QString& text)
{
    return wordIndex(text, {nullptr, "mel", "bark", "erb", "midi-logarithmic"}, ScaleLinear);
}

int Convert::filteringFromText(const QString& text)
{
    return wordIndex(text, {nullptr, "linear", "cubic"}, FilteringRaw);
}

QString Convert::timeUnitName(int unit)
{
    return nameAt(unit, {"Samples", "Decimal", "Seconds", "Pixels", "Custom"}, TimeSamples);
}

QString Convert::powerUnitName(int unit)
{
    return nameAt(unit, {"Decibel", "Percents", "Normalized"}, PowerNormalized);
}

QString Convert::freqUnitName(int unit)
{
    return nameAt(unit, {"Hertz", "Pixels", "Octaves", "Notes", "Normalized"}, FreqHertz);
}

QString Convert::freqScaleName(int scale)
{
    return nameAt(scale, {"Linear", "Mel", "Bark", "ERB", "MIDI-logarithmic"}, ScaleLinear);
}

QString Convert::filteringName(int filtering)
{
    return nameAt(filtering, {"Raw", "Linear", "Cubic"}, FilteringRaw);
}

QString Convert::timeUnitSuffix(int unit)
{
    if (unit == TimeCustom)
        return customUnitName();
    return nameAt(unit, {"smp", "", "s", "px", ""}, TimeSamples);
}

QString Convert::powerUnitSuffix(int unit)
{
    return nameAt(unit, {"dB", "%", "norm"}, PowerNormalized);
}

QString Convert::freqScaleShortName(int scale)
{
    return nameAt(scale, {"lin", "mel", "brk", "erb", "log"}, ScaleLinear);
}

QString Convert::freqUnitSuffix(int unit) const
{
    switch (unit) {
    case FreqPixels:
        return QStringLiteral("px");
    case FreqOctaves:
        return QStringLiteral("oct");
    case FreqNotes:
        return QString(QChar(0x266A)) + QLatin1Char(' ');
    case FreqNormalized:
        return m_format && m_format->channelsType == SamplingFormat::Ecg ? QStringLiteral("mV")
                                                                         : QStringLiteral("norm");
    default:
        return QStringLiteral("Hz");
    }
}

// ---------------------------------------------------------------- validity

bool Convert::isFormatUsable() const
{
    // A rate of 0 must not pass: conversions divide by it, and a tick step derived from it would
    // never grow.
    return m_format && m_format->sampleRate != 0.0 && m_format->channels != 0 && m_format->channelsMask != 0;
}

bool Convert::isTransformUsable() const
{
    // The overlap is tested because the hop is size / overlap.
    return m_transform && m_transform->size > 0 && m_transform->overlap != 0 && m_transform->zeroPadding > 0
        && m_transform->length() > 0;
}

// ---------------------------------------------------------------- time

QString Convert::timeText(double samples) const
{
    // The transform is required for every unit, even those that do not use it.
    if (!isFormatUsable() || !isTransformUsable())
        return QString();
    const double rate = m_format->sampleRate;
    switch (m_timeUnit) {
    case TimeDecimal: {
        // Hours are not wrapped: recordings of a day and more are common.
        const qint64 ms = roundHalfUp(std::fabs(samples) * 1000.0 / rate);
        // The fields are split from milliseconds that are already rounded, so a carry reaches
        // every field. At 48000 Hz, 2879981 samples are 59999.6 ms, rounded to 60000, and read
        // 00:01:00.000 instead of showing 60 seconds.
        const qint64 hours = ms / 3600000;
        const int minutes = int(ms / 60000 % 60);
        const int seconds = int(ms / 1000 % 60);
        const int millis = int(ms % 1000);
        return QStringLiteral("%1%2:%3:%4.%5")
            .arg(samples < 0 ? QStringLiteral("-") : QString())
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'))
            .arg(millis, 3, 10, QLatin1Char('0'));
    }
    case TimeSeconds:
        return QString::number(samples / rate, 'f', 3);
    case TimePixels: {
        // One pixel is one hop. With size 1024 and overlap 4 the hop is 256, and sample 640 lies
        // at 2.5, shown as 3. A hop of 0 has no pixel number and gives empty text.
        const double hop = double(m_transform->size / m_transform->overlap);
        return hop != 0.0 ? QString::number(roundHalfUp(samples / hop)) : QString();
    }
    case TimeCustom:
        return QString::number(samples / rate / s_customUnitSeconds, 'f', 0);
    default:
        return QString::number(roundHalfUp(samples));
    }
}

std::optional<qint64> Convert::timeFromText(const QString& text) const
{
    if (!isFormatUsable() || !isTransformUsable())
        return 0;
    const double rate = m_format->sampleRate;
    switch (m_timeUnit) {
    case TimeDecimal:
        return clockFromText(text);
    case TimeSeconds:
        return positionOf(text.toDouble() * rate);
    case TimePixels:
        // Takes whole hops only: "3" at a hop of 256 gives sample 768.
        return wholeUnitsOf(text, qint64(m_transform->size / m_transform->overlap));
    case TimeCustom:
        return positionOf(text.toDouble() * rate * s_customUnitSeconds);
    default:
        return wholeUnitsOf(text, 1);
    }
}

std::optional<qint64> Convert::clockFromText(const QString& text) const
{
    if (!m_format)
        return 0;
    // Only a leading minus sets the sign; others are removed. The fields are then read from the
    // right, so "5" is seconds and "2:05" minutes and seconds. They are not limited to 59, and
    // fields left of the hours are ignored. At 48000 Hz, "1:02:03.5" is 3723.5 s, or sample
    // 178728000.
    const bool negative = text.startsWith(QLatin1Char('-'));
    QString clock = text;
    clock.remove(QLatin1Char('-'));
    const QStringList parts = clock.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    const int count = parts.size();
    const double seconds = parts.value(count - 1).toDouble();
    const double minutes = count >= 2 ? parts.value(count - 2).toDouble() : 0.0;
    const double hours = count >= 3 ? parts.value(count - 3).toDouble() : 0.0;
    return positionOf((hours * 3600.0 + minutes * 60.0 + seconds) * (negative ? -1.0 : 1.0)
                      * m_format->sampleRate);
}

// ---------------------------------------------------------------- frequency and power

QString Convert::freqText(double hz) const
{
    if (!isFormatUsable() || !isTransformUsable())
        return QString();
    const double rate = m_format->sampleRate;
    switch (m_freqUnit) {
    case FreqPixels:
        // The bin number, rounded: with length 1024 at 48000 Hz, 1000 Hz lies at 21.33 and shows
        // 21. Reading "21" back gives 984.375 Hz, so this text does not keep the exact frequency.
        return QString::number(roundHalfUp(double(m_transform->length()) * hz / rate));
    case FreqNotes:
        return noteText(hz);
    case FreqNormalized:
        return QString::number(double(float(hz / (rate / 2.0))), 'f', 3);
    // Hertz and octaves share this form; one decimal is shown unless it is zero, so 440 reads
    // "440" and 440.5 reads "440.5".
    default: {
        QString text = QString::number(hz, 'f', 1);
        if (text.endsWith(QLatin1String(".0")))
            text.chop(2);
        return text;
    }
    }
}

double Convert::freqFromText(const QString& text) const
{
    if (!isFormatUsable() || !isTransformUsable())
        return 0.0;
    const double rate = m_format->sampleRate;
    switch (m_freqUnit) {
    case FreqPixels:
        return text.toDouble() * rate / double(m_transform->length());
    case FreqNotes:
        return noteFromText(text);
    case FreqNormalized:
        return double(float(rate / 2.0 * text.toDouble()));
    default:
        return text.toDouble();
    }
}

QString Convert::powerText(double value) const
{
    switch (m_powerUnit) {
    case PowerDecibel: {
        // Narrowed first, so a value too small for single precision counts as silence and reads
        // "-inf". The sign is dropped for the logarithm: 0.5 and -0.5 both read -6.
        const float single = float(value);
        if (single == 0.0f)
            return QStringLiteral("-inf");
        return QString::number(roundHalfUp(20.0 * std::log10(std::fabs(double(single)))));
    }
    case PowerPercents:
        return QString::number(roundHalfUp(value * 100.0));
    default:
        return QString::number(value, 'f', 2);
    }
}

QString Convert::noteText(double hz)
{
    const double magnitude = std::fabs(hz);
    // An infinite frequency (what a typed note of an absurd octave parses to)
    // has no octave that an int holds.
    if (!(magnitude >= 16.0) || !std::isfinite(magnitude))
        return QString();
    // The whole part is the octave and the fraction, times 12, the semitone: 440 Hz gives 4.75,
    // thus octave 4 and semitone 9, "A 4".
    const double octaves = std::log2(magnitude / 440.0) + 4.75; // above C0
    int octave = int(std::floor(octaves));
    int semitone = int(std::floor((octaves - octave) * 12.0));
    const int cents = int(std::floor((octaves - octave - semitone / 12.0) * 1200.0));
    // Past 50 cents the next semitone is nearer, and adding 13 modulo 12 moves one up with
    // wrap-around. At 512 Hz the floor gives B of octave 4 plus 62 cents; semitone 11 wraps to 0
    // and the octave rises, so the text is "C 5".
    if (cents > 50) {
        if (semitone == 11)
            ++octave;
        semitone = (semitone + 13) % 12;
    }
    return (hz < 0 ? QStringLiteral("-") : QString()) + QLatin1String(noteNames[semitone])
        + QString::number(octave);
}

// Reads an optional sign, a capital letter, an optional sharp, octave digits and optional signed
// cents, in that order. "A4" gives 440 Hz and "A#4-20" about 460.8 Hz. An unknown letter, or
// nothing after the note name, gives 0; whatever follows the parts it knows is ignored.
double Convert::noteFromText(const QString& input)
{
    QString text = input;
    text.remove(QLatin1Char(' '));
    int pos = 0;
    const int length = text.size();
    double sign = 1.0;
    if (pos < length && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+'))) {
        sign = text[pos] == QLatin1Char('-') ? -1.0 : 1.0;
        ++pos;
    }
    if (pos >= length)
        return 0.0;
    static const QString letters = QStringLiteral("CDEFGAB");
    static const int letterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    const int letter = letters.indexOf(text[pos]);
    if (letter < 0)
        return 0.0;
    int semitone = letterSemitones[letter];
    ++pos;
    if (pos < length && text[pos] == QLatin1Char('#')) {
        ++semitone;
        ++pos;
    }
    if (pos >= length)
        return 0.0;
    int octave = 0;
    // The bound stops the number at six digits, well inside an int; the power below may then
    // become infinite.
    while (pos < length && text[pos].isDigit() && octave < 100000)
        octave = octave * 10 + text[pos++].digitValue();
    int cents = 0;
    if (pos < length && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+'))) {
        const int centsSign = text[pos] == QLatin1Char('-') ? -1 : 1;
        ++pos;
        while (pos < length && text[pos].isDigit() && cents < 1000000)
            cents = cents * 10 + text[pos++].digitValue();
        cents *= centsSign;
    }
    return sign * 440.0 * std::pow(2.0, octave + semitone / 12.0 + cents / 1200.0 - 4.75);
}

// ---------------------------------------------------------------- warping

double Convert::mel(double hz)
{
    // Negative frequencies mirror the positive curve, as in the other scales and in
    // inverseScaleFunction, so the warp can be undone on both sides of 0.
    if (hz < 0)
        return -mel(-hz);
    return 1127.0 * std::log(1.0 + hz / 700.0);
}

double Convert::bark(double hz)
{
    if (hz < 0)
        return -bark(-hz);
    // The two constants reduce to hz / 600 and the next line is the inverse hyperbolic sine of u,
    // which is why the inverse uses sinh(t / 6) * 600.
    const double u = hz * 6.2831853072 / 3769.911184;
    return 6.0 * std::log(u + std::sqrt(u * u + 1.0));
}

double Convert::erb(double hz)
{
    if (hz < 0)
        return -erb(-hz);
    return 21.4 * std::log10(1.0 + 0.00437 * hz);
}

double Convert::midiLog(double hz)
{
    if (hz < 0)
        return -midiLog(-hz);
    // A logarithm falls without limit towards 0 Hz, so a straight line through 0 takes over below
    // 16.35 Hz and meets the curve there.
    if (hz < 16.35)
        return hz * midiOf16_35 / 16.35;
    return 69.0 + 12.0 * std::log(hz / 440.0) / std::log(2.0);
}

double Convert::scaleFunction(double hz) const
{
    switch (m_freqScale) {
    case ScaleMel:
        return mel(hz);
    case ScaleBark:
        return bark(hz);
    case ScaleErb:
        return erb(hz);
    case ScaleMidiLog:
        return midiLog(hz);
    default:
        return hz;
    }
}

double Convert::inverseScaleFunction(double t) const
{
    if (t < 0)
        return -inverseScaleFunction(-t);
    switch (m_freqScale) {
    case ScaleMel:
        return (std::exp(t / 1127.0) - 1.0) * 700.0;
    case ScaleBark:
        return std::sinh(t / 6.0) * 600.0;
    case ScaleErb:
        return (std::pow(10.0, t / 21.4) - 1.0) / 0.00437;
    case ScaleMidiLog:
        return t < midiOf16_35 ? t * 16.35 / midiOf16_35 : 440.0 * std::pow(2.0, (t - 69.0) / 12.0);
    default:
        return t;
    }
}

double Convert::warpFrequency(double hz) const
{
    if (!isFormatUsable())
        return 0.0;
    if (m_freqScale < ScaleMel || m_freqScale > ScaleMidiLog)
        return hz;
    // Scaled so that half the sample rate maps to itself and the axis keeps its extent on every
    // scale. On the mel scale at 48000 Hz, 1000 Hz lands near 5976. unwarpFrequency undoes the
    // same scaling, so the two must change together.
    const double nyquist = m_format->sampleRate / 2.0;
    return scaleFunction(hz) * nyquist / scaleFunction(nyquist);
}

double Convert::unwarpFrequency(double coordinate) const
{
    if (!isFormatUsable())
        return 0.0;
    if (m_freqScale < ScaleMel || m_freqScale > ScaleMidiLog)
        return coordinate;
    const double nyquist = m_format->sampleRate / 2.0;
    return inverseScaleFunction(coordinate * scaleFunction(nyquist) / nyquist);
}

QPointF Convert::warpPoint(QPointF point) const
{
    return {point.x(), warpFrequency(point.y())};
}

QPointF Convert::unwarpPoint(QPointF point) const
{
    return {point.x(), unwarpFrequency(point.y())};
}

Area Convert::warpArea(const Area& area) const
{
    // Both edges are warped and subtracted, because a length has no warped size of its own. On the
    // mel scale at 48000 Hz, the span 0 to 1000 Hz becomes about 5976 long, and 1000 to 2000 Hz
    // only about 3116.
    const double low = warpFrequency(area.frequency);
    return {area.time, low, area.timeLength, warpFrequency(area.frequency + area.frequencyLength) - low};
}

Area Convert::unwarpArea(const Area& area) const
{
    const double low = unwarpFrequency(area.frequency);
    return {area.time, low, area.timeLength, unwarpFrequency(area.frequency + area.frequencyLength) - low};
}

// ---------------------------------------------------------------- ticks

QList<double> Convert::timeTicks(const Area& visible, int width, int minimumDistance) const
{
    if (width <= 0 || minimumDistance <= 0 || !isFormatUsable()
        || (visible.timeLength <= 0 && visible.frequencyLength <= 0))
        return {};
    const double pixels = double(width) / visible.timeLength;
    // A negative or empty time span would never satisfy the spacing.
    if (!isPositiveFinite(pixels))
        return {};
    const double rate = m_format->sampleRate;
    double step = 0.0;
    switch (m_timeUnit) {
    case TimeSamples:
        step = progressionStep(1.0, pixels, minimumDistance);
        break;
    case TimeDecimal:
    case TimeSeconds:
        // Starts at one millisecond in samples. For 48000 samples at 48000 Hz across 800 pixels
        // with a minimum of 100, the step grows from 48 to 9600 samples, a tick every 0.2 s.
        step = progressionStep(rate / 1000.0, pixels, minimumDistance);
        break;
    case TimePixels:
        if (!isTransformUsable() || m_transform->size / m_transform->overlap <= 0)
            return {};
        // Doubled instead of following 1-2-5, so each step is a whole number of hops and contains
        // the ticks of the next coarser one.
        step = double(m_transform->size / m_transform->overlap);
        while (step * pixels < minimumDistance)
            step *= 2.0;
        break;
    case TimeCustom:
        step = progressionStep(rate * s_customUnitSeconds, pixels, minimumDistance);
        break;
    default:
        return {};
    }
    if (!isPositiveFinite(step))
        return {};
    return multiples(visible.time, visible.time + visible.timeLength, step, tickCapacity(width, minimumDistance));
}

QList<double> Convert::powerTicks(QPair<double, double> lowHigh, int height, int minimumDistance) const
{
    const double low = lowHigh.first;
    const double high = lowHigh.second;
    if (height <= 0 || minimumDistance <= 0 || !(high - low > 0))
        return {};
    const double pixels = double(height) / (high - low);
    if (!isPositiveFinite(pixels))
        return {};
    switch (m_powerUnit) {
    case PowerDecibel: {
        QList<double> ticks;
        const double largest = std::max(std::fabs(low), std::fabs(high));
        // Levels rise by about 3 dB from about -60 dB, and are kept once they are the minimum
        // distance away from the zero line. With 100 pixels per unit and a minimum of 20, the
        // first pair is 0.25 and -0.25. The list is not sorted: pairs come outwards and 0 comes
        // last.
        for (double level = std::pow(2.0, -10.0); level < largest; level *= std::sqrt(2.0)) {
            if (level * pixels >= minimumDistance) {
                if (level < high)
                    ticks.append(level);
                if (-level > low)
                    ticks.append(-level);
            }
        }
        ticks.append(0.0);
        return ticks;
    }
    case PowerPercents:
    case PowerNormalized:
        return multiples(low, high, progressionStep(0.01, pixels, minimumDistance),
                         tickCapacity(height, minimumDistance));
    default:
        return {};
    }
}

// Returns pairs of hertz and warped coordinate. Each unit offers its candidates in order of
// importance, and a candidate is kept only if it has room beside those already placed, so the
// order of the offers decides which ticks survive. The result is therefore not sorted by
// frequency.
QList<QPair<double, double>> Convert::freqTicks(const Area& visible, int height, int minimumDistance) const
{
    QList<QPair<double, double>> ticks;
    if (height <= 0 || minimumDistance <= 0 || !isFormatUsable()
        || (visible.timeLength <= 0 && visible.frequencyLength <= 0))
        return ticks;
    const double f0 = visible.frequency;
    const double f1 = f0 + visible.frequencyLength;
    // The octave and note loops step towards an end that must be finite.
    if (!std::isfinite(f0) || !std::isfinite(f1))
        return ticks;
    // Pixels per warped unit, not per hertz: on a curved scale the same step in hertz may have
    // room low down and be too crowded higher up.
    const double pixelsPerUnit = double(height) / (warpFrequency(f1) - warpFrequency(f0));
    const double rate = m_format->sampleRate;
    const double nyquist = rate / 2.0;

    // Appends v when it keeps the minimum distance to every tick so far.
    auto offer = [&](double hz) {
        const double coordinate = warpFrequency(hz);
        // The first candidate meets no ticks and is accepted. The negated test also refuses a
        // distance that comes out as NaN.
        for (const auto& tick : qAsConst(ticks)) {
            if (!(std::fabs(tick.second - coordinate) * pixelsPerUnit >= minimumDistance))
                return false;
        }
        ticks.append({hz, coordinate});
        return true;
    };

    // Steps coarse to fine in some unit u (hertz = u * toHertz). Each finer
    // step only subdivides below the last tick the coarser one placed.
    // A step that would test more candidates than MaxTickCandidates is left
    // out: no ruler holds that many ticks, and over an absurd span the count
    // would not even fit an integer. Indices stay in double for that reason.
    auto subdivide = [&](std::initializer_list<double> steps, double low, double high, double toHertz) {
        double limit = high;
        for (const double step : steps) {
            // Candidates run from the multiple at or below low to the one at or above the end, so
            // the list can hold ticks outside the visible span.
            const double first = std::floor(low / step);
            const double candidates = std::ceil(std::min(high, limit) / step) - first;
            if (!(candidates < MaxTickCandidates))
                continue;
            double lastAccepted = 0.0;
            bool accepted = false;
            for (double k = 0.0; k <= candidates; k += 1.0) {
                const double value = (first + k) * step;
                if (!(value < limit))
                    break;
                if (offer(value * toHertz)) {
                    lastAccepted = value;
                    accepted = true;
                }
            }
            // The finer step may go one coarse step past the last accepted tick: 3000 accepted at
            // step 1000 sets the limit to 4000 for step 100. If nothing was accepted, the limit
            // drops to low and no candidate from low upwards is tried again.
            limit = accepted ? lastAccepted + step : low;
        }
    };

    switch (m_freqUnit) {
    case FreqHertz:
        subdivide({1e14, 1e13, 1e12, 1e11, 1e10, 1e9, 1e8, 1e7, 1e6, 1e5, 1e4, 1e3, 100.0, 10.0, 1.0, 0.1}, f0, f1,
                  1.0);
        break;
    case FreqPixels: {
        if (!isTransformUsable())
            break;
        // Converts the ends to bins and each tick back to hertz. With length 1024 at 48000 Hz a
        // bin is 46.875 Hz wide, so the step of 64 bins is 3000 Hz.
        const double binsPerHertz = double(m_transform->length()) / rate;
        subdivide({512.0, 64.0, 8.0, 1.0}, f0 * binsPerHertz, f1 * binsPerHertz, 1.0 / binsPerHertz);
        break;
    }
    case FreqOctaves: {
        // Counts semitones from 1000 Hz, so the half-octave pass offers 1000, 1414 and 2000 Hz
        // before the finer passes fill in. The floor of 5 Hz keeps the logarithm finite at 0 Hz
        // and below.
        auto semitones = [](double hz) { return 12.0 * std::log2(std::max(5.0, hz) / 1000.0); };
        for (const double step : {6.0, 3.0, 1.0}) {
            const double last = std::floor(semitones(f1) / step) * step;
            for (double n = std::ceil(semitones(f0) / step) * step; n <= last; n += step)
                offer(1000.0 * std::pow(2.0, n / 12.0));
        }
        break;
    }
    case FreqNotes: {
        auto note = [](double hz) { return 12.0 * std::log2(std::max(5.0, hz) / 440.0) + 69.0; };
        const double firstC = 12.0 * std::ceil(note(f0) / 12.0);
        const double lastC = 12.0 * std::floor(note(f1) / 12.0);
        // Every C comes first, then the G seven semitones above it, and the loop below offers all
        // the semitones where room is left. In these numbers 69 is 440 Hz and the multiples of 12
        // are Cs: 60 is 261.6 Hz and its G, 67, is 392 Hz.
        for (const double shift : {0.0, 7.0}) {
            for (double n = firstC; n <= lastC; n += 12.0)
                offer(440.0 * std::pow(2.0, (n + shift - 69.0) / 12.0));
        }
        for (double n = std::ceil(note(f0)); n <= std::floor(note(f1)); n += 1.0)
            offer(440.0 * std::pow(2.0, (n - 69.0) / 12.0));
        break;
    }
    case FreqNormalized: {
        // The normalized grid is computed in single precision.
        auto single = [](double v) { return double(float(v)); };
        subdivide({1.0, single(0.1), single(0.01), single(0.001)}, single(f0 / nyquist), single(f1 / nyquist),
                  nyquist);
        break;
    }
    default:
        break;
    }
    return ticks;
}

// ---------------------------------------------------------------- custom unit

double Convert::customUnitSeconds()
{
    return s_customUnitSeconds;
}

QString Convert::customUnitName()
{
    return customName();
}

void Convert::setCustomUnit(const QString& name, double seconds)
{
    customName() = name;
    // A length that is not positive and finite leaves the previous one in place, while the name is
    // taken in either case.
    if (seconds > 0 && std::isfinite(seconds))
        s_customUnitSeconds = seconds;
}
