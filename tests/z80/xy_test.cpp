// DD and FD: index instructions, byte halves, ignored prefixes and the DD CB / FD CB
// group.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "z80_steps.h"

namespace {

// Each case runs twice, with bytes in place and through page handlers. Fields left at -1 stay
// unchecked. LD IY,nn checks that IX keeps 0xFFFF, its value after z80_reset. The displacement is
// signed: in INC (IX-1), 0xFF turns 0x1000 into 0x0FFF. In LD A,(IX+1), 0xFFFF+1 wraps to 0x0000,
// which holds the DD prefix, so A becomes 0xDD. In ADD IX,IX, 0x8000+0x8000 leaves IX at 0 and
// sets carry, turning F from 0xC4 to 0xC5.
TEST(Z80Index, Instructions) {
    run_step_cases({
        {"LD IX,nn", {0xDD, 0x21, 0x34, 0x12}, {}, {}, {.ix = 0x1234, .iy = 0xFFFF, .pc = 4}, {}, 14},
        {"LD IY,nn leaves IX", {0xFD, 0x21, 0x34, 0x12}, {}, {}, {.ix = 0xFFFF, .iy = 0x1234, .pc = 4}, {}, 14},
        {"INC (IX-1)", {0xDD, 0x34, 0xFF}, {.af = 0x0000, .ix = 0x1000}, {{0x0FFF, 0x41}}, {.af = 0x0000, .pc = 3},
         {{0x0FFF, 0x42}}, 23},
        {"LD A,(IX+1) wraps to 0x0000", {0xDD, 0x7E, 0x01}, {.ix = 0xFFFF}, {}, {.af = 0xDD40}, {}, 19},
        {"LD B,IXH", {0xDD, 0x44}, {.bc = 0x0000, .ix = 0xAB12}, {}, {.bc = 0xAB00, .pc = 2}, {}, 9},
        {"LD IXH,IXH changes nothing", {0xDD, 0x64}, {.ix = 0xAB12}, {}, {.ix = 0xAB12, .pc = 2}, {}, 9},
        {"LD IYL,n", {0xFD, 0x2E, 0x5A}, {.iy = 0x1234}, {}, {.iy = 0x125A, .pc = 3}, {}, 9},
        {"LD H,(IX+d) loads plain H", {0xDD, 0x66, 0x02}, {.hl = 0x1111, .ix = 0x4000}, {{0x4002, 0x77}},
         {.hl = 0x7711, .ix = 0x4000}, {}, 19},
        {"LD (IX+d),H stores plain H", {0xDD, 0x74, 0x03}, {.hl = 0x9911, .ix = 0x4000}, {}, {.ix = 0x4000},
         {{0x4003, 0x99}}, 19},
        {"LD (IX+d),n reads d first", {0xDD, 0x36, 0x02, 0x77}, {.ix = 0x4000}, {}, {.pc = 4}, {{0x4002, 0x77}}, 19},
        {"ADD IX,IX", {0xDD, 0x29}, {.af = 0x00C4, .ix = 0x8000}, {}, {.af = 0x00C5, .ix = 0x0000}, {}, 15},
        {"ADD A,IYL", {0xFD, 0x85}, {.af = 0x1000, .iy = 0x0020}, {}, {.af = 0x3000}, {}, 9},
        {"CP (IY+d)", {0xFD, 0xBE, 0x10}, {.af = 0x4200, .iy = 0x4000}, {{0x4010, 0x42}}, {.af = 0x4242}, {}, 19},
        {"PUSH IX", {0xDD, 0xE5}, {.ix = 0x1234, .sp = 0x8000}, {}, {.sp = 0x7FFE}, {{0x7FFE, 0x34}, {0x7FFF, 0x12}}, 15},
        {"POP IY", {0xFD, 0xE1}, {.sp = 0x8000}, {{0x8000, 0x34}, {0x8001, 0x12}}, {.iy = 0x1234, .sp = 0x8002}, {}, 14},
        {"EX (SP),IX", {0xDD, 0xE3}, {.ix = 0xBEEF, .sp = 0x8000}, {{0x8000, 0x34}, {0x8001, 0x12}}, {.ix = 0x1234},
         {{0x8000, 0xEF}, {0x8001, 0xBE}}, 23},
        {"JP (IY)", {0xFD, 0xE9}, {.iy = 0x4321}, {}, {.pc = 0x4321}, {}, 8},
        {"LD SP,IX", {0xDD, 0xF9}, {.ix = 0x4321}, {}, {.sp = 0x4321}, {}, 10},
        {"LD (nn),IY", {0xFD, 0x22, 0x00, 0x50}, {.iy = 0x1234}, {}, {.pc = 4}, {{0x5000, 0x34}, {0x5001, 0x12}}, 20},
    });
}

// In DD CB d op, the displacement comes before the final opcode. RLC, SET and RES also copy their
// result into the register in the low three bits, unless those bits are 6. BIT copies nothing in
// either encoding. For example, RLC turns 0x81 into 0x03 with carry and even parity (F 0x05). RES
// 7,(IY-1) reads 0x3FFF, clears 0xFF to 0x7F and also writes 0x7F into L.
TEST(Z80Index, BitGroup) {
    run_step_cases({
        {"RLC (IX+d) changes only memory", {0xDD, 0xCB, 0x05, 0x06}, {.af = 0x0000, .bc = 0x1234, .ix = 0x4000},
         {{0x4005, 0x81}}, {.af = 0x0005, .bc = 0x1234, .pc = 4}, {{0x4005, 0x03}}, 23},
        {"RLC (IX+d) also into B", {0xDD, 0xCB, 0x05, 0x00}, {.af = 0x0000, .bc = 0x1234, .ix = 0x4000},
         {{0x4005, 0x81}}, {.af = 0x0005, .bc = 0x0334}, {{0x4005, 0x03}}, 23},
        {"BIT 0,(IX+d)", {0xDD, 0xCB, 0x05, 0x46}, {.af = 0x0000, .bc = 0x1234, .ix = 0x4000}, {{0x4005, 0x01}},
         {.af = 0x0010, .bc = 0x1234}, {{0x4005, 0x01}}, 20},
        {"BIT 0,(IX+d) in the B encoding writes nothing", {0xDD, 0xCB, 0x05, 0x40},
         {.af = 0x0000, .bc = 0x1234, .ix = 0x4000}, {{0x4005, 0x01}}, {.af = 0x0010, .bc = 0x1234},
         {{0x4005, 0x01}}, 20},
        {"SET 0,(IX+d) with A", {0xDD, 0xCB, 0x05, 0xC7}, {.af = 0x0000, .ix = 0x4000}, {{0x4005, 0x10}},
         {.af = 0x1100}, {{0x4005, 0x11}}, 23},
        {"RES 7,(IY-1) with L", {0xFD, 0xCB, 0xFF, 0xBD}, {.hl = 0x0000, .iy = 0x4000}, {{0x3FFF, 0xFF}},
         {.hl = 0x007F}, {{0x3FFF, 0x7F}}, 23},
    });
}

// The opcodes that mean something after DD or FD; every other one is an ignored prefix.
const std::set<int> INDEXED = {
    0x09, 0x19, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x34, 0x35, 0x36, 0x39,
    0x44, 0x45, 0x46, 0x4C, 0x4D, 0x4E, 0x54, 0x55, 0x56, 0x5C, 0x5D, 0x5E, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65,
    0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x77, 0x7C,
    0x7D, 0x7E, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x94, 0x95, 0x96, 0x9C, 0x9D, 0x9E, 0xA4, 0xA5, 0xA6, 0xAC,
    0xAD, 0xAE, 0xB4, 0xB5, 0xB6, 0xBC, 0xBD, 0xBE, 0xCB, 0xE1, 0xE3, 0xE5, 0xE9, 0xF9,
};

// The three bytes after the opcode serve as displacement or operands, so indexed forms have
// something to read. The registers get distinct values so that any change shows. IX and IY point
// at 0x3000 and 0x5000, away from the code at 0x0000.
void place_grid_state(uint8_t prefix, uint8_t op) {
    start_flat({prefix, op, 0x05, 0x11, 0x22});
    z80_context_t& c = z80_context;
    c.af = 0x1200;
    c.bc = 0x3456;
    c.de = 0x789A;
    c.hl = 0xBCDE;
    c.ix = 0x3000;
    c.iy = 0x5000;
    c.sp = 0x8000;
}

// Every opcode outside INDEXED must stop after the prefix alone and leave registers and all 64 KB
// of RAM untouched. Opcodes in INDEXED are only required to go past the prefix. ram_before is
// static so the 64 KB copy stays off the stack.
TEST(Z80Index, IgnoredPrefixGrid) {
    static uint8_t ram_before[0x10000];
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (int op = 0; op < 256; op++) {
            SCOPED_TRACE(testing::Message() << std::hex << int(prefix) << " " << op);
            place_grid_state(prefix, uint8_t(op));
            z80_context_t before = z80_context;
            std::memcpy(ram_before, flat_ram, sizeof flat_ram);
            int32_t used = z80_execute(0);
            const z80_context_t& c = z80_context;
            if (INDEXED.count(op)) {
                // These are loose checks; the exact effects of the indexed forms are tested case
                // by case above.
                EXPECT_NE(c.pc, 1);
                EXPECT_NE(used, 4);
                continue;
            }
            // Only the prefix ran: PC on the byte after it, 4 T-states, R counted twice.
            EXPECT_EQ(c.pc, 1);
            EXPECT_EQ(used, 4);
            EXPECT_EQ(c.r, 2);
            EXPECT_EQ(c.af, before.af);
            EXPECT_EQ(c.bc, before.bc);
            EXPECT_EQ(c.de, before.de);
            EXPECT_EQ(c.hl, before.hl);
            EXPECT_EQ(c.ix, before.ix);
            EXPECT_EQ(c.iy, before.iy);
            EXPECT_EQ(c.sp, before.sp);
            EXPECT_EQ(std::memcmp(ram_before, flat_ram, sizeof flat_ram), 0);
        }
    }
}

