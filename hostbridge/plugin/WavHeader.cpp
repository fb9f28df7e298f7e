/*
 * Writes, completes and reads back the RIFF header in front of a WAV file's samples.
 * writeWavHeader lays down a header with provisional sizes, the caller appends the samples, and
 * finishWavHeader then patches both sizes in place; readWavHeader needs neither and works on any
 * existing file. Completing and reading share Cursor, which bounds reads and skips by the file's
 * size, and findDataChunk, which uses it to walk the chunks. Between calls nothing is kept but the
 * stream's own position.
 */
#include "hostbridge/plugin/WavHeader.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file's fields are stored as they lie in memory");

constexpr int32_t kFloatFormSize = 46;
constexpr int32_t kExtensibleFormSize = 68;
constexpr uint16_t kFloatBits = 32;

// The IEEE float sub-format of an extensible file.
const unsigned char kFloatSubFormat[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

// wavHeaderSize and writeWavHeader both choose by this test, so the size announced matches the
// bytes written. Two channels with mask 3 give 46 bytes; two with mask 0, or six with any mask,
// give 68.
bool usesFloatForm(uint16_t channelCount, uint32_t channelMask)
{
    return channelCount <= 2 && (channelMask == 3 || channelMask == 4);
}

// Copies bytes instead of casting the pointer, since a field may lie at an address not aligned for
// its type. The type named at the call decides how many bytes are written.
template <typename T>
void put(unsigned char* at, T value)
{
    memcpy(at, &value, sizeof value);
}

template <typename T>
T get(const unsigned char* at)
{
    T value;
    memcpy(&value, at, sizeof value);
    return value;
}

// Reads a file front to back, never past its end.
class Cursor
{
public:
    // What remains is counted from the stream's current position to the size fstat reports, so
    // buffered writes must be flushed beforehand. If either can't be determined it stays 0, and
    // reading even one byte fails.
    explicit Cursor(FILE* file) : m_file(file)
    {
        struct stat info {};
        const off_t position = ftello(file);
        if (fstat(fileno(file), &info) == 0 && position >= 0 && info.st_size >= position)
            m_remaining = int64_t(info.st_size - position);
    }

    bool read(void* target, size_t size)
    {
        if (int64_t(size) > m_remaining || fread(target, 1, size, m_file) != size)
            return false;
        m_remaining -= int64_t(size);
        return true;
    }

    // Arrays work too: for char id[4], T is the whole array and 4 bytes are read.
    template <typename T>
    bool read(T& value)
    {
        return read(&value, sizeof value);
    }

    bool skip(int64_t size)
    {
        if (size > m_remaining || fseeko(m_file, off_t(size), SEEK_CUR) != 0)
            return false;
        m_remaining -= size;
        return true;
    }

    int64_t remaining() const { return m_remaining; }

private:
    FILE* m_file;
    int64_t m_remaining = 0;
};

// Walks chunk headers from the cursor's position until the "data" chunk,
// skipping each other chunk with its pad byte. True with the cursor after
// the data chunk's size field.
bool findDataChunk(Cursor& cursor, uint32_t& dataSize)
{
    for (;;) {
        char id[4];
        uint32_t size = 0;
        if (!cursor.read(id) || !cursor.read(size))
            return false;
        if (!memcmp(id, "data", 4)) {
            dataSize = size;
            return true;
        }
        // Widened before the pad byte is added, so a size of UINT32_MAX can't wrap to 0. A chunk
        // of 5 bytes skips 6.
        if (!cursor.skip(int64_t(size) + (size & 1)))
            return false;
    }
}

} // namespace

int32_t wavHeaderSize(uint16_t channelCount, uint32_t channelMask)
{
    return usesFloatForm(channelCount, channelMask) ? kFloatFormSize : kExtensibleFormSize;
}

bool writeWavHeader(FILE* file, int32_t sampleRate, uint16_t channelCount, uint32_t channelMask)
{
    const bool floatForm = usesFloatForm(channelCount, channelMask);
    const int32_t size = floatForm ? kFloatFormSize : kExtensibleFormSize;
    unsigned char header[kExtensibleFormSize] = {};
    memcpy(header, "RIFF", 4);
    // 38 or 60: the header without its first 8 bytes, no samples counted yet.
    put<uint32_t>(header + 4, uint32_t(size - 8));
    memcpy(header + 8, "WAVEfmt ", 8);
    put<uint32_t>(header + 16, floatForm ? 18 : 40);
    put<uint16_t>(header + 20, floatForm ? kWavFormatFloat : kWavFormatExtensible);
    put<uint16_t>(header + 22, channelCount);
    put<int32_t>(header + 24, sampleRate);
    // Bytes per second at 4 bytes a sample: stereo at 48000 Hz gives 384000.
    put<uint32_t>(header + 28, uint32_t(4u * channelCount * uint32_t(sampleRate)));
    put<uint16_t>(header + 32, uint16_t(4 * channelCount));
    put<uint16_t>(header + 34, kFloatBits);
    // Bytes of format chunk after this field: 2 + 4 + 16 = 22 for the three fields below, which
    // end at offset 60, where "data" begins.
    put<uint16_t>(header + 36, floatForm ? 0 : 22);
    if (!floatForm) {
        put<uint16_t>(header + 38, kFloatBits);
        put<uint32_t>(header + 40, channelMask);
        memcpy(header + 44, kFloatSubFormat, sizeof kFloatSubFormat);
    }
    memcpy(header + size - 8, "data", 4); // data size 0 follows
    return fwrite(header, 1, size_t(size), file) == size_t(size);
}

