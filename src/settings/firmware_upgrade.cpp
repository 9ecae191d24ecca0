/*
 * Builds the upgrade's step bodies and follows the payload's status reports. Start checks that the
 * name and block count fit the frames, keeps the file reader and returns step 1 (the file name).
 * OnStatus then answers state 2 with the totals step and states 6 and 8 with the block at the
 * counter, read through the reader. State 9 drops the reader, so later block requests report
 * kNotRunning. The block counter is the only progress kept between frames: Start and
 * SuccessAcknowledged reset it, and a state 6 report sets it.
 */
#include "firmware_upgrade.h"

#include "link_frames.h"

// The texts are translated by the settings dialog; the marker lets the translation tools find
// them without pulling Qt into this file.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, text) text
#endif

namespace fwup {

namespace {

// Indexed by the State value, so the entries must stay in the enum's order.
const char* const kStateTexts[kStateCount] = {
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "等待固件升级"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "文件名匹配错误"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "文件名匹配正确"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "总帧数和总字节数接收错误"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "总帧数和总字节数接收正确"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "当前程序帧传送失败"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "当前程序帧传送成功"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "正在擦除flash"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "正在写flash"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "flash擦写完毕，开始校验"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "校验错误，升级失败，请重新升级"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "校验正确，升级成功，重启生效"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "请按升级流程传输文件，请勿越级处理"),
    QT_TRANSLATE_NOOP("PlayerSettingsDlg", "升级数据内容检验错误，退出升级"),
};


} // namespace

const char* ProblemText(Problem problem)
{
    switch (problem) {
    case kNoProblem: return "";
    case kTooShort: return "status frame too short";
    case kBlockReportShort: return "block report without its block number";
    case kUnknownState: return "unknown upgrade state";
    case kNotRunning: return "no upgrade is running";
    case kBlockOutOfRange: return "block request beyond the block count";
    case kReadFailed: return "firmware file could not be read";
    }
    return "";
}

const char* StateText(int state)
{
    // States outside 0..13 get nullptr, never a read past the table.
    return state >= 0 && state < kStateCount ? kStateTexts[state] : nullptr;
}

Bytes FileNameStep(uint8_t module, const std::string& latin1Name)
{
    Bytes b{module, 1};
    b.insert(b.end(), latin1Name.begin(), latin1Name.end());
    return b;
}

Bytes TotalsStep(uint8_t module, uint16_t blockCount, uint32_t fileSize)
{
    // Module, step 2, the block count, then the 32-bit size as its low and its high 16 bits; a
    // 70,000-byte file gives 547 blocks, low half 4464, high half 1.
    Bytes b{module, 2};
    wire::AppendU16(&b, blockCount);
    wire::AppendU16(&b, uint16_t(fileSize));
    wire::AppendU16(&b, uint16_t(fileSize >> 16));
    return b;
}

Bytes BlockStep(uint8_t module, uint16_t block, const uint8_t* bytes, int count)
{
    Bytes b{module, 3};
    wire::AppendU16(&b, block);
    // Without data the body holds only the module, step 3 and the block number.
    if (bytes && count > 0)
        b.insert(b.end(), bytes, bytes + count);
    return b;
}

std::string FileNameOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

uint64_t BlockCountFor(uint64_t size)
{
    // Rounds up: 300 bytes give (300 + 127) / 128 = 3 blocks, and an empty file gives 0.
    return (size + kBlockSize - 1) / kBlockSize;
}

Upgrade::StartResult Upgrade::Start(uint8_t module, const std::string& latin1Path, uint64_t fileSize,
                                    BlockReader reader, Bytes* step1)
{
    // Stopping first means a refused start leaves no earlier reader active.
    Stop();
    m_counter = 0;
    const std::string name = FileNameOfPath(latin1Path);
    if (name.size() > size_t(kMaxFileNameBytes))
        return NameTooLong;
    const uint64_t blocks = BlockCountFor(fileSize);
    // The limit is 65535 × 128 = 8,388,480 bytes, which also keeps the size within 32 bits.
    if (blocks > kMaxBlocks)
        return FileTooLarge;
    m_blockCount = uint16_t(blocks);
    m_fileSize = uint32_t(fileSize);
    m_reader = std::move(reader);
    if (step1)
        *step1 = FileNameStep(module, name);
    return Started;
}

void Upgrade::Stop()
{
    m_reader = nullptr;
}

Reaction Upgrade::OnStatus(const uint8_t* body, int length, uint8_t module)
{
    Reaction r;
    if (!body || length < 2) {
        r.problem = kTooShort;
        return r;
    }
    r.parsed = true;
    r.state = body[1];
    if (r.state >= kStateCount) {
        r.problem = kUnknownState;
        return r;
    }
    // A state 6 report carries its block number in bytes 2 and 3.
    if (r.state == kBlockDone && length < 4) {
        r.problem = kBlockReportShort;
        return r;
    }

    if (r.state == kNameRight) {
        if (Active())
            r.send = TotalsStep(module, m_blockCount, m_fileSize);
        else
            r.problem = kNotRunning;
    }
    r.showText = r.state != kBlockDone;

    if (r.state == kBlockDone) {
        const uint16_t block = wire::GetU16(body + 2);
        // A number equal to the block count is accepted: the check below then sends nothing, since
        // every block is through.
        if (block > m_blockCount) {
            r.problem = kBlockOutOfRange;
            return r;
        }
        // The reported number becomes the block sent next.
        m_counter = block;
        r.progress = true;
        r.counter = m_counter;
        r.count = m_blockCount;
    }

    if ((r.state == kBlockDone || r.state == kWriting) && m_counter < m_blockCount) {
        if (!Active()) {
            r.problem = kNotRunning;
        } else {
            const uint64_t offset = uint64_t(m_counter) * kBlockSize;
            const uint64_t left = m_fileSize > offset ? m_fileSize - offset : 0;
            // The last block may be short: for a 300-byte file at counter 2 the offset is 256, so
            // 44 bytes are asked for.
            const int want = int(left < uint64_t(kBlockSize) ? left : uint64_t(kBlockSize));
            uint8_t buf[kBlockSize];
            const int got = m_reader(offset, buf, want);
            r.readSize = got;
            if (got != want) {
                // A file that changed or cannot be read any more is not sent as it is.
                r.problem = kReadFailed;
            } else {
                r.send = BlockStep(module, m_counter, buf, got);
                r.sentBlock = m_counter;
            }
        }
    }

    // Verification has begun, so the file is no longer needed; the dialog closes it and any later
    // block request is refused.
    if (r.state == kVerifying) {
        r.closeFile = true;
        Stop();
    }
    if (r.state == kSuccess)
        r.success = true;
    return r;
}

} // namespace fwup
