#pragma once

// Collects the warnings logged while it lives (a fallback that hides a
// fault, or a stored value corrected, logs one); the previous message
// handler comes back at the end. One at a time.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace TestSupport {

class WarningCollector
{
public:
    WarningCollector() : m_previous(qInstallMessageHandler(handle)) { warnings().clear(); }
    ~WarningCollector() { qInstallMessageHandler(m_previous); }
    WarningCollector(const WarningCollector&) = delete;
    WarningCollector& operator=(const WarningCollector&) = delete;

    // What was logged as a warning, in order, since the collector was made.
    static QStringList& warnings()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            warnings().append(message);
    }

    QtMessageHandler m_previous;
};

} // namespace TestSupport
