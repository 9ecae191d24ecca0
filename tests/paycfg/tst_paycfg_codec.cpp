// Payload configuration bytes: the data blocks sent, the parsing of the replies, the pass-through
// text, the OSD mask, and the firmware upgrade exchange driven by hand-made status frames.
#include <QtTest>

#include "firmware_upgrade.h"
#include "payload_config.h"

using namespace paycfg;

// Registers std::string as a Qt metatype so it can be held in a QVariant.
Q_DECLARE_METATYPE(std::string)

namespace {

// Lowercase hex of a byte vector, so each expected value below reads as a plain hex string; an
// empty vector gives an empty array.
QByteArray Hex(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())).toHex(); }

// In-memory firmware file.
fwup::BlockReader MemoryReader(const Bytes* file)
{
    // The reader holds only the pointer, so the vector must outlive the upgrade, and a later
    // resize of it changes what is read (upgradeFaults uses this).
    return [file](uint64_t offset, uint8_t* dst, int max) -> int {
        // An offset equal to the size yields 0 bytes; only an offset past the end is a failure
        // (-1).
        if (offset > file->size())
            return -1;
        // Clamps to what is left: with 300 bytes, offset 256 and max 128, n is 44.
        const int n = int(std::min<uint64_t>(uint64_t(max), file->size() - offset));
        std::copy(file->begin() + long(offset), file->begin() + long(offset) + n, dst);
        return n;
    };
}

// Builds a status frame {0, state} and, when a block is given, appends it low byte first: block
// 0x0105 adds 05 01.
fwup::Reaction Status(fwup::Upgrade& up, int state, int block = -1)
{
    Bytes body{0, uint8_t(state)};
    if (block >= 0) {
        body.push_back(uint8_t(block));
        body.push_back(uint8_t(block >> 8));
    }
    // The last argument of OnStatus is always 0 in this helper.
    return up.OnStatus(body.data(), int(body.size()), 0);
}

} // namespace

class PaycfgCodecTest : public QObject
{
    Q_OBJECT

private slots:
    // Expected bytes are hex and multi-byte numbers appear low byte first: 4000 is 0x0FA0, so the
    // rate body is 01 then a0 0f.
    void outboundBodies()
    {
        QCOMPARE(Hex(QueryBody(kQueryOsd)), QByteArray("03"));
        QCOMPARE(Hex(ConfigStoreBody(1, 6)), QByteArray("0106"));
        QCOMPARE(Hex(RestartBody(kRestartTracker)), QByteArray("09"));
        QCOMPARE(Hex(EncoderTypeBody(1)), QByteArray("0001"));
        QCOMPARE(Hex(EncoderRateBody(4000)), QByteArray("01a00f"));
        // Naming modes 0 and 1 drop the text; only mode 2 appends it (61 62 for "ab").
        QCOMPARE(Hex(FolderNamingBody(1, "ignored")), QByteArray("01"));
        QCOMPARE(Hex(FolderNamingBody(2, "ab")), QByteArray("026162"));
        QCOMPARE(Hex(FolderNamingBody(0, "ab")), QByteArray("00"));
        // 0x0102 comes out as 02 01, low byte first, ahead of the 05.
        QCOMPARE(Hex(CustomOsdTextBody(0x0102, 5, true, "Hi")), QByteArray("02010500014869"));
        uint8_t ch[10] = {SbusChannelByte(0, true), SbusChannelByte(2, false), 1, 3, 5, 4, 6, 9, 7,
                          SbusChannelByte(31, false)};
        // The ten channel bytes follow a leading 02, in array order.
        QCOMPARE(Hex(SbusChannelsBody(ch)), QByteArray("021002010305040609070f"));
        // 20 is 0x14, so the pass-through body is module byte, number, then the data bytes as
        // given.
        QCOMPARE(Hex(PassThroughBody(20, 3, {0xAA})), QByteArray("1403aa"));
    }

