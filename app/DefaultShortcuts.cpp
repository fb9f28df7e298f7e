/*
 * Builds the table of default key bindings, with the menu path of a command as key and a portable
 * key text as value. Hand-written entries come first, either with a binding through set() or
 * without one through none(); entries whose names come from Convert are added at the end. Bindings
 * are taken from the platform's standard keys or put together from key codes, and both end up as
 * text by the same helpers. Insertion replaces an entry of the same name, so the later one would
 * win.
 */
#include "app/DefaultShortcuts.h"

#include "core/Convert.h"

#include <QKeySequence>
#include <QString>

#include <functional>

namespace {

// Portable text does not depend on the platform's own key symbols or the user's language, so a
// text such as "Ctrl+Shift+C" can be stored and read back anywhere. An empty sequence gives an
// empty text.
QString text(const QKeySequence& sequence)
{
    return sequence.toString(QKeySequence::PortableText);
}

// The running platform's first binding of a standard key; empty when none.
QKeySequence standard(QKeySequence::StandardKey key)
{
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(key);
    // Further bindings are dropped, and some of them serve other commands in this map: on Windows,
    // Undo also lists Alt+Backspace and Cut also lists Shift+Del, which belong here to the two
    // directional heal commands.
    return bindings.isEmpty() ? QKeySequence() : bindings.first();
}

// Takes modifiers and key in one integer. Their bits do not overlap, so adding them works like OR:
// Ctrl 0x04000000 + Shift 0x02000000 + C 0x43 is 0x06000043. Adding the same modifier twice would
// carry into another bit.
QKeySequence keys(int combination)
{
    return QKeySequence(combination);
}

// Joins two alternatives for one command, each of which triggers it by itself; this is not a chord
// of two strokes. The order is kept, so the primary sequence stays first.
QString pair(const QKeySequence& primary, const QKeySequence& alternate)
{
    return QKeySequence::listToString({primary, alternate}, QKeySequence::PortableText);
}

// Calls `name` with 0 to count - 1 and inserts prefix + name with a null text. An entry already in
// the map under that name loses its value, so generated names must differ from the hand-written
// ones under the same prefix.
void addGenerated(QVariantMap& map, const QString& prefix, int count, const std::function<QString(int)>& name)
{
    for (int i = 0; i < count; ++i)
        map.insert(prefix + name(i), QString());
}

} // namespace

