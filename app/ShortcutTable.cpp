/*
 * Keeps the tables that pair an entry name, such as "File/Save", with what it stands for: an
 * action, a group, or a method named by its signature. actionEntries and groupEntries read the
 * window's actions and are built anew for each call, while shortcutEntries is one fixed table that
 * depends on no window. context tells from an entry's owner how widely its keys apply, and a few
 * names outside the tables have functions of their own. parseKeys turns a stored value into keys,
 * and toolTip turns keys into text for the user.
 */
#include "app/ShortcutTable.h"

#include "app/MainWindowActions.h"
#include "widgets/KeySequenceText.h"

#include <QAction>

namespace ShortcutTable {

// The list holds the members' values at the moment of the call, so they have to be set in `a`
// first; a later change there does not reach a list already returned. The whole path is the name,
// because its last part is not unique: "Edit/Delete" and "Layer/Delete" are different entries, as
// are "Project/Duplicate" and "Layer/Duplicate".
QList<ActionEntry> actionEntries(const MainWindowActions& a)
{
    return {
        {QStringLiteral("File/New..."), a.newProject},
        {QStringLiteral("File/Open..."), a.open},
        {QStringLiteral("File/Close"), a.closeProject},
        {QStringLiteral("File/Close All"), a.closeAll},
        {QStringLiteral("File/Save"), a.saveProject},
        {QStringLiteral("File/Save As..."), a.saveProjectAs},
        {QStringLiteral("File/Import..."), a.importLayer},
        {QStringLiteral("File/Export..."), a.exportProject},
        {QStringLiteral("File/Exit"), a.exit},

        {QStringLiteral("Edit/Undo"), a.undo},
        {QStringLiteral("Edit/Redo"), a.redo},
        {QStringLiteral("Edit/Cut"), a.cut},
        {QStringLiteral("Edit/Copy"), a.copy},
        {QStringLiteral("Edit/Copy From All Layers"), a.copyFromAll},
        {QStringLiteral("Edit/Paste"), a.paste},
        {QStringLiteral("Edit/Paste To New Layer"), a.pasteToNew},
        {QStringLiteral("Edit/Delete"), a.del},
        // The action, not the submenu of the same text.
        {QStringLiteral("Edit/Heal"), a.heal},
        {QStringLiteral("Edit/Heal Horizontally"), a.healHorizontal},
        {QStringLiteral("Edit/Heal Vertically"), a.healVertical},
        {QStringLiteral("Edit/Transform..."), a.transform},
        {QStringLiteral("Edit/Select All"), a.selectAll},
        {QStringLiteral("Edit/Deselect"), a.deselect},
        {QStringLiteral("Edit/Reselect"), a.reselect},
        {QStringLiteral("Edit/Invert Selection"), a.invertSelection},
        {QStringLiteral("Edit/Modify Selection/Expand..."), a.expandSelection},
        {QStringLiteral("Edit/Modify Selection/Contract..."), a.contractSelection},
        {QStringLiteral("Edit/Modify Selection/Smooth..."), a.smoothSelection},
        {QStringLiteral("Edit/Modify Selection/Sharpen..."), a.sharpenSelection},
        {QStringLiteral("Edit/Preferences..."), a.preferences},

        {QStringLiteral("Project/Duplicate"), a.duplicateProject},
        {QStringLiteral("Project/Informations..."), a.information},
        {QStringLiteral("Project/Time Markers and Regions..."), a.editTimeMarkers},
        {QStringLiteral("Project/Spectral Markers and Regions..."), a.editSpectralMarkers},
        {QStringLiteral("Project/Insert Time..."), a.insertTime},
        {QStringLiteral("Project/Delete Time..."), a.deleteTime},
        {QStringLiteral("Project/Crop Time..."), a.cropTime},
        {QStringLiteral("Project/Format..."), a.format},

        {QStringLiteral("Layer/New Layer"), a.newLayer},
        {QStringLiteral("Layer/New Group"), a.newGroup},
        {QStringLiteral("Layer/Duplicate"), a.duplicateLayer},
        {QStringLiteral("Layer/Duplicate To..."), a.duplicateTo},
        {QStringLiteral("Layer/Delete"), a.deleteLayer},
        {QStringLiteral("Layer/Rename..."), a.rename},
        {QStringLiteral("Layer/Group"), a.group},
        {QStringLiteral("Layer/Ungroup"), a.ungroup},
        {QStringLiteral("Layer/Merge Down"), a.mergeDown},
        {QStringLiteral("Layer/Merge Visible"), a.mergeVisible},
        {QStringLiteral("Layer/Merge All"), a.mergeAll},

        {QStringLiteral("Transport/Stop"), a.stop},
        {QStringLiteral("Transport/Play"), a.play},
        {QStringLiteral("Transport/Record"), a.record},
        {QStringLiteral("Transport/Move To Previous Time Marker"), a.previousTimeMarker},
        {QStringLiteral("Transport/Move To Next Time Marker"), a.nextTimeMarker},
        {QStringLiteral("Transport/Move To Previous Time Event"), a.previousTimeEvent},
        {QStringLiteral("Transport/Move To Next Time Event"), a.nextTimeEvent},
        {QStringLiteral("Transport/Loop Selection"), a.loopSelection},
        {QStringLiteral("Transport/Return To Start On Stop"), a.returnToStart},
        {QStringLiteral("Transport/Scrolling/None"), a.scrollNone},
        {QStringLiteral("Transport/Scrolling/Page"), a.scrollPage},
        {QStringLiteral("Transport/Scrolling/Continuous"), a.scrollContinuous},
        {QStringLiteral("Transport/Add Time Marker"), a.addTimeMarker},
        {QStringLiteral("Transport/Add Time Region"), a.addTimeRegion},

        {QStringLiteral("View/Grid"), a.unitGrid},
        {QStringLiteral("View/Time Markers and Regions"), a.showTimeMarkers},
        {QStringLiteral("View/Spectral Markers and Regions"), a.showSpectralMarkers},
        {QStringLiteral("View/Snap to Grid and Markers"), a.snap},
        {QStringLiteral("View/Power Unit/Lock Waveform To 0"), a.lockWaveform},
        {QStringLiteral("View/Freq Unit/Lock Spectrogram To 0Hz"), a.lockSpectrogram},
        {QStringLiteral("View/Layout/Load..."), a.loadLayout},
        {QStringLiteral("View/Layout/Save..."), a.saveLayout},
        {QStringLiteral("View/Layout/Desktop"), a.desktop},
        {QStringLiteral("View/Layout/Tablet"), a.tablet},
        {QStringLiteral("View/Fullscreen"), a.fullscreen},

        {QStringLiteral("Tools/Time Cursor"), a.timeCursor},
        {QStringLiteral("Tools/Hand"), a.hand},
        {QStringLiteral("Tools/Zoom"), a.zoom},
        {QStringLiteral("Tools/3D"), a.displace},
        {QStringLiteral("Tools/Move"), a.move},

        {QStringLiteral("Help/Shortcuts"), a.keyboardShortcuts},
    };
}

// Each name ends in a slash, unlike those of actionEntries, and so serves as a prefix for a group
// rather than as the name of one action. Two single actions under the same prefixes are listed in
// actionEntries instead: "View/Power Unit/Lock Waveform To 0" and "View/Freq Unit/Lock Spectrogram
// To 0Hz".
QList<GroupEntry> groupEntries(const MainWindowActions& a)
{
    return {
        {QStringLiteral("View/Time Unit/"), a.timeUnits},
        {QStringLiteral("View/Power Unit/"), a.powerUnits},
        {QStringLiteral("View/Freq Unit/"), a.freqUnits},
        {QStringLiteral("View/Freq Scale/"), a.freqScales},
        {QStringLiteral("View/Filtering/"), a.renderingMethods},
    };
}

// The table lives until the program ends, so a caller may keep the reference. None of its names
// occurs in actionEntries, and a new entry needs a name that is free in both for a name to lead to
// one entry.
const QVector<ShortcutEntry>& shortcutEntries()
{
    constexpr Owner Channels = Owner::ChannelsDisplay;
    constexpr Owner Display = Owner::DisplayPanel;
    // Owner and receiver are separate choices. With Own the call goes to the owner itself, while
    // "Transport/Preview" has its keys at the channels display but calls the device manager.
    // "Transport/Play Or Stop" calls the device manager too, but belongs to the main window, so
    // its keys are not tied to the channels display.
    constexpr Receiver Own = Receiver::Owner;
    constexpr Receiver Transport = Receiver::DeviceManager;
    // The methods are named as text with an empty parameter list, which the compiler does not
    // check against the receiver's class: whoever renames such a method has to change its entry
    // here too.
    static const QVector<ShortcutEntry> s_entries{
        {"Layer/Activate Above", Channels, Own, "activateAbove()"},
        {"Layer/Activate Below", Channels, Own, "activateBelow()"},
        {"Layer/Mute", Channels, Own, "mute()"},
        {"Layer/Solo", Channels, Own, "solo()"},
        {"Transport/Move Left", Channels, Own, "moveLeft()"},
        {"Transport/Move Right", Channels, Own, "moveRight()"},
        {"Transport/Move To Start of Layer", Channels, Own, "moveToStartOfLayer()"},
        {"Transport/Move To End of Layer", Channels, Own, "moveToEndOfLayer()"},
        {"Transport/Move To Start of Project", Channels, Own, "moveToStartOfProject()"},
        {"Transport/Move To End of Project", Channels, Own, "moveToEndOfProject()"},
        {"Transport/Select Left", Channels, Own, "selectLeft()"},
        {"Transport/Select Right", Channels, Own, "selectRight()"},
        {"Transport/Select Previous Time Event", Channels, Own, "selectPreviousEvent()"},
        {"Transport/Select Next Time Event", Channels, Own, "selectNextEvent()"},
        {"Transport/Select Previous Time Marker", Channels, Own, "selectPreviousMarker()"},
        {"Transport/Select Next Time Marker", Channels, Own, "selectNextMarker()"},
        {"Transport/Select Start of Layer", Channels, Own, "selectStartOfLayer()"},
        {"Transport/Select End of Layer", Channels, Own, "selectEndOfLayer()"},
        {"Transport/Select Start of Project", Channels, Own, "selectStartOfProject()"},
        {"Transport/Select End of Project", Channels, Own, "selectEndOfProject()"},
        {"Transport/Play Or Stop", Owner::MainWindow, Transport, "togglePlayOrStop()"},
        {"Transport/Preview Or Stop", Channels, Transport, "togglePreviewOrStop()"},
        {"Transport/Preview", Channels, Transport, "triggerPreview()"},
        {"Display/Toggle Composite View", Display, Own, "toggleCompositeView()"},
        {"Display/Increase Color Map Hue", Display, Own, "increaseColormap()"},
        {"Display/Decrease Color Map Hue", Display, Own, "decreaseColormap()"},
        {"Display/Increase Brightness Curve", Display, Own, "increaseGamma()"},
        {"Display/Decrease Brightness Curve", Display, Own, "decreaseGamma()"},
        {"Display/Increase Lowest Amplitude", Display, Own, "increaseLowestAmplitude()"},
        {"Display/Decrease Lowest Amplitude", Display, Own, "decreaseLowestAmplitude()"},
        {"Display/Increase Highest Amplitude", Display, Own, "increaseHighestAmplitude()"},
        {"Display/Decrease Highest Amplitude", Display, Own, "decreaseHighestAmplitude()"},
        {"Display/Increase Window Dynamic Range", Display, Own, "increaseWindow()"},
        {"Display/Decrease Window Dynamic Range", Display, Own, "decreaseWindow()"},
        {"Display/Increase Sampling", Display, Own, "increaseSampling()"},
        {"Display/Decrease Sampling", Display, Own, "decreaseSampling()"},
        {"Display/Increase Resolution", Display, Own, "increaseResolution()"},
        {"Display/Decrease Resolution", Display, Own, "decreaseResolution()"},
        {"Display/Increase Sharpness", Display, Own, "increaseSharpness()"},
        {"Display/Decrease Sharpness", Display, Own, "decreaseSharpness()"},
        {"Display/Zoom In", Channels, Own, "zoomIn()"},
        {"Display/Zoom Out", Channels, Own, "zoomOut()"},
        {"Display/Zoom Fully Out", Channels, Own, "zoomFullyOut()"},
        {"Display/Zoom Time In", Channels, Own, "zoomTimeIn()"},
        {"Display/Zoom Time Out", Channels, Own, "zoomTimeOut()"},
        {"Display/Zoom Freq In", Channels, Own, "zoomFreqIn()"},
        {"Display/Zoom Freq Out", Channels, Own, "zoomFreqOut()"},
    };
    return s_entries;
}

// A window shortcut works wherever the focus is in the window, the other kind only while the owner
// or one of its children has the focus. So "Display/Increase Sampling" works throughout the
// window, but "Display/Zoom In" belongs to the channels display and needs the focus there,
// although both names begin with "Display/". An owner added later gets the narrower context unless
// it is named here.
Qt::ShortcutContext context(Owner owner)
{
    return owner == Owner::DisplayPanel ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut;
}

// This name is in none of the tables above, so code that walks them to gather names has to add it
// itself.
QString helpEntry()
{
    return QStringLiteral("Help/Help");
}

// Like the help entry, this one has to be added separately; the Tools names in actionEntries do
// not include it.
QString scaleEntry()
{
    return QStringLiteral("Tools/Scale");
}

// These names are in no table either. They come in pairs, increase before decrease, with the
// primary setting at positions 0 and 1 and the secondary at 2 and 3; a caller that goes by
// position depends on that order.
QStringList toolSettingEntries()
{
    return {QStringLiteral("Tools/Increase Primary Tool Setting"),
            QStringLiteral("Tools/Decrease Primary Tool Setting"),
            QStringLiteral("Tools/Increase Secondary Tool Setting"),
            QStringLiteral("Tools/Decrease Secondary Tool Setting")};
}

// Goes through text, the form in which the resource's plain settings are kept. An invalid value or
// a map converts to an empty text, and parseKeySequences decides what that yields.
QList<QKeySequence> parseKeys(const QVariant& value)
{
    return parseKeySequences(value.toString());
}

// For example, the text "&Save" with the single sequence Ctrl+S gives "Save (Ctrl+S)" where the
// platform writes the key that way.
QString toolTip(const QString& text, const QList<QKeySequence>& keys)
{
    QString tip = text;
    tip.remove(QLatin1Char('&'));
    // Without keys the text stays alone, with no empty brackets. NativeText spells keys as the
    // platform shows them, so the result is for display and not for storing; several sequences are
    // joined with "; ".
    if (!keys.isEmpty())
        tip += QStringLiteral(" (") + QKeySequence::listToString(keys, QKeySequence::NativeText) + QLatin1Char(')');
    return tip;
}

} // namespace ShortcutTable
