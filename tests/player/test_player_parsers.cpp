// The player's parsers of settings text and of metadata units, on inputs the fuzz targets found
// costly or overflowing.
#include "sp_util.h"

#include <QElapsedTimer>
#include <QTest>

using namespace sp;

class TestPlayerParsers : public QObject {
    Q_OBJECT
private slots:
    // An access unit packed with SEI units: a bounded number is handed out, each with a 4-byte
    // start code and the rest of the unit, and the scan takes no noticeable time.
    void seiFlood()
    {
        // The first unit is an H.264 picture (type 5), so the SEI units that follow still belong
        // to this access unit.
        std::vector<uint8_t> au = {0, 0, 0, 1, 0x65, 0x88}; // picture first
        // Each pass appends a 3-byte start code and an SEI header (type 6). Starting from 6 bytes,
        // the buffer stops at 4194306 bytes, which holds about a million SEI starts, so the
        // hand-out cap decides the call count.
        while (au.size() < (4u << 20)) {
            const uint8_t sei[] = {0, 0, 1, 0x06};
            au.insert(au.end(), sei, sei + 4);
        }
        std::vector<uint8_t> scratch;
        int calls = 0;
        size_t first_len = 0;
        bool all_sei = true;
        QElapsedTimer t;
        t.start();
        for_each_sei_unit(EsCodec::H264, au.data(), au.size(), scratch, [&](const uint8_t* u, size_t len) {
            if (calls++ == 0)
                first_len = len;
            // A 3-byte start code in the input must come back as 00 00 00 01.
            all_sei = all_sei && len >= 5 && u[0] == 0 && u[1] == 0 && u[2] == 0 && u[3] == 1 &&
                      u[4] == 0x06;
        });
        QCOMPARE(calls, kMaxSeiPerUnit);
        QVERIFY(all_sei);
        // au.size() - 6 is every byte from the first SEI's start code to the end of the buffer.
        // The test expects that whole span as the first unit, one byte longer.
        QCOMPARE(first_len, au.size() - 6 + 1); // the zero byte of the start code put back
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    }

    void timeoutOption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("want");
        QTest::newRow("plain") << "2500000" << 2500000LL;
        QTest::newRow("spaces, plus") << " +7" << 7LL;
        QTest::newRow("empty") << "" << -1LL;
        QTest::newRow("negative") << "-5" << -1LL;
        QTest::newRow("zero") << "0" << -1LL;
        QTest::newRow("text") << "abc" << -1LL;
        QTest::newRow("trailing text") << "1000x" << 1000LL;
        QTest::newRow("an hour at most") << "99999999999999999999999999" << 3600000000LL;
    }
    void timeoutOption()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, want);
        // The fallback of -1 is what comes back for empty, zero, negative or non-numeric text.
        // Leading digits are read even when text follows them. Large values are capped at
        // 3600000000 µs, which is one hour.
        QCOMPARE(qlonglong(parse_timeout_us(text.toStdString(), -1)), want);
    }

    void udpAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("given");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("full") << "udp://user@239.1.2.3:5000/x?y" << 0 << true << "239.1.2.3" << 5000;
        // A non-zero given port replaces the URL's port. With a given port of 0, the URL must
        // carry a port between 1 and 65535.
        QTest::newRow("port given wins") << "239.1.2.3:5000" << 6000 << true << "239.1.2.3" << 6000;
        QTest::newRow("host only") << "127.0.0.1" << 7000 << true << "127.0.0.1" << 7000;
        QTest::newRow("no port") << "127.0.0.1" << 0 << false << "" << 0;
        QTest::newRow("port too large") << "1.2.3.4:65536" << 0 << false << "" << 0;
        QTest::newRow("port overflowing int") << "1.2.3.4:99999999999999999999" << 0 << false << "" << 0;
        QTest::newRow("given out of range") << "1.2.3.4" << 70000 << false << "" << 0;
    }
    void udpAddress()
    {
        QFETCH(QString, url);
        QFETCH(int, given);
        QFETCH(bool, ok);
        std::string got_host;
        int got_port = 0;
        QCOMPARE(parse_udp_address(url.toStdString(), given, &got_host, &got_port), ok);
        // Host and port are only compared when the parse succeeds, so the failing rows leave their
        // expected fields unused.
        if (ok) {
            QFETCH(QString, host);
            QFETCH(int, port);
            QCOMPARE(QString::fromStdString(got_host), host);
            QCOMPARE(got_port, port);
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayerParsers)
#include "test_player_parsers.moc"
