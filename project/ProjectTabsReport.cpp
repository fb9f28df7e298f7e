// "Generate Report": a picture of the channels display with a header, a
// legend and the history, written as a JPG or PNG image or a PDF document.

#include "project/ProjectTabs.h"

#include "core/AppProperties.h"
#include "core/SaveFileCommit.h"
#include "project/LastFolder.h"
#include "project/ProjectCommandSupport.h"
#include "project/ReportContent.h"
#include "project/ReportLayout.h"
#include "project/ReportOptionsDialog.h"
#include "project/ReportPainter.h"
#include "widgets/Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QSaveFile>

namespace {

// Used both for the options dialog and for the writer, so the options offered and the format
// written follow from the same test.
bool isPdfName(const QString& path)
{
    return path.toLower().contains(QLatin1String(".pdf"));
}

// A capture that nobody filled in is null, and then the report goes without its picture.
bool hasPicture(const QPixmap& capture)
{
    return !capture.isNull() && capture.width() > 0 && capture.height() > 0;
}

// Scales through the resolution, not the painter: the page is fixed first, then the dots per inch
// are chosen so that the layout's units just fit the printable area.
bool writePdf(QIODevice* device, const ReportOptions& options, const ReportLayout& layout,
              const ReportContent& content)
{
    QPdfWriter writer(device);
    writer.setPageLayout(QPageLayout(QPageSize(options.letterPage ? QPageSize::Letter : QPageSize::A4),
                                     options.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0)));
    // One report unit is one dot: the report fills the printable width or
    // height, whichever it meets first.
    const QRectF printable = writer.pageLayout().paintRect(QPageLayout::Point);
    const double width = layout.width();
    const double height = layout.height();
    // True when the page is wider in proportion than the report, so height runs out first. On
    // upright A4, about 7.5 by 10.9 inches printable, a 1024 by 800 report is limited by width and
    // gets 137 dots per inch; 1024 by 2000 is limited by height and gets 183.
    const bool limitedByHeight = height > 0 && printable.width() / printable.height() > width / height;
    const int resolution = limitedByHeight ? qRound(height / (printable.height() / 72.0))
                                           : qRound(width / (printable.width() / 72.0));
    writer.setResolution(qMax(1, resolution));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    ReportPainter::paint(painter, layout, content);
    // Ending the painter completes the document on the device, so its result counts as part of the
    // write.
    return painter.end();
}

bool writeImage(QIODevice* device, const QByteArray& format, int pixelWidth, const ReportLayout& layout,
                const ReportContent& content)
{
    // Keeps the layout's proportions: a 512 by 400 layout at 1024 pixels wide becomes 800 pixels
    // high.
    const int pixelHeight = qRound(double(layout.height()) * pixelWidth / layout.width());
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when a side is zero or the memory cannot be had.
    if (image.isNull())
        return false;
    // Lets the painter work in layout units: 1024 pixels for a width of 512 give a ratio of 2. It
    // must be set before painting begins.
    image.setDevicePixelRatio(double(pixelWidth) / layout.width());
    // A new QImage holds uninitialised pixels, so the background has to be filled.
    image.fill(Qt::white);
    QPainter painter;
    if (!painter.begin(&image))
        return false;
    ReportPainter::paint(painter, layout, content);
    painter.end();
    return image.save(device, format.constData(), 95);
}

} // namespace

bool ProjectTabs::generateReport(int tab)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    // Tab indexes can shift while the dialogs are open; the number keeps pointing at the same
    // project.
    const quint32 number = m_projects.at(index).number;
    QPixmap capture;
    // The receiver fills the pixmap through the reference during the emit. Without one it stays
    // null.
    emit channelsCaptureRequested(capture);

    QString folder = LastFolder::read();
    if (!QFileInfo::exists(folder))
        folder = LastFolder::documentsFolder();
    const QString proposed =
        folder + QDir::separator() + QFileInfo(m_projects.at(index).filePath).completeBaseName();
    installCrashGuard(ProjectCommandSupport::fileBrowsingCrashMessage());
    const QString file = Prompt::saveFileName(parentWidget(), tr("Generate Report"), proposed,
                                              tr("JPG Report (*.jpg);;PNG Report (*.png);;PDF Report (*.pdf)"));
    removeCrashGuard();
    if (file.isEmpty())
        return false;

    // A negative index means the project was closed while the file dialog was open.
    int reporting = tabOfNumber(number);
    if (reporting < 0)
        return false;
    ReportOptionsDialog dialog(m_projects.at(reporting).metaData, isPdfName(file), capture.width(), parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialogs ran event loops: the project is found again by number.
    reporting = tabOfNumber(number);
    // The index is tested before the call, so a project closed in the meantime never reaches
    // writeReport().
    return reporting >= 0 && writeReport(reporting, capture, dialog.options(), file);
}

// The order matters: the picture is prepared first because the layout takes its size from it, and
// both writers need the finished layout.
bool ProjectTabs::writeReport(int tab, const QPixmap& capture, const ReportOptions& options, const QString& path)
{
    const int index = commandTab(tab);
    if (index < 0)
        return false;
    ReportContent content = ReportContent::fromProject(m_projects.at(index));
    content.fields = options.fields;
    content.title = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
    content.icon = QImage(QStringLiteral(":/resources/") + appProperty("appicon").toString());

    const bool pdf = isPdfName(path);
    // Keeps the width between 256 and 4096 pixels: 100 becomes 256 and 8000 becomes 4096.
    const int pixelWidth = qBound(256, options.imageWidth, 4096);
    // An empty capture (no display yet) is a report without the screenshot.
    const bool screenshot = options.includeScreenshot && hasPicture(capture);
    // A PDF passes 0 in place of a pixel width, as writePdf() does its scaling through the page
    // resolution.
    if (screenshot)
        content.picture = ReportContent::preparePicture(capture, options.whiteBackground, pdf ? 0 : pixelWidth);
    // One entry per history step, in step order: steps with 2, 0 and 3 layers give 2, 0, 3.
    QVector<int> stepLayers;
    for (const ReportContent::Step& step : qAsConst(content.steps))
        stepLayers << step.layers.size();
    ReportLayout::Sections sections;
    sections.header = options.includeHeader;
    // Takes the tested flag and not the option itself, so no section is reserved for a capture
    // that is missing.
    sections.screenshot = screenshot;
    sections.legend = options.includeLegend;
    sections.history = options.includeHistory;
    const ReportLayout layout(screenshot ? content.picture.width() : pixelWidth, content.picture.height(), sections,
                              content.layers.size(), stepLayers);

    // Written beside the chosen file and put in its place once whole, as a
    // project is: a failed report leaves an older file of that name intact.
    QSaveFile file(path);
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // Each part runs only if the one before succeeded, so a half-written report is not committed;
    // QSaveFile discards it when destroyed.
    const bool written = file.open(QIODevice::WriteOnly)
                         && (pdf ? writePdf(&file, options, layout, content)
                                 : writeImage(&file, format, pixelWidth, layout, content))
                         && commitSaveFile(file);
    if (!written) {
        Prompt::critical(parentWidget(), tr("Error Writing File"), tr("The file you selected could not be written."));
        return false;
    }
    return true;
}
