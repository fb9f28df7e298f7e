#include "display/ChannelsDisplay.h"

#include "core/CriticalErrorGuard.h"
#include "core/Layer.h"
#include "core/Transform.h"
#include "platform/CrashGuard.h"
#include "display/DisplacementPad.h"
#include "display/FrequencyScale.h"
#include "display/OverviewBar.h"
#include "display/PowerScale.h"
#include "display/SpectralChannel.h"
#include "display/TimeLine.h"
#include "display/WaveformChannel.h"
#include "bench/support/LayerFixtures.h"
#include "tests/support/AppPropertyScope.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>
#include <stdexcept>

using namespace TestSupport;

namespace {

// What the display sends that these tests look at.
class Recorder : public IEvent
{
public:
    Recorder() : IEvent(QStringLiteral("Recorder")) {}
    QList<float> ratios;
    QList<QPair<int, LayerPtr>> layerEvents;

    void onDisplayValueChange(int id, const float& value) override
    {
        if (id == DisplaySplitterRatioChange)
            ratios << value;
    }
    void onLayerChange(int id, const LayerPtr& layer) override { layerEvents << qMakePair(id, layer); }
};

bool handledBy(int signal, void (*handler)(int))
{
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    return current.sa_handler == handler;
}

bool allDefault()
{
    return handledBy(SIGSEGV, SIG_DFL) && handledBy(SIGILL, SIG_DFL) && handledBy(SIGABRT, SIG_DFL);
}

// Notes whether the crash guard is in force when the display gains a row
// (after construction, its only new children are rows).
class GuardProbe : public QObject
{
public:
    QList<bool> guardedRows;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // A child still under construction: only its QObject part is known.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType())
            guardedRows << (handledBy(SIGSEGV, &criticalSignalHandler) && handledBy(SIGABRT, &criticalSignalHandler));
        return false;
    }
};

} // namespace

