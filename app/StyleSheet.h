#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The application's style sheet, built from the desktop sheet and, for touch
// use, the tablet additions after it (which therefore win where both set a
// property). A variable is "@" followed by letters and digits; each one that
// the desktop sheet names is replaced, in the whole sheet, by the value of
// the setting of that name, as long as a character other than a letter or
// digit follows it: "@colortext;" becomes "white;", "@colortextdisabled" is
// a variable of its own, and a variable at the very end stays as it is.
// Every variable is a colour: a value is spliced in only as the name of the
// colour it reads as (QColor::isValidColor), never as its own text, so no
// setting can add rules or break the sheet. Every variable colours a text or
// the ground behind one, so only an opaque colour is taken: a see-through
// text, or a text on a see-through ground, could vanish.
class StyleSheet
{
public:
    using Lookup = std::function<QString(const QString& name)>;

    static const char* const DesktopPath; // ":/stylesheets/desktop.css"
    static const char* const TabletPath;  // ":/stylesheets/tablet.css"

    // The resource's bytes up to the first zero byte, as Latin-1 text; empty
    // when the resource is missing.
    static QString resourceText(const QString& path);
    // The variable names of `sheet` in the order they first appear, each
    // once. The scan goes on after the character that ends a name.
    static QStringList variableNames(const QString& sheet);
    // The text that stands for a colour in a sheet: "#rrggbb"; empty when
    // `text` is no colour or not an opaque one.
    static QString colorText(const QString& text);
    // The sheet with the desktop sheet's variables replaced by the colour
    // `value` gives for their names. A value that is no opaque colour is
    // replaced, with a warning, by the colour `shipped` gives (an empty text
    // when that is no opaque colour either, as for an unknown name).
    static QString build(const QString& desktop, const QString& tabletAdditions, bool tablet, const Lookup& value,
                         const Lookup& shipped);
    // The sheet from the two resources and the application's properties,
    // with the shipped settings ("defaultsettings") for colours that do not
    // read.
    static QString fromResources(bool tablet);
};
