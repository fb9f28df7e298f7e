/*
 * Builds three modal information windows: one with the program's identity and credits, one with
 * the running log, and one listing the plug-ins. Each dialog lives on the stack and blocks in
 * exec() until it is closed, so the locals its widgets and lambdas refer to outlast their use. The
 * log and plug-in windows are filled first, then measured, and the size that shows their content
 * whole goes to ReadingWindowSize with a name for the window. The about window takes its size from
 * its layout. The helpers in the unnamed namespace keep no state between calls.
 */
#include "app/MainWindow.h"

#include "app/Logging.h"
#include "app/ReadingWindowSize.h"
#include "core/AppProperties.h"
#include "core/SaveFileCommit.h"
#include "widgets/Prompt.h"

#include "pluginapi/IDevicePlugin.h"
#include "pluginapi/IFilePlugin.h"
#include "pluginapi/IProcessPlugin.h"
#include "pluginapi/IToolPlugin.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPluginLoader>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include <fftw3.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace {

// Naming the hints replaces the default set, so no minimize, maximize or context help button is
// asked for. QDialog adds the dialog window type itself, because no type bit is given here.
constexpr Qt::WindowFlags InfoWindowFlags = Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The number in a library's version text: "fftw-3.3.10-sse2-avx" gives
// "3.3.10", "libsoxr-0.1.3" gives "0.1.3".
QString versionNumber(const char* text, QLatin1String prefix)
{
    // The prefix has to go before the cut at the dash: with it still in place, "libsoxr-0.1.3"
    // would give "libsoxr". Text without the prefix or without a dash is accepted too, and text
    // with neither comes back whole.
    QString version = QString::fromLatin1(text);
    if (version.startsWith(prefix))
        version = version.mid(prefix.size());
    return version.section(QLatin1Char('-'), 0, 0);
}

// A dark blue that keeps 4.5 : 1 against the darkest grey of the credits'
// gradient (#A0A0A0), where the palette's bright link blue does not.
const char* const LinkColor = "#0000a0";

QString link(const char* address, const QString& text)
{
    // Passing all three values to one arg() call fills them in a single pass, so a "%1" inside the
    // text is not taken for a placeholder. Only the text is escaped; the address must already be
    // valid inside a quoted attribute.
    return QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%3</a>")
        .arg(QLatin1String(address), QLatin1String(LinkColor), text.toHtmlEscaped());
}

QString creditsText()
{
    QString text;
    text += QStringLiteral("<b>Concept and Development</b><br/>The Korvane developers<br/><br/>");
    text += QStringLiteral("<b>Design</b><br/>The Korvane designers<br/><br/>");
    text += QStringLiteral("<b>Third-Party Components</b><br/>");
    // qVersion() reports the Qt library loaded at run time, which can differ from the one the
    // program was built against.
    text += QStringLiteral("Developed using ")
            + link("https://www.qt.io/", QStringLiteral("Qt SDK %1").arg(QLatin1String(qVersion())))
            + QStringLiteral(" under the LGPL v3<br/><br/>");
    text += QStringLiteral("This software uses:<br/>");
    text += link("https://www.fftw.org/",
                 QStringLiteral("FFTW %1 library").arg(versionNumber(fftwf_version, QLatin1String("fftw-"))))
            + QStringLiteral("<br/>");
    text += link("https://sourceforge.net/projects/soxr/",
                 QStringLiteral("SoX Resampler %1 library")
                     .arg(versionNumber(soxr_version(), QLatin1String("libsoxr-"))))
            + QStringLiteral(" by its authors under the LGPL v2<br/>");
    // These entries go in unescaped, so they may hold markup such as links, and a literal "&" or
    // "<" in them must be written as an entity. An empty list adds nothing.
    text += appProperty("credits").toStringList().join(QStringLiteral("<br/>"));
    return text;
}

// The highest device pixel ratio of the application's screens.
qreal highestPixelRatio()
{
    // Starting from the application's own ratio gives a usable value even when the screen list is
    // empty.
    qreal ratio = qApp->devicePixelRatio();
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        ratio = qMax(ratio, screen->devicePixelRatio());
    return ratio;
}

// The log this run writes; the place the settings name when none is open.
QString runningLogPath()
{
    const QString open = openLogFile();
    if (!open.isEmpty())
        return open;
    return appProperty("logspath").toString() + QLatin1Char('/') + appProperty("sessionid").toString()
           + QStringLiteral(".txt");
}