// ChannelsDisplay: rows, splitter ratio, row visibility, surface format,
// crash guard, mute and solo, focus.
class TestChannelsDisplay : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<ChannelsDisplay> m_display;
    std::unique_ptr<Recorder> m_recorder;

    void setChannels(int channels, qint64 mask = -1, double rate = 8000.0)
    {
        SamplingFormat format = makeFormat(channels, SamplingFormat::Real, rate);
        if (mask >= 0)
            format.channelsMask = mask;
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
    }

    // The display at a fixed size with `channels` rows of 300 pixels.
    void showRows(int channels)
    {
        setChannels(channels);
        m_display->resize(600, 800);
        m_display->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_display.get()));
        for (int row = 0; row < channels; ++row)
            m_display->rowSplitter(row)->setFixedHeight(300);
        QApplication::processEvents();
        m_display->refreshSplitter();
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("korvane.*.debug=false"));
    }

    void init()
    {
        m_session = std::make_unique<SessionFolderFixture>();
        m_display = std::make_unique<ChannelsDisplay>();
        m_recorder = std::make_unique<Recorder>();
    }

    void cleanup()
    {
        m_recorder.reset();
        m_display.reset();
        m_session.reset();
    }

    // Rows appear and go only at the end; rows of kept channels keep their
    // views; new views hear the format change that made them.
    void rowsFollowTheChannelCount()
    {
        setChannels(2);
        QCOMPARE(m_display->rowCount(), 2);
        QPointer<SpectralChannel> spectral0 = m_display->spectralChannel(0);
        QPointer<WaveformChannel> waveform1 = m_display->waveformChannel(1);
        QVERIFY(spectral0 && waveform1 && m_display->powerScale(1) && m_display->frequencyScale(0));

        setChannels(5);
        QCOMPARE(m_display->rowCount(), 5);
        QCOMPARE(m_display->spectralChannel(0), spectral0.data());
        QCOMPARE(m_display->waveformChannel(1), waveform1.data());
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(m_display->spectralChannel(row)->channel(), row);
            QCOMPARE(m_display->waveformChannel(row)->samplingFormat().channels, 5);
        }

        QList<int> deleted;
        for (int row = 2; row < 5; ++row)
            connect(m_display->rowSplitter(row), &QObject::destroyed, this, [&deleted, row] { deleted << row; });
        setChannels(2);
        QCOMPARE(deleted, (QList<int>{4, 3, 2}));
        QCOMPARE(m_display->rowCount(), 2);
        QVERIFY(spectral0 && waveform1);

        // Same count, another rate: nothing made, nothing deleted.
        QPointer<QSplitter> row1 = m_display->rowSplitter(1);
        const int views = m_display->findChildren<SpectralChannel*>().size();
        setChannels(2, -1, 16000.0);
        QCOMPARE(m_display->rowSplitter(1), row1.data());
        QCOMPARE(m_display->findChildren<SpectralChannel*>().size(), views);
        QCOMPARE(m_display->waveformChannel(1)->samplingFormat().sampleRate, 16000.0);
    }

    void topWidgetsShowOnlyForAValidFormat_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("mask");
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("shown");
        QTest::newRow("valid") << 2 << qint64(3) << 8000.0 << true;
        QTest::newRow("rate 0") << 2 << qint64(3) << 0.0 << false;
        QTest::newRow("no channels") << 0 << qint64(3) << 8000.0 << false;
        QTest::newRow("mask 0") << 2 << qint64(0) << 8000.0 << false;
    }

    void topWidgetsShowOnlyForAValidFormat()
    {
        QFETCH(int, channels);
        QFETCH(qint64, mask);
        QFETCH(double, rate);
        QFETCH(bool, shown);
        const QList<QWidget*> top{m_display->rowsWidget(), m_display->overviewBar(), m_display->timeLine(),
                                  m_display->displacementPad()};
        for (QWidget* widget : top)
            QVERIFY(widget->isHidden());
        setChannels(channels, mask, rate);
        for (QWidget* widget : top)
            QCOMPARE(widget->isHidden(), !shown);
        QCOMPARE(m_display->rowCount(), channels);
    }

    // The guard is in force while rows are made and gone after; the views
    // would restart the program with the OpenGL message.
    void rowsAreMadeUnderTheCrashGuard()
    {
        GuardProbe probe;
        m_display->installEventFilter(&probe);
        setChannels(2);
        QCOMPARE(probe.guardedRows, (QList<bool>{true, true}));
        QVERIFY(allDefault());
        QVERIFY(qApp->property("errormessage").toString().startsWith(
            QStringLiteral("A critical error happened during OpenGL initialization.<br/>")));
    }

    void crashGuardScopeRestoresDefaultsOnEveryWayOut()
    {
        {
            const CriticalErrorGuard guard(QStringLiteral("scoped"));
            QVERIFY(handledBy(SIGILL, &criticalSignalHandler));
            QCOMPARE(qApp->property("errormessage").toString(), QStringLiteral("scoped"));
        }
        QVERIFY(allDefault());
        try {
            const CriticalErrorGuard guard(QStringLiteral("thrown"));
            throw std::runtime_error("leaves the scope");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(allDefault());
    }

    // Every format change resets the ratio from "waveformdisplay"; a handle
    // drag or a ruler drag changes it for every row and is announced; it is
    // never clamped.
    void splitterRatioIsSharedByAllRows()
    {
        AppPropertyScope properties{{"waveformdisplay", QVariant(QStringLiteral("0.15"))}};
        showRows(2);
        QCOMPARE(m_display->splitterRatio(), 0.15f);
        // The handle takes its 3 pixels from both panes.
        QVERIFY(qAbs(m_display->rowSplitter(1)->sizes().at(0) - qRound(0.15 * 300)) <= 2);

        emit m_display->rowSplitter(0)->splitterMoved(60, 1);
        QCOMPARE(m_display->splitterRatio(), 0.2f);
        QCOMPARE(m_recorder->ratios, QList<float>{0.2f});
        QVERIFY(qAbs(m_display->rowSplitter(1)->sizes().at(0) - 60) <= 2);

        emit m_display->powerScale(1)->scaleResized(30);
        QCOMPARE(m_display->splitterRatio(), float(double(0.2f) + 0.1));
        emit m_display->frequencyScale(0)->scaleResized(300);
        emit m_display->frequencyScale(0)->scaleResized(300);
        QVERIFY(m_display->splitterRatio() > 2.0f);
        QCOMPARE(m_recorder->ratios.size(), 4);

        IEvent::send(nullptr, DisplaySplitterRatioChange, 0.5f, nullptr);
        QCOMPARE(m_display->splitterRatio(), 0.5f);
        QVERIFY(qAbs(m_display->rowSplitter(0)->sizes().at(0) - 150) <= 2);

        setChannels(2, -1, 16000.0);
        QCOMPARE(m_display->splitterRatio(), 0.15f);
    }

    void rowVisibilityFollowsTheChannelModes_data()
    {
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("solo");
        QTest::addColumn<QString>("shown");
        QTest::newRow("solo wins") << "1100" << "0101" << "0101";
        QTest::newRow("no solo: enabled") << "1011" << "0000" << "1011";
        QTest::newRow("masks of another size") << "111" << "000" << "0000";
        QTest::newRow("solo of another size") << "1111" << "01" << "0000";
    }

    void rowVisibilityFollowsTheChannelModes()
    {
        QFETCH(QString, enabled);
        QFETCH(QString, solo);
        QFETCH(QString, shown);
        const auto bits = [](const QString& text) {
            QBitArray array(text.size());
            for (int i = 0; i < text.size(); ++i)
                array.setBit(i, text.at(i) == QLatin1Char('1'));
            return array;
        };
        setChannels(4);
        ChannelsMode mode;
        mode.enabled = bits(enabled);
        mode.solo = bits(solo);
        mode.selected = QBitArray(4, true);
        IEvent::send(nullptr, ChannelsModeChange, mode, nullptr);
        QString actual;
        for (int row = 0; row < 4; ++row)
            actual += m_display->rowSplitter(row)->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
        QCOMPARE(actual, shown);
    }

    void surfaceFormat_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QVariant>("renderingApi");
        QTest::addColumn<bool>("es");
        QTest::newRow("no option") << QStringList{"Korvane"} << QVariant() << false;
        QTest::newRow("-opengles") << QStringList{"Korvane", "-opengles"} << QVariant() << true;
        QTest::newRow("-OpenGLES is another option") << QStringList{"Korvane", "-OpenGLES"} << QVariant() << false;
        QTest::newRow("renderingapi OpenGL ES") << QStringList{"Korvane"} << QVariant("OpenGL ES") << true;
        QTest::newRow("renderingapi opengl") << QStringList{"Korvane"} << QVariant("opengl") << false;
    }

    void surfaceFormat()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QVariant, renderingApi);
        QFETCH(bool, es);
        QSurfaceFormat base;
        base.setDepthBufferSize(24);
        const QSurfaceFormat format = ChannelsDisplay::surfaceFormat(arguments, renderingApi, base);
        QCOMPARE(format.swapInterval(), 0);
        QCOMPARE(format.profile(), QSurfaceFormat::CoreProfile);
        QCOMPARE(format.depthBufferSize(), 24);
        QCOMPARE(format.version(), es ? qMakePair(3, 0) : qMakePair(3, 3));
        QCOMPARE(format.renderableType() == QSurfaceFormat::OpenGLES, es);
    }

    void constructionInstallsTheDefaultSurfaceFormat()
    {
        AppPropertyScope properties{{"renderingapi", QVariant(QStringLiteral("oPeNgL eS"))}};
        ChannelsDisplay display;
        QCOMPARE(QSurfaceFormat::defaultFormat().version(), qMakePair(3, 0));
        QCOMPARE(QSurfaceFormat::defaultFormat().renderableType(), QSurfaceFormat::OpenGLES);
        properties.set("renderingapi", QStringLiteral("opengl"));
        ChannelsDisplay desktop;
        QCOMPARE(QSurfaceFormat::defaultFormat().version(), qMakePair(3, 3));
        QCOMPARE(QSurfaceFormat::defaultFormat().swapInterval(), 0);
    }

    // Mute and solo flip the active layer's flags and announce it, others
    // only; without an active layer they announce an empty pointer.
    void muteAndSoloToggleTheActiveLayer()
    {
        const SamplingFormat format = makeFormat(1);
        LayerRoot root(format);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        m_display->mute();
        m_display->solo();
        QCOMPARE(m_recorder->layerEvents.size(), 2);
        QCOMPARE(m_recorder->layerEvents.at(0).first, int(LayerInternalSettingChange));
        QVERIFY(m_recorder->layerEvents.at(0).second.isNull());
        QCOMPARE(m_recorder->layerEvents.at(1).first, int(LayerExternalSettingChange));

        const LayerPtr layer = newLayer(format);
        root.layer(LayerRoot::Project)->appendChild(layer, false);
        root.setActiveLayer(layer);
        m_recorder->layerEvents.clear();
        m_display->mute();
        QVERIFY(!layer->isEnabled());
        m_display->mute();
        QVERIFY(layer->isEnabled());
        m_display->solo();
        QVERIFY(layer->isSolo());
        QCOMPARE(m_recorder->layerEvents.size(), 3);
        QCOMPARE(m_recorder->layerEvents.at(2), qMakePair(int(LayerExternalSettingChange), layer));
    }

    void enteringTakesTheFocus()
    {
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* display = new ChannelsDisplay(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(display);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(display, &enter);
        QTRY_VERIFY(display->hasFocus());
    }
};

