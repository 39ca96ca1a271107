// The DD (IX) and FD (IY) groups, one template for both. Beside the documented index
// instructions, the byte halves of the index register stand in for H and L in the
// register forms of INC, DEC, LD and the ALU. A prefix in front of any other opcode is
// ignored: it costs 4 T-states and the byte after it runs afresh as its own instruction.
#include <utility>

#include "z80/z80_ops.h"

using namespace z80_ops;

namespace {

constexpr bool is_half(int r) { return r == 4 || r == 5; }

template <int XY, int OP> void z80_xy() {
    constexpr int x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1;
    z80_context_t& c = ctx();
    uint16_t& xy = pair_hl<XY>();
    if constexpr (x == 0 && z == 1 && (y & 1)) {  // ADD xy,rp
        add16(xy, rp<p, XY>());
    } else if constexpr (OP == 0x21) {
        xy = imm16();
    } else if constexpr (OP == 0x22) {
        wr16(imm16(), xy);
    } else if constexpr (OP == 0x2A) {
        xy = rd16(imm16());
    } else if constexpr (OP == 0x23) {
        xy = uint16_t(xy + 1);
    } else if constexpr (OP == 0x2B) {
        xy = uint16_t(xy - 1);
    } else if constexpr (OP == 0x24 || OP == 0x2C) {
        set_r<y, XY>(inc8(get_r<y, XY>()));
    } else if constexpr (OP == 0x25 || OP == 0x2D) {
        set_r<y, XY>(dec8(get_r<y, XY>()));
    } else if constexpr (OP == 0x26 || OP == 0x2E) {
        set_r<y, XY>(imm8());
    } else if constexpr (OP == 0x34) {
        uint16_t a = xy_address<XY>();
        wr(a, inc8(rd(a)));
    } else if constexpr (OP == 0x35) {
        uint16_t a = xy_address<XY>();
        wr(a, dec8(rd(a)));
    } else if constexpr (OP == 0x36) {  // d comes before n
        uint16_t a = xy_address<XY>();
        wr(a, imm8());
    } else if constexpr (x == 1 && OP != 0x76 && z == 6) {  // LD r,(xy+d) with plain H, L
        uint16_t a = xy_address<XY>();
        set_r<y>(rd(a));
    } else if constexpr (x == 1 && OP != 0x76 && y == 6) {  // LD (xy+d),r with plain H, L
        uint16_t a = xy_address<XY>();
        wr(a, get_r<z>());
    } else if constexpr (x == 1 && (is_half(y) || is_half(z))) {
        set_r<y, XY>(get_r<z, XY>());
    } else if constexpr (x == 2 && z == 6) {
        alu<y>(rd(xy_address<XY>()));
    } else if constexpr (x == 2 && is_half(z)) {
        alu<y>(get_r<z, XY>());
    } else if constexpr (OP == 0xCB) {
        // R is not counted for d and op: the whole instruction adds 2.
        z80_xy_address = xy_address<XY>();
        uint8_t op = imm8();
        z80_budget -= z80_cycles_xycb[op];
        z80_table_xycb[op]();
    } else if constexpr (OP == 0xE1) {
        xy = pop();
    } else if constexpr (OP == 0xE3) {
        uint16_t v = rd16(c.sp);
        wr16(c.sp, xy);
        xy = v;
    } else if constexpr (OP == 0xE5) {
        push(xy);
    } else if constexpr (OP == 0xE9) {
        c.pc = xy;
    } else if constexpr (OP == 0xF9) {
        c.sp = xy;
    } else {
        // The next pass of the run loop fetches the byte again, counting R once more.
        c.pc = uint16_t(c.pc - 1);
    }
}

template <int XY, size_t... I>
constexpr z80_handler_table make_xy_table(std::index_sequence<I...>) {
    return {{&z80_xy<XY, int(I)>...}};
}

}  // namespace

const z80_handler_table z80_table_dd = make_xy_table<1>(std::make_index_sequence<256>());
const z80_handler_table z80_table_fd = make_xy_table<2>(std::make_index_sequence<256>());
