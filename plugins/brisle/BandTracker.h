#pragma once

#include "pluginapi/Complex.h"

#include <QtGlobal>

#include <vector>

class ISpectralBuffer;
struct IData;
struct MouseEvent;
struct TrackedPartial;

// Finds and writes the band, or the harmonic series, that one pointer record
// selects: it follows the spectral peak nearest to the pointer frame by frame,
// forward and backward in time over the maximum width, while the peak's level
// stays within the tolerance of its level at the pointer, and for each frame
// writes the bins around each harmonic of the peak into the target buffer.
//
// Bins are those of the zero-padded transform; frames are the transform's.
// Only channels that are audible and selected are read or written. The
// working data of one record lives in one object: make a new one per record.
// Runs on the GUI thread with the program's data lock held, like the tool
// that calls it; it keeps no pointer beyond the record.
class BandTracker
{
public:
    struct Options
    {
        int rank = 1;                 // harmonic number of the pointer's partial; 0 writes nothing
        int count = 1;                // harmonics written, from the first
        int spreadBins = 0;           // bins on each side of a harmonic's centre
        double toleranceDb = 6.0;     // level range, either way, of the frames written
        double maximumWidthSeconds = 0.3;
        bool subtract = false;        // take the smaller of spectrum and selection
        bool rejectFalseHarmonics = false;
    };

    // `data` must have a usable transform and rate and its active and
    // selection buffers; `target` receives the writes: the Selection's
    // buffer, or with `preview` the SelectionPreview's, which then receives
    // the change against the selection only.
    BandTracker(const IData& data, ISpectralBuffer* target, bool preview, const Options& options,
                TrackedPartial& track);

    // The harmonic number that makes the strongest series of the partial
    // near `bin` in `frame`, 1 to 8; 0 when no candidate has a level above 0.
    int findRank(qint64 frame, int bin) const;
    void setRank(int rank) { m_options.rank = rank; }

    // Runs the passes of one record: one pass around the pointer; while
    // pressed on a locked partial, passes from the partial's nearest end
    // until it reaches the pointer's frame.
    void run(const MouseEvent& event);

    // The pointer's frame: its time truncated to whole samples, over the
    // hop, halves rounded up; 0 while the transform is unusable.
    static qint64 pointerFrame(const IData& data, const MouseEvent& event);

private:
    struct PeakFit
    {
        float offset = 0.0f; // from the centre bin, -1 to 1
        float level = 0.0f;  // magnitude at the fitted peak
    };

    static PeakFit fitPeak(float below, float centre, float above);

    Complex at(qint64 frame, int channel, qint64 bin) const;
    float magnitudeAt(qint64 frame, int channel, qint64 bin) const;
    float powerAt(qint64 frame, int channel, qint64 bin) const;

    void markHarmonics(qint64 frame, int bin);
    void startCentres(qint64 frame, int bin, bool pressed);
    void followPeak(qint64 frame, int channel, bool setsReference);
    void writeFrame(qint64 frame, int channel, float weight);
    void storeForward(qint64 frame, int channel);
    void storeBackward(qint64 frame, int channel);

    const IData& m_data;
    ISpectralBuffer* m_active;
    ISpectralBuffer* m_selection;
    ISpectralBuffer* m_target;
    bool m_preview;
    Options m_options;
    TrackedPartial& m_track;

    double m_sampleRate;
    int m_overlap;
    int m_zeroPadding;
    int m_hop;
    qint64 m_points;  // size x zero padding
    qint64 m_topBin;  // the highest bin; complex spectra reach as far below 0
    double m_ratio;   // the tolerance as a level factor
    std::vector<int> m_edited;

    // Per channel of the format.
    std::vector<int> m_centre;
    std::vector<float> m_reference;
    std::vector<float> m_low;
    std::vector<float> m_high;
    std::vector<float> m_previous;
    std::vector<PeakFit> m_peak;

    std::vector<char> m_harmonicKept; // by harmonic number, 1 to count
    std::vector<float> m_taper;       // fade of the outermost frames, overlap + 1 weights
};