// A lone prefix is a step of its own, and the second z80_execute decodes the next byte as if
// nothing came before. So DD DD 21 and FD DD 21 both finish as LD IX,nn in 4 then 14 T-states with
// PC at 5. DD 06 42 runs the plain 7-T-state LD B,n.
TEST(Z80Index, PrefixRunsTheNextByteAfresh) {
    struct afresh_case {
        const char* name;
        std::vector<uint8_t> code;
        uint16_t pc_between;
        int32_t first, second;
        uint16_t pc_after;
        uint16_t ix;
    };
    const afresh_case cases[] = {
        {"DD NOP", {0xDD, 0x00}, 1, 4, 4, 2, 0xFFFF},
        {"DD DD LD IX,nn", {0xDD, 0xDD, 0x21, 0x34, 0x12}, 1, 4, 14, 5, 0x1234},
        {"FD DD LD IX,nn", {0xFD, 0xDD, 0x21, 0x34, 0x12}, 1, 4, 14, 5, 0x1234},
        {"DD LD B,n uses B", {0xDD, 0x06, 0x42}, 1, 4, 7, 3, 0xFFFF},
    };
    for (const afresh_case& ac : cases) {
        SCOPED_TRACE(ac.name);
        start_flat(ac.code);
        EXPECT_EQ(z80_execute(0), ac.first);
        EXPECT_EQ(z80_context.pc, ac.pc_between);
        EXPECT_EQ(z80_execute(0), ac.second);
        EXPECT_EQ(z80_context.pc, ac.pc_after);
        EXPECT_EQ(z80_context.ix, ac.ix);
    }
}

