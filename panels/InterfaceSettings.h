#pragma once

#include "panels/SettingsPage.h"

#include <QList>
#include <QStringList>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QComboBoxExt;
class QLineEditExt;
class QPushButton;

// The "Interface" page: the nine colours of the views, the selection
// pattern, the waveform's luminosity and height, the transport defaults, the
// layout file and mode read when the main window is built, and the DPI
// scaling and language that the next start applies.
//
// Each colour button shows its colour in its style sheet, "background: " +
// the colour + ";". A colour text that the colour class reads is shown and
// stored in its #rrggbb form ("red" becomes "#ff0000"); one it cannot read
// leaves the button's style sheet empty and is stored as it is. Clicking a
// button asks for a colour (Prompt::color).
//
// OK writes 18 keys in this order, each to the property and then the store:
// the nine colours (see colorKeys), "waveformluminosity" and
// "waveformdisplay" as doubles (the percentage / 100, the latter after
// "dpiscaling"), "selectionpattern" and "defaultlayoutmode" as the entry in
// lower case, "defaultreturnonstopenable" (bool), "defaultscroll" ("none",
// "page" or "continuous"), "defaultlayout" (the field's text), "dpiscaling"
// as a float (0, 1, 1.5 or 2) and "language" (the code of the entry, "" for
// the system language); then displayUpdated().
//
// The page is filled from the properties when built and from
// "defaultsettings" by Reset, by the same rules: a value without a matching
// entry leaves a box as it was (so a new page shows its first entry), the
// DPI scaling is matched after times 10 and rounding (1.49 and 1.5 select
// x1.5), and the language box offers only the system language, English and
// Japanese. Stored numbers are bounded before they are rounded: a
// percentage to 0 .. 100 (NaN to 0), a scale factor beyond any entry
// matches none. GUI thread only.
class InterfaceSettings : public SettingsPage
{
    Q_OBJECT

public:
    explicit InterfaceSettings(QWidget* parent = nullptr);
    ~InterfaceSettings() override;

    // The colour settings in button order.
    static const QList<const char*>& colorKeys();

    QPushButton* colorButton(int index) const { return m_colorButtons.at(index); }
    // The colour a button holds, as it would be stored.
    QString colorOf(int index) const;
    QLineEditExt* luminosityField() const { return m_luminosity; }
    QComboBox* selectionPatternBox() const;
    QCheckBox* returnOnStopBox() const { return m_returnOnStop; }
    QComboBox* scrollBox() const;
    QLineEditExt* layoutField() const { return m_layoutFile; }
    QPushButton* browseButton() const { return m_browse; }
    QComboBox* layoutModeBox() const;
    QComboBox* dpiScalingBox() const;
    QLineEditExt* waveformDisplayField() const { return m_waveformDisplay; }
    QComboBox* languageBox() const;

signals:
    void displayUpdated();

public slots:
    void reset() override;
    void accept() override;

private:
    struct Language
    {
        QString code;
        QString text;
    };

    void buildLanguages();
    QString languageText(const QString& code) const;
    // Sets every widget from the values that `value` gives for the keys.
    void load(const std::function<QVariant(const char*)>& value);
    void chooseColor(int index);
    // The colour to store and, when readable, to show on the button.
    void setColor(int index, const QString& color);
    void browseLayout();

    QList<QPushButton*> m_colorButtons;
    QStringList m_colors; // per button, as OK stores them
    QLineEditExt* m_luminosity = nullptr;
    QComboBoxExt* m_selectionPattern = nullptr;
    QCheckBox* m_returnOnStop = nullptr;
    QComboBoxExt* m_scroll = nullptr;
    QLineEditExt* m_layoutFile = nullptr;
    QPushButton* m_browse = nullptr;
    QComboBoxExt* m_layoutMode = nullptr;
    QComboBoxExt* m_dpiScaling = nullptr;
    QLineEditExt* m_waveformDisplay = nullptr;
    // Every language the program knows, in table order; the box offers some.
    QList<Language> m_languages;
    QComboBoxExt* m_language = nullptr;
};
