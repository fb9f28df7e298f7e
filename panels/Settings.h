#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class DeviceSettings;
class DisplaySettings;
class IDevicePlugin;
class InterfaceSettings;
class QGridLayout;
class QTabWidget;
class SettingsPage;
class ShortcutSettings;
class SystemSettings;

// The modal "Preferences" dialog: one tab per settings page, in the order
// Device, Interface, Display, System, Shortcuts (the pages that exist), and
// the buttons "Reset All", "OK" and "Cancel". Built once by the main window,
// after the plug-ins are loaded; it lives as long as the window and keeps its
// widgets' contents between showings. It holds no setting of its own.
// Each page but the Shortcuts list, which scrolls itself, stands in a scroll
// area of its tab. Each showing fits the dialog to the style sheet in force
// and to its screen: 560 pixels wide or as wide as every tab's title needs,
// no larger than the screen's free area; a page a little taller than that
// closes the gaps between its rows, one taller still scrolls.
//
// Every broadcast reaches the pages in tab order:
// - display() emits displayed() (each page's display()), then runs the
//   dialog modally and returns when it closes;
// - OK hides the dialog and then emits accepted() (each page's accept(),
//   which writes its keys); Cancel, Escape and the close button emit
//   rejected() (each page's reject());
// - "Reset All" emits reset() (each page's reset()); a page's own "Reset"
//   resets that page alone. A reset stores nothing, and Cancel leaves it in
//   the widgets.
// The pages' signals are passed on as the dialog's own: after one OK the
// receivers get deviceUpdated once per device plug-in serving the chosen
// API, displayUpdated once per page that has it, then shortcutUpdated.
// GUI thread only.
class Settings : public QDialog
{
    Q_OBJECT

public:
    // `devicePlugins`: the main window's device plug-ins in load order; the
    // dialog neither owns nor unloads them, and must be deleted before them.
    Settings(const QList<IDevicePlugin*>& devicePlugins, QWidget* parent = nullptr);
    ~Settings() override;

    QTabWidget* tabs() const { return m_tabs; }
    DeviceSettings* devicePage() const { return m_devicePage; }
    InterfaceSettings* interfacePage() const { return m_interfacePage; }
    DisplaySettings* displayPage() const { return m_displayPage; }
    SystemSettings* systemPage() const { return m_systemPage; }
    ShortcutSettings* shortcutPage() const { return m_shortcutPage; }

signals:
    void deviceUpdated(IDevicePlugin* plugin, QString api, QString input, QString output);
    void displayUpdated();
    void shortcutUpdated();
    void displayed();
    void reset();

public slots:
    void display();

private:
    // A page stands in a scroll area of its tab, or scrolls its own content
    // (a page that is one long list).
    enum class PageScrolling { InArea, Own };
    // Adds the page as the next tab, hands it the dialog's broadcasts and
    // passes on those of its signals that the dialog has too.
    void addPage(SettingsPage* page, const QString& title, PageScrolling scrolling = PageScrolling::InArea);
    // Sizes the dialog as the class comment says.
    void fitToScreen();
    // Closes the gaps between the rows of `page`, down to a few pixels, as
    // far as it takes to fit `height`; the style's gaps when it fits.
    void fitPageGaps(QWidget* page, int height);

    QGridLayout* m_layout = nullptr;
    QTabWidget* m_tabs = nullptr;
    DeviceSettings* m_devicePage = nullptr;
    InterfaceSettings* m_interfacePage = nullptr;
    DisplaySettings* m_displayPage = nullptr;
    SystemSettings* m_systemPage = nullptr;
    ShortcutSettings* m_shortcutPage = nullptr;
};
