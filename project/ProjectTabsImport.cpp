// Audio import through the file plug-ins: a file becomes a new layer of a
// project, converted to the limits of the settings and to the project's
// format, with its markers merged into the project's.

#include "project/ProjectTabs.h"

#include "core/AppProperties.h"
#include "core/ChannelMapping.h"
#include "core/Layer.h"
#include "core/SessionFolder.h"
#include "core/SettingsBounds.h"
#include "dialogs/ChannelMappingDialogs.h"
#include "project/FileFilters.h"
#include "project/LastFolder.h"
#include "project/MarkerTransfer.h"
#include "widgets/IconBuilder.h"
#include "widgets/Prompt.h"
#include "widgets/QColorTool.h"

#include "pluginapi/IFilePlugin.h"
#include "pluginapi/ILayer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

// The most channels a mask can name.
constexpr int MaxReportedChannels = 64;

const QString ErrorReadingFile = QStringLiteral("Error Reading File");

// What the program needs of a plug-in's report before it trusts a single
// sample of the target file.
bool isUsableReport(const SamplingFormat& format)
{
    return (format.sampleType == SamplingFormat::Real || format.sampleType == SamplingFormat::Complex)
           && std::isfinite(format.sampleRate) && format.sampleRate > 0.0 && format.channels >= 1
           && format.channels <= MaxReportedChannels && format.channelsMask != 0;
}

QString limitQuestion(double rate, int channels, bool rateTooHigh, bool channelsTooHigh)
{
    const QString rateText = QString::number(rate, 'g', 6);
    if (rateTooHigh && channelsTooHigh)
        return QStringLiteral("The sample rate (%1) and number of channels (%2) are unsupported.<br/>Resample ?")
            .arg(rateText)
            .arg(channels);
    if (rateTooHigh)
        return QStringLiteral("The sample rate (%1) is unsupported.<br/>Resample ?").arg(rateText);
    return QStringLiteral("The number of channels (%1) is unsupported.<br/>Remix ?").arg(channels);
}

} // namespace