// The patches use absolute offsets, so the header must start at offset 0, and the stream must
// allow reading as well as writing because the chunks are walked again.
bool finishWavHeader(FILE* file)
{
    if (fflush(file) != 0 || fseeko(file, 0, SEEK_END) != 0)
        return false;
    const int64_t fileSize = int64_t(ftello(file));
    // The upper bound makes fileSize - 8 fit the 32-bit field.
    if (fileSize < 12 || fileSize > kLargestWavFile)
        return false;
    const uint32_t riffSize = uint32_t(fileSize - 8);
    if (fseeko(file, 4, SEEK_SET) != 0 || fwrite(&riffSize, 4, 1, file) != 1 || fseeko(file, 12, SEEK_SET) != 0)
        return false;
    Cursor cursor(file);
    uint32_t unused = 0;
    if (!findDataChunk(cursor, unused))
        return false;
    // The cursor stands just after the size field, so what remains is the samples: a file of 846
    // bytes with a 46-byte header gives 800. Seeking back 4 bytes then lands on the field itself.
    const uint32_t dataSize = uint32_t(cursor.remaining());
    // Switching from reading to writing needs a positioning call between.
    return fseeko(file, -4, SEEK_CUR) == 0 && fwrite(&dataSize, 4, 1, file) == 1 && fflush(file) == 0;
}

HostResult readWavHeader(FILE* file, int32_t expectedChannels, WavFormat& format, int64_t& dataBytes)
{
    format = WavFormat();
    dataBytes = 0;
    if (fseeko(file, 0, SEEK_SET) != 0)
        return kResultBadWavHeader;
    Cursor cursor(file);
    unsigned char head[12];
    char id[4];
    if (!cursor.read(head) || memcmp(head, "RIFF", 4) != 0 || !cursor.read(id) || memcmp(id, "fmt ", 4) != 0)
        return kResultBadWavHeader;

    uint32_t formatSize = 0;
    unsigned char fields[40];
    if (!cursor.read(formatSize) || formatSize < 16 || formatSize > cursor.remaining() || !cursor.read(fields, 16))
        return kResultBadWavHeader;
    format.formatTag = get<uint16_t>(fields);
    format.channelCount = get<uint16_t>(fields + 2);
    format.sampleRate = get<int32_t>(fields + 4);
    format.blockAlign = get<uint16_t>(fields + 12);
    format.bitsPerSample = get<uint16_t>(fields + 14);
    uint32_t formatRead = 16;
    // The tag only says "extensible" here; the real format is in the sub-format at fields + 24.
    // That needs the 24 bytes after the common 16, hence the minimum of 40.
    if (format.formatTag == kWavFormatExtensible) {
        if (formatSize < 40 || !cursor.read(fields + 16, 24))
            return kResultBadWavHeader;
        formatRead = 40;
        format.channelMask = get<uint32_t>(fields + 20);
        format.formatTag = get<uint16_t>(fields + 24);
    }
    // On this result format keeps the values read so far, while dataBytes is still 0. After
    // success blockAlign is nonzero, so dividing by it is defined.
    if ((format.formatTag != kWavFormatPcm && format.formatTag != kWavFormatFloat) || format.channelCount == 0
        || format.blockAlign == 0 || format.channelCount != expectedChannels)
        return kResultWrongWavFormat;

    // The rest of the format chunk and its pad byte (which a file may lack
    // at its very end, where no data chunk can follow anyway).
    const int64_t rest = int64_t(formatSize - formatRead) + (formatSize & 1);
    uint32_t dataSize = 0;
    if (!cursor.skip(std::min(rest, cursor.remaining())) || !findDataChunk(cursor, dataSize))
        return kResultBadWavHeader;
    // A stated size of 1000 with only 600 bytes left in the file gives 600.
    dataBytes = std::min<int64_t>(dataSize, cursor.remaining());
    return kResultSuccess;
}
