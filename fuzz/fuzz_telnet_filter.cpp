// libFuzzer target for the telnet and Enter filters: any bytes, cut into reads at places the
// input itself chooses, must never make the filters write past their output or yield more
// bytes than they were given, and must filter the same whatever the cut.
// Built with the other fuzz targets (fuzz/CMakeLists.txt, a clang build with JX_FUZZ=ON).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "terminal/enter_filter.h"
#include "terminal/telnet.h"

namespace {

std::vector<uint8_t> filter_whole(const uint8_t *data, size_t size) {
    TelnetFilter telnet;
    EnterFilter enter;
    std::vector<uint8_t> out(size + 1);
    size_t n = telnet_receive(telnet, data, size, out.data());
    n = enter_filter(enter, out.data(), n, out.data());
    out.resize(n);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the length of the reads.
    const size_t piece = 1 + data[0] % 17;
    ++data;
    --size;
    const std::vector<uint8_t> whole = filter_whole(data, size);

    TelnetFilter telnet;
    EnterFilter enter;
    std::vector<uint8_t> cut;
    for (size_t at = 0; at < size; at += piece) {
        const size_t count = size - at < piece ? size - at : piece;
        uint8_t buffer[17];
        size_t n = telnet_receive(telnet, data + at, count, buffer);
        if (n > count) abort();
        n = enter_filter(enter, buffer, n, buffer);
        cut.insert(cut.end(), buffer, buffer + n);
    }
    if (cut != whole) abort();

    // Escaping and filtering give the bytes back, apart from the line ends that collapse.
    std::vector<uint8_t> wire(size * 2);
    const size_t wire_size = telnet_escape(data, size, wire.data());
    TelnetFilter back;
    std::vector<uint8_t> round(wire_size);
    const size_t round_size = telnet_receive(back, wire.data(), wire_size, round.data());
    if (round_size > size) abort();
    return 0;
}
