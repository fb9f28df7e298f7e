/*
 * Names the channels of a mask and builds the default remix between two masks. Everything rests on
 * the bit number: it indexes the name and position tables, while matrix rows and columns count
 * only the set bits, lowest first. remixMatrix lists the set bits of both masks and hands them to
 * the audio or the ECG rule, which fills one output at a time. The tables are constant and no call
 * leaves state behind.
 */
#include "core/ChannelMapping.h"

#include <QCoreApplication>
#include <QVector>
#include <QtAlgorithms>

#include <algorithm>
#include <cmath>

namespace {

constexpr int AudioPositions = 18;
constexpr int EcgPositions = 20;
constexpr int AllPositions = 64;

// Indexed by bit number, so the order of the table is fixed by the mask. The coordinates lie in a
// flat plane without height: the top speakers share the place of the ones below them, and the
// remix sees no distance between the two.
struct AudioPosition
{
    const char* name;
    const char* shortName;
    float x; // left -1 .. right 1
    float y; // back -1 .. front 1
};

const AudioPosition audioPositions[AudioPositions] = {
    {QT_TRANSLATE_NOOP("ChannelMapping", "Front Left"), "FL", -1.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Front Right"), "FR", 1.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Front Center"), "FC", 0.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Low Frequency"), "LF", 0.0f, 0.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Back Left"), "BL", -1.0f, -1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Back Right"), "BR", 1.0f, -1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Front Left Of Center"), "FLC", -0.5f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Front Right Of Center"), "FRC", 0.5f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Back Center"), "BC", 0.0f, -1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Side Left"), "SL", -1.0f, 0.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Side Right"), "SR", 1.0f, 0.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Center"), "TC", 0.0f, 0.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Front Left"), "TFL", -1.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Front Center"), "TFC", 0.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Front Right"), "TFR", 1.0f, 1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Back Left"), "TBL", -1.0f, -1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Back Center"), "TBC", 0.0f, -1.0f},
    {QT_TRANSLATE_NOOP("ChannelMapping", "Top Back Right"), "TBR", 1.0f, -1.0f},
};

// Indexed by bit number; the first six entries must stay in step with EcgLead.
const char* const ecgShortNames[EcgPositions] = {
    "I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4",
    "V5", "V6", "V7", "V8", "V9", "V3R", "V4R", "E1", "E2", "E3",
};

// The values serve as mask bit numbers and as indices into leadWeight.
enum EcgLead { LeadI = 0, LeadII = 1, LeadIII = 2, LeadAVR = 3, LeadAVL = 4, LeadAVF = 5 };

// Entry count - 1 has exactly count bits set, which keeps the mask in agreement with the channel
// count: the sixth, 0x3F, has six.
const quint64 audioDefaultMasks[12] = {
    0x4, 0x3, 0xB, 0x33, 0x37, 0x3F, 0x13F, 0x63F, 0x263F, 0x563F, 0x56F7, 0x56FF,
};

quint64 lowestBits(int count)
{
    if (count <= 0)
        return 0;
    // Shifting a 64-bit value by 64 is undefined, so the full mask is made separately.
    if (count >= AllPositions)
        return ~quint64(0);
    return (quint64(1) << count) - 1;
}

// The bit number of channel n, or -1 when the mask has no channel n.
int nthBitIndex(quint64 mask, int n)
{
    if (n < 0)
        return -1;
    // Counts n down at each set bit. Mask 0xB has bits 0, 1 and 3, so n = 2 passes the first two
    // and returns 3.
    for (int bit = 0; bit < AllPositions; ++bit) {
        if (mask & (quint64(1) << bit)) {
            if (n == 0)
                return bit;
            --n;
        }
    }
    return -1;
}

// Bit numbers of the channels of a mask, in channel order.
QVector<int> bitIndices(quint64 mask)
{
    QVector<int> bits;
    for (int bit = 0; bit < AllPositions; ++bit)
        if (mask & (quint64(1) << bit))
            bits.append(bit);
    return bits;
}

bool isEcgType(int channelsType) { return channelsType == 1; }
bool isAudioType(int channelsType) { return channelsType == 0; }

