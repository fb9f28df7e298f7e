#pragma once

#include "pluginapi/LayerPtr.h"
#include "pluginapi/SamplingFormat.h"

#include <QLoggingCategory>
#include <QRgb>
#include <QString>
#include <QtGlobal>

Q_DECLARE_LOGGING_CATEGORY(lcProjectFiles)

class QWidget;

// What the project readers accept from a file they cannot trust, and how
// they end. GUI thread only (the messages).

// How a read ended: nothing usable (the state is to be dropped), the whole
// file, or the part of it before the first damage (the state holds what was
// valid and is marked partlyRead).
enum class ProjectRead { Failed, Complete, Partial };

namespace ProjectFileRules {

// Longest text a file may give a name, description, tag or path: 1 MiB of
// UTF-16 code units' bytes.
constexpr qint64 MaxStringBytes = 1 << 20;
// Positions, lengths and starts in samples lie within +-2^53, so that their
// sums and their double forms stay exact; anything beyond is damage.
constexpr qint64 MaxSamplePosition = qint64(1) << 53;
// The largest channel count a file may give.
constexpr int MaxChannels = 64;
// The deepest a node may lie below the project group (1 for its direct
// children), far below any real project and far below what the program's
// recursive passes over a tree can take: the readers stop at a deeper node
// as at damage, and the writers refuse to write a deeper tree, so that what
// the program writes always reads back whole.
constexpr int MaxLayerDepth = 1000;

// A sample type of 1 or 2, a finite rate above 0 and 1 to 64 channels.
bool isUsableFormat(const SamplingFormat& format);
// A position within MaxSamplePosition either side of 0.
bool isSamplePosition(qint64 samples);
// A finite number of seconds that gives such a position at `rate`, rounded
// halves away from zero into `samples`.
bool samplesFromSeconds(double seconds, double rate, qint64* samples);
// The level of the deepest node below `group`: 0 for an empty group, 1 when
// it holds plain layers only, and so on.
int deepestLevel(const LayerPtr& group);
// Whether a writer may write the tree below `project` into `path`: no node
// deeper than MaxLayerDepth. Logs why not.
bool isWritableTree(const LayerPtr& project, const QString& path);
// The format as a file gives it, with a channel mask of 0 (or none) replaced
// by the default mask of its channels type and count, which is what the
// program would have made of it: both readers take it so, and a project
// read from one file writes the same format into the other.
SamplingFormat withDefaultMask(SamplingFormat format);
// A file name without a folder: not empty, no '/' or '\', not "." or "..".
bool isPlainFileName(const QString& name);
// The layer colour a file gives: the 0xAARRGGBB value made opaque.
QRgb opaqueColor(quint32 value);

// How a read that did not fail ends: Complete when nothing was damaged or
// lost; else Partial, with `partlyRead` set and the one message of a
// partial read shown: "Damaged File": "Part of the project could not be
// read."
ProjectRead readEnding(bool damagedOrLost, bool* partlyRead, QWidget* parent);
// Shows why the samples could not be copied into the session folder, the
// one message of a read that failed there.
void warnSessionCopy(QWidget* parent, const QString& error);

} // namespace ProjectFileRules
