// Reply bodies as the payload may send them: every configuration reply layout, and a run of
// firmware upgrade status frames against an upgrade of a small in-memory file. Input: records of
// [id low, id high, length, body...].
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "firmware_upgrade.h"
#include "payload_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(1000);
    for (size_t i = 0; i < file.size(); ++i)
        file[i] = uint8_t(i);
    fwup::Upgrade up;
    fwup::Bytes step;
    up.Start(0, "fw.bin", file.size(),
             [&file](uint64_t offset, uint8_t* dst, int max) -> int {
                 if (offset > file.size())
                     return -1;
                 const size_t n = std::min(size_t(max), size_t(file.size() - offset));
                 std::memcpy(dst, file.data() + offset, n);
                 return int(n);
             },
             &step);
    size_t p = 0;
    while (p + 3 <= size) {
        const uint16_t id = uint16_t(data[p] | (data[p + 1] << 8));
        const size_t len = std::min(size_t(data[p + 2]), size - p - 3);
        // The body in its own exact-size block so that a read past it is caught.
        std::vector<uint8_t> body(data + p + 3, data + p + 3 + len);
        const uint8_t* b = body.empty() ? nullptr : body.data();
        const paycfg::Reply r = paycfg::ParseReply(id, b, int(len));
        if (r.kind == paycfg::Reply::UpgradeStatus || (id & 1)) {
            const fwup::Reaction re = up.OnStatus(b, int(len), 1);
            if (re.sentBlock >= 0 && re.send.size() > size_t(4 + fwup::kBlockSize))
                __builtin_trap();
        }
        p += 3 + len;
    }
    return 0;
}
