/*
 * Turns sheet templates with "@" variables into finished style sheet text. The resources are read
 * as text, the desktop sheet is scanned for names, and each name is looked up, checked as a colour
 * and spliced in, one name after another. The functions keep no state between calls: the values
 * come through two lookups, which the resource-based entry point binds to the application's
 * properties.
 */
#include "app/StyleSheet.h"

#include "core/AppProperties.h"

#include <QColor>
#include <QDebug>
#include <QFile>
#include <QRegularExpression>

const char* const StyleSheet::DesktopPath = ":/stylesheets/desktop.css";
const char* const StyleSheet::TabletPath = ":/stylesheets/tablet.css";

namespace {

// ASCII only, unlike QChar::isLetterOrNumber, which accepts accented letters too. The set must
// equal the one the pattern in build() excludes, or names found by the scan would not match there.
bool isNameCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

} // namespace

QString StyleSheet::resourceText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromLatin1(bytes);
}

QStringList StyleSheet::variableNames(const QString& sheet)
{
    QStringList names;
    int i = 0;
    while (i < sheet.size()) {
        if (sheet.at(i) != QLatin1Char('@')) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < sheet.size() && isNameCharacter(sheet.at(end)))
            ++end;
        const QString name = sheet.mid(i + 1, end - i - 1);
        if (!name.isEmpty() && !names.contains(name))
            names << name;
        // `end` is at the character that ended the name, so this steps over it: in "@one@two" the
        // second "@" ends "one" and starts no name. A lone "@" gives an empty name, which is
        // dropped.
        i = end + 1;
    }
    return names;
}

QString StyleSheet::colorText(const QString& text)
{
    if (!QColor::isValidColor(text))
        return QString();
    // "white" gives "#ffffff"; "transparent" (alpha 0) and "#80ff0000" (alpha 128) give an empty
    // text.
    const QColor color(text);
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : QString();
}

QString StyleSheet::build(const QString& desktop, const QString& tabletAdditions, bool tablet, const Lookup& value,
                          const Lookup& shipped)
{
    QString sheet = tablet ? desktop + tabletAdditions : desktop;
    for (const QString& name : variableNames(desktop)) {
        const QString stored = value(name);
        QString replacement = colorText(stored);
        if (replacement.isEmpty()) {
            replacement = colorText(shipped(name));
            qWarning().noquote() << QStringLiteral("colour setting \"%1\" = \"%2\" is no opaque colour; using \"%3\"")
                                        .arg(name, stored, replacement);
        }
        // Spliced by hand, though a colour's name holds no backslash: a
        // replacement text would read one and a digit as a captured group.
        const QRegularExpression variable(QLatin1Char('@') + name + QLatin1String("([^a-zA-Z0-9])"));
        // The name needs no escaping in the pattern, as it holds only letters and digits. `copied`
        // is the position in `sheet` up to which text has been carried over.
        QString replaced;
        int copied = 0;
        QRegularExpressionMatchIterator matches = variable.globalMatch(sheet);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            replaced += sheet.midRef(copied, match.capturedStart() - copied);
            replaced += replacement;
            // The match includes the character after the name, so it has to be put back:
            // "@colortext;" becomes the colour and then ";".
            replaced += match.capturedRef(1);
            copied = match.capturedEnd();
        }
        replaced += sheet.midRef(copied);
        // The next name works on this result. A replacement is "#rrggbb" or empty, so it never
        // brings in a new "@".
        sheet = replaced;
    }
    return sheet;
}

QString StyleSheet::fromResources(bool tablet)
{
    // Both lookups read the properties during this call; a setting changed later shows only in a
    // sheet built again.
    return build(resourceText(QLatin1String(DesktopPath)), resourceText(QLatin1String(TabletPath)), tablet,
                 [](const QString& name) { return appProperty(name.toLatin1().constData()).toString(); },
                 [](const QString& name) { return appProperty("defaultsettings").toHash().value(name).toString(); });
}
