/*
 * Turns setting words into numbers and window types by comparing whole words without regard to
 * case, and window types back into display names; unknown input yields a fallback value, not an
 * error, so a caller cannot tell a misspelt word from one that means the fallback.
 */
#include "core/SettingWords.h"

#include "pluginapi/SamplingFormat.h"

int channelsTypeFromString(const QString& word)
{
    if (word.compare(QLatin1String("audio"), Qt::CaseInsensitive) == 0)
        return 0;
    if (word.compare(QLatin1String("ecg"), Qt::CaseInsensitive) == 0)
        return 1;
    return 2;
}

int sampleTypeFromWord(const QString& word)
{
    return word.compare(QLatin1String("complex"), Qt::CaseInsensitive) == 0 ? SamplingFormat::Complex
                                                                           : SamplingFormat::Real;
}

WindowType windowTypeFromName(const QString& word)
{
    // Lowered once, the word can be compared exactly below. A display name from windowTypeName()
    // therefore reads back as its own type: "Kaiser-15" becomes "kaiser-15".
    const QString lower = word.toLower();
    if (lower == QLatin1String("kaiser-15"))
        return WindowType::Kaiser15;
    if (lower == QLatin1String("blackman-harris"))
        return WindowType::BlackmanHarris;
    if (lower == QLatin1String("blackman"))
        return WindowType::Blackman;
    if (lower == QLatin1String("hann"))
        return WindowType::Hann;
    if (lower == QLatin1String("hamming"))
        return WindowType::Hamming;
    if (lower == QLatin1String("bartlett"))
        return WindowType::Bartlett;
    // "rectangle" has no test of its own and arrives here along with the empty word.
    return WindowType::Rectangle;
}

QString windowTypeName(WindowType type)
{
    // Without a default label, a compiler that checks switches can point out a window type added
    // without a name here.
    switch (type) {
    case WindowType::Kaiser15:
        return QStringLiteral("Kaiser-15");
    case WindowType::BlackmanHarris:
        return QStringLiteral("Blackman-Harris");
    case WindowType::Blackman:
        return QStringLiteral("Blackman");
    case WindowType::Hann:
        return QStringLiteral("Hann");
    case WindowType::Hamming:
        return QStringLiteral("Hamming");
    case WindowType::Bartlett:
        return QStringLiteral("Bartlett");
    case WindowType::Rectangle:
        break;
    }
    return QStringLiteral("Rectangle");
}
