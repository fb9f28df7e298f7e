#pragma once

// Waits on the test's thread for the rows a WaveformTexture announces.

#include "display/WaveformTexture.h"
#include "display/WaveformTextureData.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <memory>

namespace TestSupport {

// Counts textureAvailable() through a queued connection, so an announcement
// made before a wait starts is still seen inside it.
class RowWaiter
{
public:
    explicit RowWaiter(WaveformTexture* texture) : m_texture(texture)
    {
        QObject::connect(texture, &WaveformTexture::textureAvailable, &m_context, [this] {
            ++m_count;
            if (m_loop)
                m_loop->quit();
        }, Qt::QueuedConnection);
    }

    int count() const { return m_count; }

    // Runs the event loop until `total` rows were announced since the waiter
    // was made; false after `timeoutMs` without them.
    bool waitFor(int total, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_count < total) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0)
                return false;
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return true;
    }

    // Waits for one more row and takes the newest one out of the queue.
    std::unique_ptr<WaveformTextureData> next()
    {
        if (!waitFor(m_count + 1))
            return nullptr;
        return m_texture->takeNewestRow();
    }

private:
    WaveformTexture* m_texture;
    QObject m_context;
    QEventLoop* m_loop = nullptr;
    int m_count = 0;
};

} // namespace TestSupport