// The logs window's size that shows every line whole, the lines in a plain
// text view above the button row.
QSize logContentSize(QDialog* dialog, QPlainTextEdit* view, QPushButton* button)
{
    // Fonts, frames and paddings from the style sheet take effect on polishing, so measuring
    // earlier would use the wrong metrics.
    dialog->ensurePolished();
    // For a plain text view the document's own height counts lines, not pixels, so the pixel
    // height is summed block by block below.
    QAbstractTextDocumentLayout* lines = view->document()->documentLayout();
    qreal widest = 0.0;
    qreal height = 0.0;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
        const QRectF bounds = lines->blockBoundingRect(block);
        widest = std::max(widest, bounds.width());
        height += bounds.height();
    }
    // Fractions are rounded up here and below, since a size even one pixel short would bring up a
    // scroll bar. The document margin and the frame count once for each of two opposite sides.
    const int margin = 2 * int(std::ceil(view->document()->documentMargin()));
    const int frame = 2 * view->frameWidth();
    const QMargins margins = dialog->layout()->contentsMargins();
    // The cast is unchecked: the dialog must already have a QGridLayout, with the view and the
    // button in two neighbouring rows, so that one vertical spacing lies between them.
    const int spacing = static_cast<QGridLayout*>(dialog->layout())->verticalSpacing();
    // Room for both scroll bars is added even if neither shows, so a bar that does appear covers
    // no text.
    const QSize text(int(std::ceil(widest)) + margin + frame + view->verticalScrollBar()->sizeHint().width(),
                     int(std::ceil(height)) + margin + frame + view->horizontalScrollBar()->sizeHint().height());
    // The width never falls below 550: text 400 wide with margins of 3 needs 406 and gets 550,
    // while 900 gives 906. The height has no such floor.
    return QSize(std::max(550, text.width() + margins.left() + margins.right()),
                 text.height() + spacing + button->sizeHint().height() + margins.top() + margins.bottom());
}

// Copies `source` over `target` once the whole copy was written.
bool copyWhole(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The source is read to its end before the target is opened, so choosing the log itself as the
    // target still copies it whole. readAll() returns what it got before a failure, which is why
    // the error state is checked as well.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    // QSaveFile writes to a temporary file and replaces the target on commit. When an earlier step
    // fails, the chain stops before the commit and an existing target keeps its content.
    QSaveFile out(target);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && commitSaveFile(out);
}

} // namespace

void MainWindow::showAbout()
{
    QDialog dialog(this, InfoWindowFlags);
    dialog.setModal(true);
    dialog.setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    auto* layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);

    auto* icon = new QLabel(&dialog);
    icon->setObjectName(QStringLiteral("abouticon"));
    icon->setFixedSize(128, 128);
    icon->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0);"));
    const QPixmap image(QStringLiteral(":/resources/") + appProperty("appicon").toString());
    // A missing resource gives a null pixmap; the label then stays empty but keeps its 128 by 128
    // place.
    if (!image.isNull()) {
        const qreal ratio = highestPixelRatio();
        // At a ratio of 1.5 the image is scaled to 192 pixels, and setting the same ratio on it
        // makes it cover 128 logical pixels again, sharp on the densest screen. A picture that is
        // not square is stretched to one.
        const int side = qRound(128 * ratio);
        QPixmap scaled = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        icon->setPixmap(scaled);
    }
    layout->addWidget(icon, 0, Qt::AlignHCenter);

    // Settings texts: shown as they are, never as markup.
    QStringList lines{QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion()};
    // A setting that is missing or empty is skipped, so it leaves no blank line.
    for (const char* setting : {"copyright", "developer"}) {
        const QString text = appProperty(setting).toString();
        if (!text.isEmpty())
            lines << text;
    }
    auto* identity = new QLabel(lines.join(QLatin1Char('\n')), &dialog);
    identity->setObjectName(QStringLiteral("aboutidentity"));
    identity->setTextFormat(Qt::PlainText);
    layout->addWidget(identity);

    auto* credits = new QLabel(creditsText(), &dialog);
    credits->setObjectName(QStringLiteral("aboutcredits"));
    credits->setTextFormat(Qt::RichText);
    // Without this a click on a link would only emit a signal; with it, the address opens in the
    // desktop's browser.
    credits->setOpenExternalLinks(true);
    credits->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #C0C0C0, stop:0.3 #B0B0B0, stop:1 #A0A0A0); "
        "margin: 0px; padding: 0px; border: 1px solid #A0A0A0; font-size: 11px; color: black;"));
    layout->addWidget(credits);

    // A sheet without a selector also reaches the child widgets. The icon and credits labels keep
    // their own backgrounds because a widget's own sheet wins over its parent's.
    dialog.setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #303030, "
                                        "stop:0.5 #101010, stop:1 #101010); padding: 0px; margin: 0px;"));
    dialog.exec();
}