// The FD table is the DD table with IY in place of IX, handler for handler.
TEST(Z80Index, FdMirrorsDdWithIy) {
    // ram_dd is static so its 64 KB stays off the stack.
    static uint8_t ram_dd[0x10000];
    // Each of the 512 forms runs once under DD with IX=0x3010 and once under FD with IY=0x3010.
    // The results must match with IX and IY swapped.
    for (int op = 0; op < 256 + 256; op++) {
        // 0-255: DD op; 256-511: DD CB d op.
        std::vector<uint8_t> tail = op < 256 ? std::vector<uint8_t>{uint8_t(op), 0x05, 0x11}
                                             : std::vector<uint8_t>{0xCB, 0x05, uint8_t(op - 256)};
        SCOPED_TRACE(testing::Message() << std::hex << op);
        auto run = [&](uint8_t prefix, uint16_t ix, uint16_t iy) {
            std::vector<uint8_t> code = {prefix};
            code.insert(code.end(), tail.begin(), tail.end());
            start_flat(code);
            // Varied bytes at 0x3000 and around the stack at 0x7F80 let loads through index+5
            // (0x3015) and pops show which address was read.
            for (int i = 0; i < 0x100; i++) {
                flat_ram[0x3000 + i] = uint8_t(i * 7 + 1);
                flat_ram[0x7F00 + i] = uint8_t(i * 13 + 3);
            }
            z80_context.af = 0x1200;
            z80_context.bc = 0x3456;
            z80_context.sp = 0x7F80;
            z80_context.ix = ix;
            z80_context.iy = iy;
            return z80_execute(0);
        };
        // The unused index register holds 0x6543, so a handler reading the wrong one reaches other
        // memory and the comparison fails.
        int32_t used_dd = run(0xDD, 0x3010, 0x6543);
        z80_context_t dd = z80_context;
        std::memcpy(ram_dd, flat_ram, sizeof flat_ram);
        int32_t used_fd = run(0xFD, 0x6543, 0x3010);
        const z80_context_t& fd = z80_context;
        EXPECT_EQ(used_dd, used_fd);
        EXPECT_EQ(dd.pc, fd.pc);
        EXPECT_EQ(dd.af, fd.af);
        EXPECT_EQ(dd.bc, fd.bc);
        EXPECT_EQ(dd.sp, fd.sp);
        EXPECT_EQ(dd.ix, fd.iy);
        EXPECT_EQ(dd.iy, fd.ix);
        // Byte 0 is left out because it holds the prefix itself, DD in one run and FD in the
        // other.
        EXPECT_EQ(std::memcmp(ram_dd + 1, flat_ram + 1, sizeof flat_ram - 1), 0);
    }
}

}  // namespace