namespace {

// The pixels [left, right) a widget covers along the display's x axis.
QPair<int, int> columnsIn(const QWidget* display, const QWidget* widget)
{
    const int left = widget->mapTo(display, QPoint(0, 0)).x();
    return {left, left + widget->width()};
}

void mouse(QWidget* widget, QEvent::Type type, QPoint pos)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Whether a drag from row y of a ruler down by 5 rows resizes the channel row.
bool dragResizes(QWidget* ruler, int y)
{
    QSignalSpy resized(ruler, SIGNAL(scaleResized(int)));
    const int x = ruler->width() / 2;
    mouse(ruler, QEvent::MouseButtonPress, {x, y});
    mouse(ruler, QEvent::MouseMove, {x, y + 5});
    mouse(ruler, QEvent::MouseButtonRelease, {x, y + 5});
    return !resized.isEmpty();
}

} // namespace

// The display as a user meets it, drawn with OpenGL on a virtual X server:
// a stereo project of ten seconds at the size the display has in a 1280 x
// 768 window, at the device pixel ratio of the run (registered at 1 and 2).
class TestChannelsDisplayOnScreen : public QObject
{
    Q_OBJECT

private:
    static constexpr qint64 Frames = 480000;
    std::unique_ptr<SessionFolderFixture> m_session;
    std::unique_ptr<ChannelsDisplay> m_display;
    LayerPtr m_layer;

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(korvane);
        Transform::initialiseLibrary();
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        m_session = std::make_unique<SessionFolderFixture>();
        m_display = std::make_unique<ChannelsDisplay>();
        m_display->resize(960, 600);
        m_display->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_display.get()));

        const SamplingFormat format = stereo();
        LayerRoot root(format);
        m_layer = newLayer(format, 0, false);
        std::vector<float> tone(size_t(2 * Frames));
        for (qint64 i = 0; i < Frames; ++i)
            tone[size_t(2 * i)] = tone[size_t(2 * i + 1)] = 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0));
        m_layer->writeSamples(tone.data(), Range{0, Frames}, -1, true);
        m_layer->takeModifiedRange();
        root.layer(LayerRoot::Project)->appendChild(m_layer, false);
        IEvent::send(nullptr, SamplingFormatChange, format, nullptr);
        IEvent::send(nullptr, TransformChange, Transform(1, 3, 1024, 4, 1), nullptr);
        IEvent::send(nullptr, LayerRootChange, root, nullptr);
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, double(Frames), 24000.0}, nullptr);
        IEvent::send(nullptr, DisplayPowerChange, FRange{-1.0, 1.0}, nullptr);
        QTRY_COMPARE(m_display->rowCount(), 2);
        QApplication::processEvents();

        // The run's ratio is the one its registration asks for.
        if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
            QCOMPARE(m_display->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    }

    void cleanupTestCase()
    {
        m_display.reset();
        m_layer.reset();
        m_session.reset();
    }

    // The strips above the rows are tall enough for their text; the rulers
    // and the pad share one narrow column, so the time axes of the time
    // line, the overview bar and the views span the same pixels.
    void widgetsAreSizedAndLinedUp()
    {
        ChannelsDisplay* display = m_display.get();
        const QFontMetrics metrics = display->fontMetrics();
        TimeLine* timeLine = display->timeLine();
        OverviewBar* overview = display->overviewBar();
        DisplacementPad* pad = display->displacementPad();
        QVERIFY(timeLine->isVisible() && overview->isVisible() && pad->isVisible());
        // Marker flags (14 pixels) and a line of labels in the marker band.
        QVERIFY2(timeLine->height() >= 14 + metrics.height(), qPrintable(QString::number(timeLine->height())));
        QVERIFY(overview->height() >= metrics.height());
        QCOMPARE(pad->height(), overview->height() + timeLine->height());

        const QPair<int, int> axis = columnsIn(display, timeLine);
        QCOMPARE(axis.first, 0);
        QCOMPARE(columnsIn(display, overview), axis);
        for (int row = 0; row < display->rowCount(); ++row) {
            QCOMPARE(columnsIn(display, display->spectralChannel(row)), axis);
            QCOMPARE(columnsIn(display, display->waveformChannel(row)), axis);
            const QPair<int, int> rulers = columnsIn(display, pad);
            QCOMPARE(columnsIn(display, display->frequencyScale(row)), rulers);
            QCOMPARE(columnsIn(display, display->powerScale(row)), rulers);
            QVERIFY(5 * pad->width() < display->rowSplitter(row)->width());
            QCOMPARE(rulers.second, display->width());
            // The spectrogram takes the height, the waveform its share.
            QVERIFY(display->spectralChannel(row)->height() > 2 * display->waveformChannel(row)->height());
            QVERIFY(display->waveformChannel(row)->height() >= metrics.height());
        }
    }

    // A few rows at the row's splitter handle resize the row; a drag
    // anywhere else on the ruler drags its range.
    void resizeStripsAreAFewPixels()
    {
        PowerScale* power = m_display->powerScale(0);
        FrequencyScale* frequency = m_display->frequencyScale(0);
        QVERIFY(power->height() > 20 && frequency->height() > 20);
        QVERIFY(dragResizes(power, power->height() - 1));
        QVERIFY(!dragResizes(power, power->height() - 10));
        QVERIFY(!dragResizes(power, power->height() / 2));
        QVERIFY(dragResizes(frequency, 0));
        QVERIFY(!dragResizes(frequency, 10));
    }

    // The pictures have a column and a row for every device pixel: at ratio
    // 2 twice the columns and rows of ratio 1.
    void picturesAreComputedAtDevicePixels()
    {
        SpectralChannel* spectral = m_display->spectralChannel(0);
        WaveformChannel* waveform = m_display->waveformChannel(0);
        const double ratio = m_display->devicePixelRatioF();
        const QSize devicePixels(qRound(spectral->width() * ratio), qRound(spectral->height() * ratio));
        QCOMPARE(spectral->textureSize(), devicePixels);
        QCOMPARE(waveform->textureWidth(), devicePixels.width());

        // A new area makes both views compute new pictures at their size.
        IEvent::send(nullptr, DisplayAreaChange, Area{0.0, 0.0, double(Frames) - 1.0, 24000.0}, nullptr);
        QTRY_COMPARE_WITH_TIMEOUT((spectral->grabFramebuffer(), spectral->tileSize(m_layer).height()),
                                  devicePixels.height(), 60000);
        // The visible samples a column each, and the few frames of the
        // padding around them that lie inside the layer.
        const int columns = spectral->tileSize(m_layer).width();
        QVERIFY2(columns >= devicePixels.width() && columns <= devicePixels.width() + 4,
                 qPrintable(QStringLiteral("%1 columns for %2 pixels").arg(columns).arg(devicePixels.width())));
        QTRY_VERIFY_WITH_TIMEOUT((waveform->grabFramebuffer(), waveform->uploadedWidth(m_layer) >= devicePixels.width()),
                                 60000);
        QVERIFY(waveform->uploadedWidth(m_layer) <= devicePixels.width() + 4);
    }

    // Input stays in widget pixels: a click places the transport at the
    // sample under the pointer, and the picture draws its line there, in
    // the device pixels under the pointer.
    void clickLandsUnderThePointer()
    {
        SpectralChannel* view = m_display->spectralChannel(0);
        IEvent::send(nullptr, ToolTimeCursorActivate, 0, nullptr);
        const QPoint at(view->width() / 3, view->height() / 4);
        mouse(view, QEvent::MouseButtonPress, at);
        mouse(view, QEvent::MouseButtonRelease, at);
        const Area area = m_display->area();
        QCOMPARE(m_display->transportPosition(), qRound64(at.x() * area.timeLength / view->width() + area.time));

        // The transport line is the one light column of a row above the tone.
        const double ratio = m_display->devicePixelRatioF();
        const QImage frame = view->grabFramebuffer();
        const int row = int(at.y() * ratio);
        QList<int> lit;
        for (int x = 0; x < frame.width(); ++x) {
            if (qGray(frame.pixel(x, row)) > 150)
                lit << x;
        }
        QVERIFY(!lit.isEmpty());
        QVERIFY2(std::abs(lit.first() - at.x() * ratio) <= ratio && lit.last() - lit.first() <= ratio,
                 qPrintable(QStringLiteral("%1 to %2 for x %3").arg(lit.first()).arg(lit.last()).arg(at.x() * ratio)));
    }
};

// The offscreen platform has no OpenGL here and activates windows without a
// window manager: it runs the display's behaviour; the registrations on a
// virtual X server run the cases on screen.
int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        TestChannelsDisplay test;
        return QTest::qExec(&test, argc, argv);
    }
    TestChannelsDisplayOnScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_channelsdisplay.moc"