// Fills one column per output. An input that has its own place in the output goes there alone;
// with derive, the others spread to outputs near them. Without derive they are dropped, and an
// output that nothing feeds stays silent.
void audioRemix(Matrix& matrix, const QVector<int>& inputs, const QVector<int>& outputs, quint64 outputMask,
                bool derive)
{
    for (int o = 0; o < outputs.size(); ++o) {
        const int j = outputs[o];
        const float xj = j < AudioPositions ? audioPositions[j].x : 0.0f;
        const float yj = j < AudioPositions ? audioPositions[j].y : 0.0f;
        double sum = 0.0;
        for (int i = 0; i < inputs.size(); ++i) {
            const int p = inputs[i];
            float weight = 0.0f;
            if (outputMask & (quint64(1) << p)) {
                // An input whose position exists in the output feeds only that position.
                weight = p == j ? 1.0f : 0.0f;
            } else if (derive) {
                const float xp = p < AudioPositions ? audioPositions[p].x : 0.0f;
                const float yp = p < AudioPositions ? audioPositions[p].y : 0.0f;
                // The larger of the two axis distances counts. The same place weighs 1, a distance
                // of 1 weighs 0.5, and anything further weighs nothing, so a left speaker does not
                // leak into a right one.
                const float d = std::max(std::fabs(xj - xp), std::fabs(yj - yp));
                weight = d <= 1.0f ? 1.0f - d / 2.0f : 0.0f;
            }
            matrix.setWeight(i, o, weight);
            sum += weight;
        }
        // The weights of a fed output are scaled to sum to 1, so added inputs do not raise the
        // level. From mask 0xB to 0x3, Front Left gets 1 from itself and 0.5 from Low Frequency,
        // which become 2/3 and 1/3. An output with sum 0 is skipped to avoid the division.
        if (sum != 0.0) {
            const float norm = float(std::fabs(sum));
            for (int i = 0; i < inputs.size(); ++i)
                matrix.setWeight(i, o, matrix.weight(i, o) / norm);
        }
    }
}

// Fills one column per output lead: a lead the input has is copied, and a missing one of the first
// six is built from the limb leads when derive is set. The derivations rest on II = I + III.
void ecgRemix(Matrix& matrix, const QVector<int>& inputs, const QVector<int>& outputs, quint64 inputMask,
              bool derive)
{
    auto holds = [inputMask](int lead) { return (inputMask & (quint64(1) << lead)) != 0; };
    for (int o = 0; o < outputs.size(); ++o) {
        const int h = outputs[o];
        // Per input lead (bits 0..2 only matter for the derivations).
        float leadWeight[AllPositions] = {};
        if (holds(h)) {
            leadWeight[h] = 1.0f;
        } else if (derive) {
            switch (h) {
            case LeadI:
                leadWeight[LeadII] += 1.0f;
                leadWeight[LeadIII] -= 1.0f;
                break;
            case LeadII:
                leadWeight[LeadI] += 1.0f;
                leadWeight[LeadIII] += 1.0f;
                break;
            case LeadIII:
                leadWeight[LeadII] += 1.0f;
                leadWeight[LeadI] -= 1.0f;
                break;
            case LeadAVR: // -(I + II) / 2
                if (holds(LeadI)) {
                    leadWeight[LeadI] -= 0.5f;
                } else {
                    leadWeight[LeadII] -= 0.5f;
                    leadWeight[LeadIII] += 0.5f;
                }
                if (holds(LeadII)) {
                    leadWeight[LeadII] -= 0.5f;
                } else {
                    leadWeight[LeadIII] -= 0.5f;
                    leadWeight[LeadI] -= 0.5f;
                }
                break;
            case LeadAVL: // (I - III) / 2
                if (holds(LeadI)) {
                    leadWeight[LeadI] += 0.5f;
                } else {
                    leadWeight[LeadII] += 0.5f;
                    leadWeight[LeadIII] -= 0.5f;
                }
                if (holds(LeadIII)) {
                    leadWeight[LeadIII] -= 0.5f;
                } else {
                    leadWeight[LeadII] -= 0.5f;
                    leadWeight[LeadI] += 0.5f;
                }
                break;
            case LeadAVF: // (II + III) / 2
                if (holds(LeadII)) {
                    leadWeight[LeadII] += 0.5f;
                } else {
                    leadWeight[LeadIII] += 0.5f;
                    leadWeight[LeadI] += 0.5f;
                }
                if (holds(LeadIII)) {
                    leadWeight[LeadIII] += 0.5f;
                } else {
                    leadWeight[LeadII] += 0.5f;
                    leadWeight[LeadI] -= 0.5f;
                }
                break;
            default:
                break;
            }
        }
        // Weights on leads the input lacks have no input to attach to.
        for (int i = 0; i < inputs.size(); ++i)
            matrix.setWeight(i, o, leadWeight[inputs[i]]);
    }
}

} // namespace