    // The splitting of the text at single spaces (kept for the page's own use).
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        // A run of n spaces yields n-1 empty tokens between words.
        QTest::newRow("three") << "AA BB C" << QStringList{"AA", "BB", "C"};
        QTest::newRow("two spaces") << "AA  BB" << QStringList{"AA", "", "BB"};
        // A trailing space adds no empty token, while a leading one does.
        QTest::newRow("trailing space") << "AA BB " << QStringList{"AA", "BB"};
        QTest::newRow("leading space") << " AA" << QStringList{"", "AA"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, tokens);
        QStringList got;
        for (const std::string& t : SplitHexText(text.toStdString()))
            got << QString::fromStdString(t);
        QCOMPARE(got, tokens);
    }

    // The bytes of a pass-through text: blank-separated bytes of one or two hex digits, or a
    // refusal that names the first token that is none (and no bytes at all).
    void hexBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("bytes");   // hex, when valid
        QTest::addColumn<QString>("bad");        // the first bad token, when not
        QTest::newRow("three") << "AA BB C" << true << QByteArray("aabb0c") << "";
        QTest::newRow("lower and upper") << "a5 Ff 0 9" << true << QByteArray("a5ff0009") << "";
        // Tabs, carriage returns and newlines separate like spaces, and runs of them never make
        // empty bytes.
        QTest::newRow("runs of blanks") << "  AA  BB\t01\r\n02 \n" << true << QByteArray("aabb0102") << "";
        QTest::newRow("empty") << "" << true << QByteArray("") << "";
        QTest::newRow("blank only") << " \n\t " << true << QByteArray("") << "";
        // Only the first bad token is named, even when later ones are bad too.
        QTest::newRow("not hex") << "zz 1g 300" << false << QByteArray() << "zz";
        QTest::newRow("bad second digit") << "01 1g" << false << QByteArray() << "1g";
        QTest::newRow("three digits") << "01 300" << false << QByteArray() << "300";
        // Digits with no blank between them form one token of six digits, which is refused whole.
        QTest::newRow("run of digits") << "0102ab" << false << QByteArray() << "0102ab";
        QTest::newRow("prefix") << "0x1f" << false << QByteArray() << "0x1f";
        QTest::newRow("comma") << "01,02" << false << QByteArray() << "01,02";
        QTest::newRow("sign") << "-1" << false << QByteArray() << "-1";
        // U+3000 is not a separator, so the whole text is one bad token.
        QTest::newRow("wide blank") << QString::fromUtf8("AA\u3000BB") << false << QByteArray()
                                    << QString::fromUtf8("AA\u3000BB");
        // Valid bytes before the bad token are not kept: the output is empty.
        QTest::newRow("bad after good") << "AA BB CC DD Q" << false << QByteArray() << "Q";
    }
    void hexBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, bad);
        // Preset output and bad token show that both are overwritten: emptied on failure, and the
        // token cleared on success.
        Bytes got{0x55};  // whatever was there goes
        std::string badToken = "stale";
        QCOMPARE(ParseHexBytes(text.toStdString(), &got, &badToken), valid);
        QCOMPARE(Hex(got), bytes);
        QCOMPARE(QString::fromStdString(badToken), bad);
    }

    void modules()
    {
        // Indices 0 to 12 map to bytes 1 to 13, index 13 jumps to byte 20, and anything else gives
        // 0.
        QCOMPARE(int(ModuleByteForIndex(0)), 1);
        QCOMPARE(int(ModuleByteForIndex(12)), 13);
        QCOMPARE(int(ModuleByteForIndex(13)), 20);
        QCOMPARE(int(ModuleByteForIndex(14)), 0);
        QCOMPARE(int(ModuleByteForIndex(-1)), 0);
        QCOMPARE(ModuleIndexForByte(1), 0);
        // Both byte 14 and byte 20 map back to index 13; every other byte outside 1 to 13 gives
        // -1.
        QCOMPARE(ModuleIndexForByte(14), 13);
        QCOMPARE(ModuleIndexForByte(20), 13);
        for (int b : {0, 15, 19, 21, 255, -1})
            QCOMPARE(ModuleIndexForByte(b), -1);
    }

    void osdMask()
    {
        // All zero: every item on except the four whose bit is set while on; geographic, decimal.
        const OsdItems items = OsdItemsFromMask(0);
        // Mask 0 sets every item whose switch entry has setWhenOn false, and clears the rest.
        for (int i = 0; i < kOsdSwitchCount; ++i)
            QCOMPARE(items.on[i], !kOsdSwitchBits[i].setWhenOn);
        QVERIFY(!items.mgrs && !items.dms);
        QCOMPARE(OsdItemMask(items, false), 0u);
        // The second argument adds bit 8 (0x100) on its own, as the items of mask 0 contribute no
        // bits.
        QCOMPARE(OsdItemMask(items, true), 0x100u);
        // Every defined bit survives a round trip; bits 8, 20 and 23 are not items.
        const uint32_t all = 0x6FFEFFu;
        QCOMPARE(OsdItemMask(OsdItemsFromMask(all), false), all);
        // Undefined bits are dropped on the way in, so a full mask comes back as 0x6FFEFF.
        QCOMPARE(OsdItemMask(OsdItemsFromMask(0xFFFFFFFFu), false), all);
        QCOMPARE(OsdColorLanguageValue(2, true), 0x0A);
        QCOMPARE(OsdColorLanguageValue(-1, false), 0);
    }

    void replies_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("body");   // hex
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");     // kind-specific summary
        // Device info needs an index byte from 1 to 3 (0 and 4 are refused); the rest of the body
        // is the text, here 41 42, "AB".
        QTest::newRow("device serial") << 16 << QByteArray("024142") << int(Reply::DeviceInfo) << "2:AB";
        QTest::newRow("device empty text") << 16 << QByteArray("03") << int(Reply::DeviceInfo) << "3:";
        QTest::newRow("device no index") << 16 << QByteArray("") << int(Reply::Ignored) << "no index byte";
        QTest::newRow("device index 0") << 16 << QByteArray("0041") << int(Reply::Ignored) << "index out of range";
        QTest::newRow("device index 4") << 16 << QByteArray("0441") << int(Reply::Ignored) << "index out of range";
        // Version indices reach 5; the byte ff is read as Latin-1 ÿ, which the UTF-8 literal c3 bf
        // spells.
        QTest::newRow("version 5") << 17 << QByteArray("05ff") << int(Reply::FirmwareVersion) << "5:\xc3\xbf";
        QTest::newRow("version 6") << 17 << QByteArray("0641") << int(Reply::Ignored) << "index out of range";
        // After 01 03 the four mask bytes come low byte first: 08 00 01 00 is 0x10008, and three
        // bytes are too short.
        QTest::newRow("osd mask") << 18 << QByteArray("010308000100") << int(Reply::OsdMask) << "10008";
        QTest::newRow("osd mask short") << 18 << QByteArray("0103080001") << int(Reply::Ignored) << "OSD mask too short";
        // After 01 04 a two-byte value follows, here 0a 00, that is 0xa.
        QTest::newRow("osd colour") << 18 << QByteArray("01040a00") << int(Reply::OsdColorLanguage) << "a";
        QTest::newRow("osd colour short") << 18 << QByteArray("01040a") << int(Reply::Ignored)
                                          << "OSD colour and language too short";
        QTest::newRow("osd other") << 18 << QByteArray("010500000000") << int(Reply::Ignored) << "unknown OSD state";
        QTest::newRow("osd alone") << 18 << QByteArray("01") << int(Reply::Ignored) << "unknown OSD state";
        // After 02 ten channel bytes are needed; the trailing 11 22 do not fail the parse and are
        // not among the ten shown.
        QTest::newRow("sbus") << 18 << QByteArray("02100201030504060907081122") << int(Reply::SbusChannels)
                              << "10,2,1,3,5,4,6,9,7,8";
        QTest::newRow("sbus short") << 18 << QByteArray("02100201030504060907") << int(Reply::Ignored)
                                    << "SBUS channel map too short";
        QTest::newRow("state other") << 18 << QByteArray("03") << int(Reply::Ignored) << "unknown configuration state";
        QTest::newRow("state empty") << 18 << QByteArray("") << int(Reply::Ignored) << "empty configuration state";
        // Pass-through replies mirror the outbound layout: module byte 0x14 = 20, number 2, then
        // data; fewer than two bytes is refused.
        QTest::newRow("pass-through") << 19 << QByteArray("1402aabb") << int(Reply::PassThrough) << "20/2:aabb";
        QTest::newRow("pass-through no data") << 19 << QByteArray("0100") << int(Reply::PassThrough) << "1/0:";
        QTest::newRow("pass-through short") << 19 << QByteArray("01") << int(Reply::Ignored) << "pass-through reply too short";
        // The upgrade id is classified with no body check; its frame is parsed later by the
        // upgrade.
        QTest::newRow("upgrade") << 0x3001 << QByteArray("") << int(Reply::UpgradeStatus) << "";
        // An unknown id is ignored with an empty reason.
        QTest::newRow("telemetry id") << 20 << QByteArray("00") << int(Reply::Ignored) << "";
    }
    void replies()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, value);
        // The body sits at the end of a heap block of its exact size: a read past it is caught.
        const QByteArray raw = QByteArray::fromHex(body);
        std::vector<uint8_t> exact(raw.begin(), raw.end());
        // An empty body is passed as nullptr with length 0, so no row reads through a dangling
        // pointer.
        const Reply r = ParseReply(uint16_t(id), exact.empty() ? nullptr : exact.data(), int(exact.size()));
        QCOMPARE(int(r.kind), kind);
        QString got;
        switch (r.kind) {
        // Each kind is reduced to one string so that a single column can hold every row's
        // expectation.
        case Reply::Ignored: got = QString::fromLatin1(r.reason); break;
        case Reply::DeviceInfo:
        case Reply::FirmwareVersion:
            got = QString::number(r.index) + ":" + QString::fromLatin1(r.text.data(), int(r.text.size()));
            break;
        case Reply::OsdMask: got = QString::number(r.mask, 16); break;
        case Reply::OsdColorLanguage: got = QString::number(r.value, 16); break;
        case Reply::SbusChannels:
            for (int i = 0; i < 10; ++i)
                got += (i ? "," : "") + QString::number(r.channels[i], 16);
            break;
        case Reply::PassThrough:
            got = QString("%1/%2:%3").arg(r.moduleByte).arg(r.payloadNumber).arg(QString(Hex(r.data)));
            break;
        case Reply::UpgradeStatus: break;
        }
        QCOMPARE(got, value);
        // A negative length never reads.
        QCOMPARE(int(ParseReply(uint16_t(id), exact.data(), -5).kind),
                 id == 0x3001 ? int(Reply::UpgradeStatus) : int(Reply::Ignored));
    }

    // ---- firmware upgrade ------------------------------------------------------------------

    void upgradeSteps()
    {
        // Totals step: first argument, step byte 02, block count 3 as two bytes, size 300 = 0x12C
        // as four bytes, each low byte first.
        QCOMPARE(Hex(fwup::TotalsStep(1, 3, 300)), QByteArray("010203002c010000"));
        QCOMPARE(fwup::FileNameOfPath("/a/b/fw.bin"), std::string("fw.bin"));
        QCOMPARE(fwup::FileNameOfPath("fw.bin"), std::string("fw.bin"));
        QCOMPARE(fwup::BlockCountFor(0), 0ull);
        // Blocks are 128 bytes and a partial last block counts: 256 gives 2 and 257 gives 3.
        QCOMPARE(fwup::BlockCountFor(256), 2ull);
        QCOMPARE(fwup::BlockCountFor(257), 3ull);
        // StateText has text for 11 but none for 14 or -1.
        QVERIFY(fwup::StateText(11) && !fwup::StateText(14) && !fwup::StateText(-1));
    }

    void upgradeSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("blockSizes");
        QTest::newRow("empty") << 0 << QList<int>{};
        // 300 bytes split as 128, 128 and the 44 left over.
        QTest::newRow("300 bytes") << 300 << QList<int>{128, 128, 44};
        QTest::newRow("256 bytes") << 256 << QList<int>{128, 128};
    }
    void upgradeSizes()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, blockSizes);
        Bytes file(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i)
            file[size_t(i)] = uint8_t(i * 7);
        fwup::Upgrade up;
        Bytes step1;
        // Step 1 is the first argument, 01, then the bare file name, with the directory stripped.
        QCOMPARE(up.Start(1, "dir/fw.bin", file.size(), MemoryReader(&file), &step1), fwup::Upgrade::Started);
        QCOMPARE(Hex(step1), QByteArray("0101") + QByteArray("fw.bin").toHex());
        auto r = Status(up, 2);
        QVERIFY(r.showText);
        // Status 2 answers with the totals step, whose first byte is 0 because Start was given 1
        // here.
        QCOMPARE(Hex(r.send), Hex(fwup::TotalsStep(0, uint16_t(blockSizes.size()), uint32_t(size))));
        // States 4 and 7 are passed through only to advance the exchange; their results are not
        // checked.
        Status(up, 4);
        Status(up, 7);
        Bytes received;
        // State 8 sends block 0; each state-6 report of block i+1 counts progress and sends that
        // block, which the loop follows.
        r = Status(up, 8);
        for (int i = 0; i < blockSizes.size(); ++i) {
            QCOMPARE(r.sentBlock, i);
            // Each block frame is a four-byte header (step byte 3, block index low byte first)
            // plus up to 128 data bytes.
            QCOMPARE(int(r.send.size()), 4 + blockSizes[i]);
            QCOMPARE(int(r.send[1]), 3);
            QCOMPARE(int(r.send[2] | (r.send[3] << 8)), i);
            received.insert(received.end(), r.send.begin() + 4, r.send.end());
            r = Status(up, 6, i + 1);
            QVERIFY(r.progress && !r.showText);
            QCOMPARE(int(r.counter), i + 1);
            QCOMPARE(int(r.count), blockSizes.size());
        }
        // The block count itself is asked for: nothing more is sent.
        QVERIFY(r.send.empty());
        QCOMPARE(r.sentBlock, -1);
        QVERIFY(received == file);
        // State 9 closes the file and ends the transfer, yet state 11 still reports success.
        r = Status(up, 9);
        QVERIFY(r.closeFile && !up.Active());
        r = Status(up, 11);
        QVERIFY(r.success && r.showText);
        // Acknowledging success resets the counter to 0.
        up.SuccessAcknowledged();
        QCOMPARE(int(up.Counter()), 0);
    }

    void upgradeFaults()
    {
        Bytes file(1000, 0x5A);
        fwup::Upgrade up;
        Bytes step1;
        // Before any start: nothing is sent, whatever the payload asks.
        auto r = Status(up, 2);
        QVERIFY(r.send.empty());
        QCOMPARE(r.problem, fwup::kNotRunning);
        r = Status(up, 8);
        QVERIFY(r.send.empty());
        QCOMPARE(up.Start(0, "fw.bin", file.size(), MemoryReader(&file), &step1), fwup::Upgrade::Started);

        // Short and unknown frames.
        const uint8_t one[1] = {0};
        r = up.OnStatus(one, 1, 0);
        QVERIFY(!r.parsed && r.problem == fwup::kTooShort && r.send.empty());
        // A null body is refused as too short even with a length of 4.
        r = up.OnStatus(nullptr, 4, 0);
        QCOMPARE(r.problem, fwup::kTooShort);
        const uint8_t shortBlock[3] = {0, 6, 1};
        // A state-6 frame without both block bytes is parsed but neither moves progress nor sends.
        r = up.OnStatus(shortBlock, 3, 0);
        QVERIFY(r.parsed && r.problem == fwup::kBlockReportShort && r.send.empty() && !r.progress);
        r = Status(up, 20);
        QVERIFY(r.problem == fwup::kUnknownState && !r.showText && r.send.empty());

        // Out-of-range request: nothing read or sent, counter kept.
        Status(up, 6, 3);
        // 1000 bytes make 8 blocks, so 8 only ends the transfer and 9 is out of range; the counter
        // stays at 3.
        r = Status(up, 6, 9);
        QVERIFY(r.problem == fwup::kBlockOutOfRange && r.send.empty() && !r.progress);
        QCOMPARE(int(up.Counter()), 3);
        r = Status(up, 6, 0xFFFF);
        QCOMPARE(r.problem, fwup::kBlockOutOfRange);

        // State 13 at block 5, then a fresh start sends block 0 on the next state 8.
        Status(up, 6, 5);
        r = Status(up, 13);
        QVERIFY(r.showText && r.send.empty());
        QCOMPARE(up.Start(0, "fw.bin", file.size(), MemoryReader(&file), &step1), fwup::Upgrade::Started);
        // A new Start after state 13 restarts at block 0 rather than resuming at 5.
        r = Status(up, 8);
        QCOMPARE(r.sentBlock, 0);

        // The file shrinks under the transfer: the short block is not sent.
        file.resize(200);
        // Block 4 starts at byte 512, past the 200 left, so the reader returns -1 and nothing is
        // sent.
        r = Status(up, 6, 4);
        QVERIFY(r.problem == fwup::kReadFailed && r.send.empty());

        // Refused before anything is sent.
        step1.clear();
        // The length limit applies to the name without its directory: 252 characters are refused
        // before any step is built.
        QCOMPARE(up.Start(0, std::string(252, 'n'), 10, MemoryReader(&file), &step1), fwup::Upgrade::NameTooLong);
        QVERIFY(step1.empty() && !up.Active());
        QCOMPARE(up.Start(0, "/x/" + std::string(251, 'n'), 10, MemoryReader(&file), &step1), fwup::Upgrade::Started);
        // 251 name bytes plus the two-byte header give 253.
        QCOMPARE(int(step1.size()), 253);
        // 65535 blocks of 128 bytes is the most a two-byte count holds; one byte more is refused
        // and leaves the upgrade inactive.
        QCOMPARE(up.Start(0, "big.bin", 65535ull * 128 + 1, MemoryReader(&file), &step1), fwup::Upgrade::FileTooLarge);
        QVERIFY(!up.Active());
        QCOMPARE(up.Start(0, "big.bin", 65535ull * 128, MemoryReader(&file), &step1), fwup::Upgrade::Started);
        QCOMPARE(int(up.BlockCount()), 65535);
    }
};

// No QApplication is made: these tests need only the byte functions.
QTEST_APPLESS_MAIN(PaycfgCodecTest)
#include "tst_paycfg_codec.moc"