QVariantMap defaultShortcuts()
{
    using SK = QKeySequence;
    // Held as int so that the sums below are plain integer arithmetic, which is what keys() takes.
    const int ctrl = Qt::CTRL;
    const int alt = Qt::ALT;
    const int shift = Qt::SHIFT;

    QVariantMap map;
    // The entry text is the lookup key as it stands: case, slashes and trailing dots count, so
    // "File/Open" and "File/Open..." are two entries. QLatin1String limits the names to Latin-1.
    auto set = [&map](const char* entry, const QString& value) { map.insert(QLatin1String(entry), value); };
    // Inserts the name with a null text instead of leaving it out, so walking the map still finds
    // the command and contains() tells it from an unknown name.
    auto none = [&map](const char* entry) { map.insert(QLatin1String(entry), QString()); };

    set("File/New...", text(standard(SK::New)));
    set("File/Open...", text(standard(SK::Open)));
    set("File/Save", text(standard(SK::Save)));
    set("File/Save As...", text(standard(SK::SaveAs)));
    set("File/Close", text(standard(SK::Close)));
    set("File/Exit", text(standard(SK::Quit)));
    // Reading one of these with value().toString() gives the same null text as a name that is not
    // in the map; only contains() shows the difference.
    none("File/Import...");
    none("File/Export...");
    none("File/Close All");

    set("Edit/Undo", text(standard(SK::Undo)));
    set("Edit/Redo", text(standard(SK::Redo)));
    set("Edit/Cut", text(standard(SK::Cut)));
    set("Edit/Copy", text(standard(SK::Copy)));
    set("Edit/Copy From All Layers", text(keys(ctrl + shift + Qt::Key_C)));
    set("Edit/Paste", text(standard(SK::Paste)));
    set("Edit/Paste To New Layer", text(keys(ctrl + shift + Qt::Key_V)));
    set("Edit/Delete", pair(keys(Qt::Key_Delete), keys(Qt::Key_Backspace)));
    set("Edit/Heal", pair(keys(ctrl + Qt::Key_Delete), keys(ctrl + Qt::Key_Backspace)));
    set("Edit/Heal Horizontally", pair(keys(alt + Qt::Key_Delete), keys(alt + Qt::Key_Backspace)));
    set("Edit/Heal Vertically", pair(keys(shift + Qt::Key_Delete), keys(shift + Qt::Key_Backspace)));
    set("Edit/Select All", text(standard(SK::SelectAll)));
    set("Edit/Deselect", text(keys(ctrl + Qt::Key_D)));
    set("Edit/Reselect", text(keys(ctrl + shift + Qt::Key_D)));
    set("Edit/Invert Selection", text(keys(ctrl + Qt::Key_I)));
    set("Edit/Preferences...", text(standard(SK::Preferences)));
    none("Edit/Transform...");
    none("Edit/Modify Selection/Expand...");
    none("Edit/Modify Selection/Contract...");
    none("Edit/Modify Selection/Smooth...");
    none("Edit/Modify Selection/Sharpen...");

    none("Project/Duplicate");
    none("Project/Informations...");
    none("Project/Time Markers and Regions...");
    none("Project/Spectral Markers and Regions...");
    none("Project/Insert Time...");
    none("Project/Delete Time...");
    none("Project/Crop Time...");
    none("Project/Format...");

    set("Layer/New Layer", text(keys(ctrl + shift + Qt::Key_N)));
    set("Layer/Duplicate", text(keys(ctrl + Qt::Key_J)));
    set("Layer/Merge Down", text(keys(ctrl + Qt::Key_E)));
    set("Layer/Merge Visible", text(keys(ctrl + shift + Qt::Key_E)));
    set("Layer/Activate Above", text(standard(SK::MoveToPreviousLine)));
    set("Layer/Activate Below", text(standard(SK::MoveToNextLine)));
    set("Layer/Mute", text(keys(shift + Qt::Key_M)));
    set("Layer/Solo", text(keys(shift + Qt::Key_S)));
    none("Layer/New Group");
    none("Layer/Duplicate To...");
    // Delete and Backspace, alone or with Ctrl, Alt or Shift, are taken by the Edit entries above,
    // so a default for this command would need another sequence to keep the defaults distinct.
    none("Layer/Delete");
    none("Layer/Rename...");
    none("Layer/Group");
    none("Layer/Ungroup");
    none("Layer/Merge All");

    set("Transport/Move Left", pair(standard(SK::MoveToPreviousChar), keys(Qt::Key_AudioRewind)));
    set("Transport/Move Right", pair(standard(SK::MoveToNextChar), keys(Qt::Key_AudioForward)));
    set("Transport/Move To Previous Time Event", pair(standard(SK::MoveToPreviousWord), keys(Qt::Key_MediaPrevious)));
    set("Transport/Move To Next Time Event", pair(standard(SK::MoveToNextWord), keys(Qt::Key_MediaNext)));
    set("Transport/Move To Previous Time Marker", text(standard(SK::Back)));
    set("Transport/Move To Next Time Marker", text(standard(SK::Forward)));
    set("Transport/Move To Start of Layer", text(standard(SK::MoveToStartOfLine)));
    set("Transport/Move To End of Layer", text(standard(SK::MoveToEndOfLine)));
    set("Transport/Move To Start of Project", text(standard(SK::MoveToStartOfDocument)));
    set("Transport/Move To End of Project", text(standard(SK::MoveToEndOfDocument)));
    set("Transport/Select Left", text(standard(SK::SelectPreviousChar)));
    set("Transport/Select Right", text(standard(SK::SelectNextChar)));
    set("Transport/Select Previous Time Event", text(standard(SK::SelectPreviousWord)));
    set("Transport/Select Next Time Event", text(standard(SK::SelectNextWord)));
    set("Transport/Select Previous Time Marker", text(keys(ctrl + alt + shift + Qt::Key_Left)));
    none("Transport/Select Next Time Marker");
    none("Transport/Select Start of Layer");
    set("Transport/Select End of Layer", text(standard(SK::SelectEndOfLine)));
    set("Transport/Select Start of Project", text(standard(SK::SelectStartOfDocument)));
    set("Transport/Select End of Project", text(standard(SK::SelectEndOfDocument)));
    set("Transport/Stop", pair(keys(Qt::Key_Escape), keys(Qt::Key_MediaStop)));
    set("Transport/Play Or Stop", pair(keys(Qt::Key_Space), keys(Qt::Key_MediaTogglePlayPause)));
    set("Transport/Play", pair(keys(shift + Qt::Key_Space), keys(Qt::Key_MediaPlay)));
    set("Transport/Preview Or Stop", text(keys(Qt::Key_Tab)));
    set("Transport/Preview", text(keys(shift + Qt::Key_Tab)));
    set("Transport/Record", pair(keys(ctrl + Qt::Key_R), keys(Qt::Key_MediaRecord)));
    set("Transport/Loop Selection", pair(keys(ctrl + Qt::Key_L), keys(Qt::Key_AudioRepeat)));
    set("Transport/Add Time Marker", text(keys(Qt::Key_M)));
    set("Transport/Add Time Region", text(keys(Qt::Key_R)));
    none("Transport/Return To Start On Stop");
    // These three entries only name the commands. The scroll mode at start comes from the
    // "defaultscroll" property, which MainWindow::sendTransportDefaults() reads.
    none("Transport/Scrolling/None");
    none("Transport/Scrolling/Page");
    none("Transport/Scrolling/Continuous");

    set("Display/Toggle Composite View", text(keys(Qt::Key_C)));
    set("Display/Increase Sampling", text(keys(Qt::Key_PageUp)));
    set("Display/Decrease Sampling", text(keys(Qt::Key_PageDown)));
    // The unshifted keys of a common keyboard: Equal, not Plus, zooms in.
    set("Display/Zoom In", text(keys(ctrl + Qt::Key_Equal)));
    set("Display/Zoom Out", text(keys(ctrl + Qt::Key_Minus)));
    set("Display/Zoom Fully Out", text(keys(ctrl + Qt::Key_0)));
    set("Display/Zoom Time In", text(keys(Qt::Key_Equal)));
    set("Display/Zoom Time Out", text(keys(Qt::Key_Minus)));
    set("Display/Zoom Freq In", text(keys(Qt::Key_Plus)));
    set("Display/Zoom Freq Out", text(keys(Qt::Key_Underscore)));
    // Seven settings follow, each with an Increase and a Decrease entry. The zoom entries above
    // already use Equal and Minus both plain and with Ctrl, as well as Plus and Underscore, so
    // none of those is free for a default here.
    none("Display/Increase Color Map Hue");
    none("Display/Decrease Color Map Hue");
    none("Display/Increase Brightness Curve");
    none("Display/Decrease Brightness Curve");
    none("Display/Increase Lowest Amplitude");
    none("Display/Decrease Lowest Amplitude");
    none("Display/Increase Highest Amplitude");
    none("Display/Decrease Highest Amplitude");
    none("Display/Increase Window Dynamic Range");
    none("Display/Decrease Window Dynamic Range");
    none("Display/Increase Resolution");
    none("Display/Decrease Resolution");
    none("Display/Increase Sharpness");
    none("Display/Decrease Sharpness");

    set("View/Grid", text(keys(Qt::Key_G)));
    set("View/Snap to Grid and Markers", text(keys(ctrl + Qt::Key_G)));
    set("View/Freq Unit/Lock Spectrogram To 0Hz", text(keys(ctrl + shift + Qt::Key_L)));
    set("View/Fullscreen", text(standard(SK::FullScreen)));
    none("View/Time Markers and Regions");
    none("View/Spectral Markers and Regions");
    // Shares its prefix with the power units generated below, which are inserted later; a unit of
    // this very name would replace the entry.
    none("View/Power Unit/Lock Waveform To 0");
    none("View/Layout/Load...");
    none("View/Layout/Save...");
    none("View/Layout/Desktop");
    none("View/Layout/Tablet");

    set("Tools/Time Cursor", text(keys(Qt::Key_T)));
    set("Tools/Hand", text(keys(Qt::Key_H)));
    set("Tools/Zoom", text(keys(Qt::Key_Z)));
    set("Tools/3D", text(keys(Qt::Key_D)));
    set("Tools/Move", text(keys(Qt::Key_V)));
    set("Tools/Scale", text(keys(Qt::Key_X)));
    set("Tools/Increase Primary Tool Setting", text(keys(Qt::Key_BracketRight)));
    set("Tools/Decrease Primary Tool Setting", text(keys(Qt::Key_BracketLeft)));
    set("Tools/Increase Secondary Tool Setting", text(keys(Qt::Key_BraceRight)));
    set("Tools/Decrease Secondary Tool Setting", text(keys(Qt::Key_BraceLeft)));

    set("Help/Help", text(standard(SK::HelpContents)));
    none("Help/Shortcuts");

    // The count is the last enumerator plus one, so the indices run from 0 up to and including
    // TimeCustom. A unit placed after TimeCustom would get no entry until this bound names it; the
    // four calls below depend on their last enumerators in the same way.
    addGenerated(map, QStringLiteral("View/Time Unit/"), Convert::TimeCustom + 1, Convert::timeUnitName);
    addGenerated(map, QStringLiteral("View/Power Unit/"), Convert::PowerNormalized + 1, Convert::powerUnitName);
    addGenerated(map, QStringLiteral("View/Freq Unit/"), Convert::FreqNormalized + 1, Convert::freqUnitName);
    addGenerated(map, QStringLiteral("View/Freq Scale/"), Convert::ScaleMidiLog + 1, Convert::freqScaleName);
    addGenerated(map, QStringLiteral("View/Filtering/"), Convert::FilteringCubic + 1, Convert::filteringName);
    // QVariantMap orders its entries by key, so a walk over the result meets "Display/..." before
    // "Edit/..." and "File/...", whatever the order of insertion above.
    return map;
}
