#pragma once

#include "pluginapi/Marker.h"
#include "pluginapi/MetaData.h"

#include <QList>
#include <QString>

class ILayer;

// Reading and writing of RIFF/WAVE files for the file plug-ins, which get
// these functions through their utility table: the exact signatures are part
// of that binary contract. Each call opens the file by path, does its whole
// job and closes it; none keeps state. Call them from one thread at a time
// per file (plug-ins use the GUI thread); layers are used only through their
// interface and take their own locks.
//
// Failure: false, with a warning in the log that gives the reason. Files
// from outside are parsed with every size checked against what remains, so a
// damaged file is refused or read as far as it is intact, never trusted with
// an allocation larger than the file itself. Texts (labels, INFO values) are
// UTF-8 both ways.

// Writes the layer's whole range (all channels, read at gain 1 without
// preview) as a new file, replacing any file at path only once everything has
// been written. Integer PCM takes bits 8, 16, 24 or 32, float 32 or 64.
// Integer samples are clamped to full scale (1.0 gives the largest positive
// code). Layers with more than two channels or a mask other than 3 or 4 get
// the extensible header. Refused: another bit depth, a null or complex layer,
// a channel count or sample rate the header cannot hold, and data beyond the
// 32-bit RIFF sizes.
bool writeWavSamples(QString path, bool isFloat, int bits, ILayer* layer);

// Appends a "cue " chunk and a "LIST"/"adtl" chunk (a "labl" per marker, an
// "ltxt" per region) to an existing RIFF/WAVE file and enlarges its RIFF size.
// An empty list leaves the file untouched (true). Positions and lengths must
// fit in 32 bits; on any failure the file is left as it was.
bool writeWavMarkers(QString path, QList<Marker> markers);

// Appends a "LIST"/"INFO" chunk holding every non-empty value (tags are the
// keys' first four characters, blank-padded, in key order) to an existing
// RIFF/WAVE file and enlarges its RIFF size. Without a non-empty value the
// file is untouched (true); on any failure the file is left as it was.
bool writeWavInfo(QString path, MetaData info);

// Reads the samples of a PCM 8/16/24/32, float 32/64, A-law or mu-law file
// (plain or extensible header) into the layer from frame position start, all
// channels, replacing. The file's channel count must equal the layer's and
// its rate qRound of the layer's rate; complex layers are refused. All checks
// come before the first sample is written. A data chunk that runs past the end
// of the file is read as far as it goes. The "fmt " and "data" chunks are
// found wherever they stand among the others (the first of each counts).
bool readWavSamples(QString path, ILayer* layer, qint64 start);

// Appends one marker per cue point of the file (id, position, length 0),
// with descriptions from "labl" and lengths from "ltxt" entries of its
// "adtl" lists. Markers already in the list are left alone.
bool readWavMarkers(QString path, QList<Marker>* markers);

// Inserts one entry per sub-chunk of the file's "LIST"/"INFO" chunks into
// info (tag upper-cased), replacing a tag already present.
bool readWavInfo(QString path, MetaData* info);
