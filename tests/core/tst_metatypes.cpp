/*
 * Tests that value types of the program work as Qt metatypes: found by name, held in a QVariant,
 * passed through a queued call and written to a data stream. initTestCase registers them once,
 * before the other slots run. For layers the tests also fix the rule that neither a stream nor a
 * serial number may stand for a memory address, so a stream read back yields an empty LayerPtr.
 */
#include "core/Metatypes.h"

#include "bench/support/StubLayer.h"

#include <QByteArray>
#include <QtTest>

#include <cstring>

namespace {

// The metatypes only pass the layer's pointer around.
LayerPtr makeLayer()
{
    return LayerPtr(new StubLayer);
}

QByteArray streamed(const QVariant& value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return bytes;
}

bool holdsAddress(const QByteArray& bytes, const void* address)
{
    // The address is searched for in both byte orders, since QDataStream writes big-endian by
    // default while a raw copy of memory on a little-endian machine has the low byte first. For
    // 0x0102030405060708, little starts with 08 and big with 01.
    const quint64 value = quint64(quintptr(address));
    char little[8];
    char big[8];
    for (int i = 0; i < 8; ++i) {
        little[i] = char(value >> (8 * i));
        big[7 - i] = little[i];
    }
    return bytes.contains(QByteArray(little, 8)) || bytes.contains(QByteArray(big, 8));
}

} // namespace

class Receiver : public QObject
{
    Q_OBJECT

public:
    LayerPtr layer;
    Matrix matrix;
    MouseEvent event;

public slots:
    // The parameter types must be spelled as in the Q_ARG list of queuedConnection, because
    // invokeMethod finds the slot by its name and the text of its types.
    void take(LayerPtr received, Matrix receivedMatrix, MouseEvent receivedEvent)
    {
        layer = received;
        matrix = receivedMatrix;
        event = receivedEvent;
    }
};

class TestMetatypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerMetatypes(); }

    void registeredByName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("id");
        QTest::newRow("SamplingFormat") << QByteArray("SamplingFormat") << qMetaTypeId<SamplingFormat>();
        QTest::newRow("ChannelsMode") << QByteArray("ChannelsMode") << qMetaTypeId<ChannelsMode>();
        QTest::newRow("Range") << QByteArray("Range") << qMetaTypeId<Range>();
        QTest::newRow("Area") << QByteArray("Area") << qMetaTypeId<Area>();
        QTest::newRow("MouseEvent") << QByteArray("MouseEvent") << qMetaTypeId<MouseEvent>();
        QTest::newRow("Matrix") << QByteArray("Matrix") << qMetaTypeId<Matrix>();
        QTest::newRow("ILayer*") << QByteArray("ILayer*") << qMetaTypeId<ILayer*>();
        QTest::newRow("LayerPtr") << QByteArray("LayerPtr") << qMetaTypeId<LayerPtr>();
    }

    void registeredByName()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, id);
        QCOMPARE(QMetaType::type(name.constData()), id);
        QVERIFY(QMetaType(id).isValid());
    }

    void variantRoundTrip()
    {
        Matrix matrix(2, 3);
        // This is the last cell of a 2 by 3 matrix; if the two dimensions were swapped on the way,
        // index 2 would lie out of range.
        matrix.setWeight(1, 2, 0.5f);
        QCOMPARE(QVariant::fromValue(matrix).value<Matrix>().weight(1, 2), 0.5f);

        const ChannelsMode mode(4, true, false, true);
        QCOMPARE(QVariant::fromValue(mode).value<ChannelsMode>(), mode);

        const LayerPtr layer = makeLayer();
        QCOMPARE(QVariant::fromValue(layer).value<LayerPtr>(), layer);
        QCOMPARE(QVariant::fromValue(layer.data()).value<ILayer*>(), layer.data());
    }

    void queuedConnection()
    {
        Receiver receiver;
        const LayerPtr layer = makeLayer();
        Matrix matrix(3, 3);
        matrix.setWeight(0, 1, 0.25f);
        MouseEvent event;
        event.time = 123.5;

        QVERIFY(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection, Q_ARG(LayerPtr, layer),
                                          Q_ARG(Matrix, matrix), Q_ARG(MouseEvent, event)));
        // The call is posted as an event with copies of its arguments, so the receiver is still
        // empty here. It arrives when processEvents runs, which needs the application object made
        // by QTEST_GUILESS_MAIN.
        QVERIFY(!receiver.layer);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.layer, layer);
        QCOMPARE(receiver.matrix.weight(0, 1), 0.25f);
        QCOMPARE(receiver.event.time, 123.5);
    }

    void layerStreamHoldsNoAddress()
    {
        const LayerPtr first = makeLayer();
        // Both layers stay alive to the end of the test, so their addresses differ and the streams
        // compared below belong to two distinct layers.
        const LayerPtr second = makeLayer();
        const QByteArray bytes = streamed(QVariant::fromValue(first));

        QVERIFY(!holdsAddress(bytes, first.data()));
        QCOMPARE(streamed(QVariant::fromValue(first)), bytes); // stable for one layer
        QVERIFY(streamed(QVariant::fromValue(second)) != bytes);
        QVERIFY(layerSerial(first) != 0);
        // The number 0 is kept for the null pointer, hence the check above that a real layer has
        // another one.
        QCOMPARE(layerSerial(LayerPtr()), quint64(0));

        // Reading gives the type back, never the layer.
        QDataStream in(bytes);
        QVariant read;
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(read.userType(), qMetaTypeId<LayerPtr>());
        QVERIFY(read.value<LayerPtr>().isNull());
    }

    void serialIsNeverReused()
    {
        QSet<quint64> seen;
        for (int i = 0; i < 200; ++i) {
            // Each layer dies at once, so its address is likely to come back.
            const quint64 serial = layerSerial(makeLayer());
            QVERIFY(!seen.contains(serial));
            seen.insert(serial);
        }
    }
};

QTEST_GUILESS_MAIN(TestMetatypes)
#include "tst_metatypes.moc"
