// The CB group: shifts and rotates, BIT, RES and SET on r[z].
#include <utility>

#include "z80/z80_ops.h"

using namespace z80_ops;

namespace {

template <int OP> void z80_cb() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    if constexpr (x == 0) set_r<z>(shift<y>(get_r<z>()));
    else if constexpr (x == 1) bit<y>(get_r<z>());
    else if constexpr (x == 2) set_r<z>(uint8_t(get_r<z>() & ~(1 << y)));
    else set_r<z>(uint8_t(get_r<z>() | (1 << y)));
}

// DD CB d op and FD CB d op act on the byte at z80_xy_address. The shifts, RES and SET
// write the result back and, for z other than 6, also copy it into r[z].
template <int OP> void z80_xycb() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    uint16_t address = uint16_t(z80_xy_address);
    uint8_t m = rd(address);
    if constexpr (x == 1) {
        bit<y>(m);
    } else {
        uint8_t r;
        if constexpr (x == 0) r = shift<y>(m);
        else if constexpr (x == 2) r = uint8_t(m & ~(1 << y));
        else r = uint8_t(m | (1 << y));
        wr(address, r);
        if constexpr (z != 6) set_r<z>(r);
    }
}

template <size_t... I>
constexpr z80_handler_table make_cb_table(std::index_sequence<I...>) {
    return {{&z80_cb<int(I)>...}};
}

template <size_t... I>
constexpr z80_handler_table make_xycb_table(std::index_sequence<I...>) {
    return {{&z80_xycb<int(I)>...}};
}

}  // namespace

const z80_handler_table z80_table_cb = make_cb_table(std::make_index_sequence<256>());
const z80_handler_table z80_table_xycb = make_xycb_table(std::make_index_sequence<256>());