ProjectTabs::ImportOutcome ProjectTabs::importFile(ProjectState& state, const QString& source, const QString& filter)
{
    IFilePlugin* plugin = FileFilters::importPlugin(m_filePlugins, filter);
    if (!plugin)
        return ImportOutcome::Unreadable;
    // A plug-in opens the file as it likes: a FIFO would block it, and the
    // window with it, until some writer came; a device might never end.
    if (!QFileInfo(source).isFile()) {
        qWarning().noquote() << "import of" << source << "refused: it is no regular file";
        return ImportOutcome::Unreadable;
    }

    const QString target = Layer::newFileName();
    qInfo().noquote() << "importing:" << source;
    qInfo().noquote() << "session path:" << SessionFolder::path();
    qInfo().noquote() << "providing path:" << target;
    if (target.isEmpty())
        return ImportOutcome::Unreadable;

    SamplingFormat format;
    format.sampleType = SamplingFormat::Real;
    format.sampleRate = 0.0;
    format.channelsType = SamplingFormat::Audio;
    format.channels = 0;
    format.channelsMask = 0;
    MetaData metaData;
    MarkerList markers;
    SpectralMarkerList spectralMarkers;
    int bits = 0;
    bool isFloat = false;
    if (!plugin->importFile(filter, source, target, &format, &metaData, &markers, &spectralMarkers, &bits,
                            &isFloat)) {
        // A plug-in may fail after it wrote part of the samples.
        QFile::remove(target);
        return ImportOutcome::Unreadable;
    }

    if (!isUsableReport(format)) {
        qWarning() << "import of" << source << "refused, reported format:" << format;
        QFile::remove(target);
        Prompt::critical(parentWidget(), ErrorReadingFile,
                         QStringLiteral("The file you selected could not be properly read (invalid sampling format)."));
        return ImportOutcome::Unreadable;
    }
    // A trailing partial frame is no sample, as a layer reads its file.
    const qint64 frameBytes = qint64(format.floatsPerFrame()) * qint64(sizeof(float));
    const qint64 frames = QFileInfo(target).size() / frameBytes;
    if (frames <= 0) {
        QFile::remove(target);
        Prompt::critical(parentWidget(), ErrorReadingFile, QStringLiteral("The file you selected contains no data."));
        return ImportOutcome::Unreadable;
    }
    qInfo().noquote() << "Read" << QFileInfo(source).fileName() << format << frames << "samples," << bits
                      << (QStringLiteral("bits ") + (isFloat ? QStringLiteral("float") : QStringLiteral("int"))
                          + QLatin1Char(')'));

    // From here on the layer owns the target file and deletes it with itself.
    LayerPtr layer = Layer::create(format, QFileInfo(source).fileName(), true, false, 1, 1.0f,
                                   QColorTool::nextColor(), 0, target, false, true);
    if (!layer) {
        QFile::remove(target);
        Prompt::critical(parentWidget(), ErrorReadingFile,
                         QStringLiteral("The file you selected could not be converted."));
        return ImportOutcome::Reported;
    }
    // The conversion leaves the layer in its old format when it cannot make
    // room for the converted samples.
    const auto convert = [this, &layer, &markers, &spectralMarkers](const SamplingFormat& to, const Matrix& remix) {
        const double ratio = to.sampleRate / layer->format().sampleRate;
        layer->convertFormat(to, remix, nullptr);
        if (layer->format() != to) {
            Prompt::critical(parentWidget(), ErrorReadingFile,
                             QStringLiteral("The file you selected could not be converted."));
            return false;
        }
        MarkerTransfer::scale(markers, ratio);
        MarkerTransfer::scale(spectralMarkers, ratio);
        return true;
    };

    const double rateLimit = SettingsBounds::number("maxsamplerate");
    const int channelLimit = SettingsBounds::count("maxchannels");
    const bool rateTooHigh = format.sampleRate > rateLimit;
    const bool channelsTooHigh = format.channels > channelLimit;
    if (rateTooHigh || channelsTooHigh) {
        const QMessageBox::StandardButton answer =
            Prompt::question(parentWidget(), tr("Cannot Import File"),
                             limitQuestion(format.sampleRate, format.channels, rateTooHigh, channelsTooHigh),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return ImportOutcome::Declined;
        SamplingFormat limited = format;
        limited.sampleRate = std::min(format.sampleRate, rateLimit);
        Matrix remix(format.channels, format.channels);
        if (channelsTooHigh) {
            limited.channels = channelLimit;
            limited.channelsMask = ChannelMapping::defaultMask(format.channelsType, channelLimit);
            remix = ChannelMappingDialogs::remixDialog(
                layer->format(), limited,
                ChannelMapping::remixMatrix(format.channelsType, format.channelsMask, limited.channelsMask, true),
                parentWidget());
            if (remix.inputs == 0 && remix.outputs == 0)
                return ImportOutcome::Declined;
        }
        if (!convert(limited, remix))
            return ImportOutcome::Reported;
    }

    // A project without a format takes the file's; it is given it only once
    // nothing can fail any more, so a failed import leaves it as it was.
    const bool firstImport = ProjectState::isUnset(state.format);
    const SamplingFormat projectFormat = firstImport ? layer->format() : state.format;
    if (projectFormat != layer->format()) {
        const QMessageBox::StandardButton answer = Prompt::question(
            parentWidget(), tr("Resample"),
            QStringLiteral("The file format doesn't match the project format.\nResample to match the project format ?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
        if (answer != QMessageBox::Yes)
            return ImportOutcome::Declined;
        const SamplingFormat fileFormat = layer->format();
        const int channelsType =
            projectFormat.channelsType == fileFormat.channelsType ? fileFormat.channelsType : SamplingFormat::Generic;
        const Matrix remix = ChannelMappingDialogs::remixDialog(
            fileFormat, projectFormat,
            ChannelMapping::remixMatrix(channelsType, fileFormat.channelsMask, projectFormat.channelsMask, true),
            parentWidget());
        if (remix.inputs == 0 && remix.outputs == 0)
            return ImportOutcome::Declined;
        if (!convert(projectFormat, remix))
            return ImportOutcome::Reported;
    }

    const SamplingFormat oldFormat = state.format;
    if (firstImport)
        state.setFormat(projectFormat);
    const LayerPtr project = state.layerRoot.layer(LayerRoot::Project);
    if (!project->prependChild(layer, true)) {
        if (firstImport)
            state.setFormat(oldFormat);
        Prompt::critical(parentWidget(), ErrorReadingFile,
                         QStringLiteral("The file you selected could not be converted."));
        return ImportOutcome::Reported;
    }
    if (firstImport)
        project->resetChanges(0);
    state.layerRoot.setActiveLayer(layer);

    MarkerTransfer::merge(state.markers, markers);
    MarkerTransfer::merge(state.spectralMarkers, spectralMarkers);
    if (firstImport) {
        state.sourceBits = bits;
        state.sourceFloat = isFloat;
        state.metaData = metaData;
    }
    return ImportOutcome::Imported;
}

bool ProjectTabs::importLayer()
{
    ProjectState* state = current();
    if (!state)
        return false;
    const QStringList filters = importFilterList(false);
    QString folder = LastFolder::read();
    if (!QFileInfo(folder).isDir())
        folder.clear();

    installCrashGuard(QStringLiteral("A critical error happened during file browsing.<br/>Check shell extensions."));
    const QString file =
        Prompt::openFileName(parentWidget(), tr("Import"), folder, filters.join(QStringLiteral(";;")));
    removeCrashGuard();
    if (file.isEmpty())
        return false;

    const MarkerList oldMarkers = state->markers;
    const SpectralMarkerList oldSpectralMarkers = state->spectralMarkers;
    if (!importWithFilters(*state, file, matchingFilters(filters, file)))
        return false;

    const LayerPtr project = state->layerRoot.layer(LayerRoot::Project);
    IEvent::send(this, LayerContentChange, project->takeModifiedRange(), this);
    IEvent::send(this, LayerActivate, state->layerRoot.layer(LayerRoot::Active), this);
    // The views and the undo history keep copies of the lists: without
    // these, a later marker edit would drop the merged markers and undoing
    // the import would keep them.
    if (state->markers != oldMarkers)
        IEvent::send(this, MarkerListChange, state->markers, this);
    if (state->spectralMarkers != oldSpectralMarkers)
        IEvent::send(this, SpectralMarkerListChange, state->spectralMarkers, this);
    QIcon icon;
    makeIcon(icon, QStringLiteral(":/icons/import.png"));
    backup(-1);
    sendHistoryRecord(HistoryEntry(tr("Import"), icon));
    return true;
}
