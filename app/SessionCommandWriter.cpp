#include "app/SessionCommandWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QVariant>

namespace {

// A missing text is written as an empty string, never as Qt's null-string
// mark, so equal records are equal bytes however the text was obtained.
QString text(const QString& value)
{
    return value.isNull() ? QString(QLatin1String("")) : value;
}

} // namespace

SessionCommandWriter::SessionCommandWriter()
    : m_stream(&m_message, QIODevice::WriteOnly)
{
    // The format of the queue and of the session socket, whatever Qt builds
    // by default: peers of other builds read these bytes.
    m_stream.setVersion(QDataStream::Qt_5_9);
    m_stream.setByteOrder(QDataStream::BigEndian);
}

void SessionCommandWriter::writeFile(SessionCommand mode, const QString& path, qint64 startSample,
                                     const QString& parentName, const QString& serverName)
{
    const QFileInfo file(path);
    const QString parent = parentName.isEmpty() ? file.fileName() : parentName;
    m_stream << qint16(mode) << text(file.absoluteFilePath()) << startSample << text(parent) << text(serverName);
}

void SessionCommandWriter::writeDeviceApi(const QString& api)
{
    m_stream << qint16(SessionCommand::DeviceApi) << text(api);
}

void SessionCommandWriter::writeTimeRange(qint64 start, qint64 length)
{
    m_stream << qint16(SessionCommand::TimeRange) << start << length;
}

void SessionCommandWriter::writeFreqRange(double start, double extent)
{
    m_stream << qint16(SessionCommand::FreqRange) << start << extent;
}

void appendToImportQueue(const QByteArray& message)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QByteArray queue = application->property("importqueue").toByteArray();
    queue.append(message);
    application->setProperty("importqueue", queue);
}