int ChannelMapping::channelPositionCount(int channelsType)
{
    if (isAudioType(channelsType))
        return AudioPositions;
    if (isEcgType(channelsType))
        return EcgPositions;
    return AllPositions;
}

int ChannelMapping::channelCount(qint64 mask)
{
    return int(qPopulationCount(quint64(mask)));
}

qint64 ChannelMapping::defaultMask(int channelsType, int count)
{
    if (isAudioType(channelsType) && count >= 1 && count <= 12)
        return qint64(audioDefaultMasks[count - 1]);
    return qint64(lowestBits(count));
}

qint64 ChannelMapping::channelMaskFromBytes(const QByteArray& bytes)
{
    quint64 mask = 0;
    // The bound keeps the shift below 64. The bytes 0, -1, 1 give bits 0 and 2, mask 5; the cast
    // matters because plain char is unsigned on some platforms.
    const int count = std::min(bytes.size(), AllPositions);
    for (int i = 0; i < count; ++i)
        if (static_cast<signed char>(bytes.at(i)) >= 0)
            mask |= quint64(1) << i;
    return qint64(mask);
}

qint64 ChannelMapping::nthChannelBit(qint64 mask, int n)
{
    const int bit = nthBitIndex(quint64(mask), n);
    // Returns the bit's value, not its number: channel 2 of mask 0xB gives 8.
    return bit < 0 ? 0 : qint64(quint64(1) << bit);
}

QString ChannelMapping::channelName(int channelsType, qint64 mask, int index)
{
    const int bit = nthBitIndex(quint64(mask), index);
    if (isEcgType(channelsType)) {
        if (bit >= 0 && bit < EcgPositions)
            return QStringLiteral("Lead ") + QLatin1String(ecgShortNames[bit]);
        // Past the named leads the label shows the bit's value: bit 20 reads "Lead 1048576", and a
        // missing channel "Lead 0".
        return QStringLiteral("Lead ") + QString::number(bit < 0 ? quint64(0) : quint64(1) << bit);
    }
    if (isAudioType(channelsType) && bit >= 0 && bit < AudioPositions)
        return QCoreApplication::translate("ChannelMapping", audioPositions[bit].name);
    // The number shown is the bit number, not the index: channel 2 of mask 0xB reads "Channel 3"
    // when it has no audio name.
    return bit < 0 ? QStringLiteral("Channel -") : QStringLiteral("Channel %1").arg(bit);
}

QString ChannelMapping::channelShortName(int channelsType, qint64 mask, int index)
{
    const int bit = nthBitIndex(quint64(mask), index);
    if (isEcgType(channelsType)) {
        if (bit >= 0 && bit < EcgPositions)
            return QLatin1String(ecgShortNames[bit]);
        return QStringLiteral("L") + QString::number(bit < 0 ? quint64(0) : quint64(1) << bit);
    }
    if (isAudioType(channelsType) && bit >= 0 && bit < AudioPositions)
        return QLatin1String(audioPositions[bit].shortName);
    return bit < 0 ? QStringLiteral("C-") : QStringLiteral("C%1").arg(bit);
}

Matrix ChannelMapping::remixMatrix(int channelsType, qint64 inputMask, qint64 outputMask, bool derive)
{
    const QVector<int> inputs = bitIndices(quint64(inputMask));
    const QVector<int> outputs = bitIndices(quint64(outputMask));
    Matrix matrix(inputs.size(), outputs.size());
    // Other types leave before the weights are cleared and keep the matrix as constructed. Past
    // this point a type that is not audio is ECG.
    if (!isAudioType(channelsType) && !isEcgType(channelsType))
        return matrix;
    if (matrix.size() > 0)
        std::fill_n(matrix.items.get(), matrix.size(), 0.0f);
    if (isAudioType(channelsType))
        audioRemix(matrix, inputs, outputs, quint64(outputMask), derive);
    else
        ecgRemix(matrix, inputs, outputs, quint64(inputMask), derive);
    return matrix;
}