void MainWindow::showLogs()
{
    QDialog dialog(this, InfoWindowFlags);
    dialog.setModal(true);
    dialog.setWindowTitle(tr("Logs"));
    auto* layout = new QGridLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);

    // The file the logger writes now: a change of "logspath" during the run
    // (or a move that failed) leaves the open log where it was.
    const QString logPath = runningLogPath();
    // If the file cannot be opened, the window still appears, with an empty view.
    QByteArray bytes;
    QFile file(logPath);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // The log holds outside texts (paths, device messages): plain text only.
    auto* view = new QPlainTextEdit(&dialog);
    view->setReadOnly(true);
    // Without wrapping each log line stays one line on screen, which is what logContentSize
    // measures.
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setPlainText(QString::fromUtf8(bytes));
    layout->addWidget(view, 0, 0, 1, 4);

    auto* save = new QPushButton(tr("Save..."), &dialog);
    layout->addWidget(save, 1, 3);
    // The text, the button and the layout must be in place by now, because the content size is
    // measured from them.
    ReadingWindowSize::apply(&dialog, this, "logswindow", logContentSize(&dialog, view, save));
    // The copy is made from the file at the time of the click, so it can hold lines written after
    // the view was filled. The path is captured by value and stays that of the log shown.
    connect(save, &QPushButton::clicked, &dialog, [&dialog, logPath] {
        const QString target = Prompt::saveFileName(&dialog, tr("Save Log"), appProperty("sessionid").toString(),
                                                    tr("Text Log (*.txt)"));
        if (target.isEmpty())
            return;
        if (!copyWhole(logPath, target))
            Prompt::warning(&dialog, tr("Save Log"), tr("Could not save the log file."));
    });
    dialog.exec();
}

void MainWindow::showPlugins()
{
    QDialog dialog(this, InfoWindowFlags);
    dialog.setModal(true);
    dialog.setWindowTitle(tr("Plug-Ins"));
    dialog.setMinimumWidth(350);
    auto* layout = new QGridLayout(&dialog);
    layout->setContentsMargins(3, 3, 3, 3);

    auto* table = new QTableWidget(0, 2, &dialog);
    table->setHorizontalHeaderLabels({tr("File"), tr("Description")});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < m_pluginLoaders.size(); ++row) {
        QPluginLoader* loader = m_pluginLoaders.at(row);
        // instance() loads the plug-in if needed and returns null on failure; the casts below then
        // fail too, and the row shows the file name with an empty description.
        QObject* instance = loader->instance();
        QString description;
        // A name appears only if the window holds the plug-in in the list of that kind. An object
        // with several interfaces is described by the first match, in the order file, device,
        // tool, process.
        if (auto* plugin = qobject_cast<IFilePlugin*>(instance); plugin && m_filePlugins.contains(plugin))
            description = plugin->name();
        else if (auto* plugin = qobject_cast<IDevicePlugin*>(instance); plugin && m_devicePlugins.contains(plugin))
            description = plugin->name();
        else if (auto* plugin = qobject_cast<IToolPlugin*>(instance); plugin && m_toolPlugins.contains(plugin))
            description = plugin->name();
        else if (auto* plugin = qobject_cast<IProcessPlugin*>(instance); plugin && m_processPlugins.contains(plugin))
            description = plugin->name();
        table->insertRow(row);
        // Plug-in names are shown as they are, and the rows take no action,
        // but they are live: in the live text colour.
        const QStringList texts{QFileInfo(loader->fileName()).fileName(), description};
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem(texts.at(column));
            item->setFlags(Qt::ItemIsEnabled);
            table->setItem(row, column, item);
        }
    }
    layout->addWidget(table, 1, 0, 1, 2);

    // Every file name and plug-in name whole, as many rows as the screen has
    // room for.
    dialog.ensurePolished();
    // The order matters: column widths first, then the minimum for the file column (120 becomes
    // 150, 210 stays), then the row heights, and only then is the table measured.
    table->resizeColumnsToContents();
    table->setColumnWidth(0, std::max(150, table->columnWidth(0)));
    table->resizeRowsToContents();
    const QMargins margins = layout->contentsMargins();
    const QSize content = ReadingWindowSize::tableSize(table)
                          + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    ReadingWindowSize::apply(&dialog, this, "pluginswindow", content);
    dialog.exec();
}
