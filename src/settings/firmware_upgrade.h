// Firmware upgrade of one payload module over the control link. The payload paces the transfer:
// it reports its state in FirmwareUpgradeStatus frames and asks for each next 128-byte block; the
// program answers with CMD_FW_UPGRADE frames (file name, totals, blocks). This is the
// program's side of that exchange, without Qt: the settings dialog feeds it the status frames,
// sends the data blocks it returns and shows the texts; the file is read through a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fwup {

using Bytes = std::vector<uint8_t>;

constexpr int kBlockSize = 128;
// Step 1 carries the file name after two bytes in a data block of at most 253 bytes.
constexpr int kMaxFileNameBytes = 251;
// Block numbers and the block count are 16-bit.
constexpr uint32_t kMaxBlocks = 65535;

// States the payload reports; 14 and above name no state.
enum State {
    kWaiting = 0, kNameWrong = 1, kNameRight = 2, kTotalsWrong = 3, kTotalsRight = 4,
    kBlockFailed = 5, kBlockDone = 6, kErasing = 7, kWriting = 8, kVerifying = 9,
    kVerifyFailed = 10, kSuccess = 11, kOutOfOrder = 12, kDataCheckFailed = 13, kStateCount = 14
};
// The untranslated (source-language) status text of a state; nullptr for 14 and above.
const char* StateText(int state);

// Step bodies (data after the 0x3000 identifier).
Bytes FileNameStep(uint8_t module, const std::string& latin1Name);
Bytes TotalsStep(uint8_t module, uint16_t blockCount, uint32_t fileSize);
Bytes BlockStep(uint8_t module, uint16_t block, const uint8_t* bytes, int count);
// The part of a path after its last '/' (the whole path when it has none).
std::string FileNameOfPath(const std::string& path);
// Blocks of a file of `size` bytes: size / 128 rounded up.
uint64_t BlockCountFor(uint64_t size);

// Reads up to `max` bytes of the firmware file at `offset` into dst; returns the count read or a
// negative number on an error.
using BlockReader = std::function<int(uint64_t offset, uint8_t* dst, int max)>;

// Why a status frame was not (fully) acted on.
enum Problem {
    kNoProblem,
    kTooShort,          // no state byte
    kBlockReportShort,  // state 6 without its block number
    kUnknownState,      // 14 or above: only logged
    kNotRunning,        // totals or a block asked for while no upgrade runs (no file open)
    kBlockOutOfRange,   // state 6 naming a block beyond the block count
    kReadFailed,        // the firmware file could not be read in full (changed or unreadable)
};
// A short English description for the log.
const char* ProblemText(Problem problem);

// What to do for one status frame, in the order the dialog carries it out.
struct Reaction {
    bool parsed = false;          // the frame had a state byte (state is valid)
    int state = -1;
    Problem problem = kNoProblem; // a malformed, unexpected or out-of-range frame: why nothing
                                  // or less than asked was done
    bool showText = false;        // states 0..13 except 6: show StateText(state)
    bool progress = false;        // state 6: show counter / count
    uint16_t counter = 0;
    uint16_t count = 0;
    Bytes send;                   // a step to send at once (empty: none)
    int sentBlock = -1;           // the block in `send` (-1: it is no block)
    int readSize = 0;             // file bytes read for that block
    bool closeFile = false;       // state 9
    bool success = false;         // state 11: tell the operator, then call SuccessAcknowledged
};

class Upgrade {
public:
    enum StartResult { Started, NameTooLong, FileTooLarge };

    // Begins an upgrade of a file of `fileSize` bytes named by `path` (only its last component is
    // sent, as Latin-1 bytes given here): the block counter goes to 0 and step 1 is put in
    // *step1. A name or file too big for the frames is refused and nothing is kept running.
    StartResult Start(uint8_t module, const std::string& latin1Path, uint64_t fileSize,
                      BlockReader reader, Bytes* step1);
    // Reacts to one FirmwareUpgradeStatus body; `module` is the module byte for any step built.
    Reaction OnStatus(const uint8_t* body, int length, uint8_t module);
    // After the success message is closed.
    void SuccessAcknowledged() { m_counter = 0; }
    // Ends the transfer (file closed); later block requests send nothing.
    void Stop();

    bool Active() const { return bool(m_reader); }
    uint16_t Counter() const { return m_counter; }
    uint16_t BlockCount() const { return m_blockCount; }
    uint32_t FileSize() const { return m_fileSize; }

private:
    BlockReader m_reader;
    uint16_t m_counter = 0;
    uint16_t m_blockCount = 0;
    uint32_t m_fileSize = 0;
};

} // namespace fwup
