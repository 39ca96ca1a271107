// How the handlers of lines 0-4 reach memory: a long written to -(An) arrives at a
// port as two words, low word first; every other long as one; reads go through the
// fetch handlers, writes into work RAM go around the page tables.
#include <vector>

#include "line04_fixture.h"

namespace {

// One recorded bus access. The defaulted == compares kind, address, value and size, so expected
// lists can be compared entry by entry.
struct access {
    char kind;  // 'r' read, 'w' write
    uint32_t address;
    uint32_t value;
    int size;
    bool operator==(const access&) const = default;
};

// Filled by the port handlers in call order; StoreTest::SetUp empties it.
std::vector<access> accesses;

// A port on page 0xC00 (where the VDP sits) that records what reaches it. Reads
// answer 0x5555... so that read-modify-write results are known.
uint8_t port_read_byte(uint32_t a) {
    accesses.push_back({'r', a, 0x55, 1});
    return 0x55;
}
uint16_t port_read_word(uint32_t a) {
    accesses.push_back({'r', a, 0x5555, 2});
    return 0x5555;
}
uint32_t port_read_long(uint32_t a) {
    accesses.push_back({'r', a, 0x55555555, 4});
    return 0x55555555;
}
void port_write_byte(uint32_t a, uint8_t v) { accesses.push_back({'w', a, v, 1}); }
void port_write_word(uint32_t a, uint16_t v) { accesses.push_back({'w', a, v, 2}); }
void port_write_long(uint32_t a, uint32_t v) { accesses.push_back({'w', a, v, 4}); }

// Points all six fetch and store slots of one 4 KB page (address >> 12) at the recorders, so any
// access the step makes there is logged.
void install_port(int page) {
    mem68k_fetch_byte_table[page] = port_read_byte;
    mem68k_fetch_word_table[page] = port_read_word;
    mem68k_fetch_long_table[page] = port_read_long;
    mem68k_store_byte_table[page] = port_write_byte;
    mem68k_store_word_table[page] = port_write_word;
    mem68k_store_long_table[page] = port_write_long;
}

struct port_case {
    const char* name;
    std::vector<uint16_t> code;
    std::vector<access> want;  // with A1 = 0xC00008 and D0 = 0x11223344
};

// With A1 = 0xC00008, -(A1) forms address 0xC00004. Read-modify-write longs read one long and then
// write the result as two words, low word first. ORI.L #0x0F0F0F0F turns 0x55555555 into
// 0x5F5F5F5F, SUBI.L #1 gives 0x55555554 (0x5554 at 0xC00006, then 0x5555), and NEG gives
// 0xAAAAAAAB. BCHG #1 gives 0x55 ^ 0x02 = 0x57, and TAS sets bit 7, giving 0xD5. MOVEM.L with mask
// 0xC000 in -(A1) form stores D1 at 0xC00004 first, then D0 at 0xC00000.
const port_case PORT_CASES[] = {
    {"MOVE.L D0,-(A1)", {0x2300}, {{'w', 0xC00006, 0x3344, 2}, {'w', 0xC00004, 0x1122, 2}}},
    {"MOVE.L D0,(A1)", {0x2280}, {{'w', 0xC00008, 0x11223344, 4}}},
    {"MOVE.L D0,d16(A1)", {0x2340, 0x0004}, {{'w', 0xC0000C, 0x11223344, 4}}},
    {"MOVE.L D0,(A1)+", {0x22C0}, {{'w', 0xC00008, 0x11223344, 4}}},
    {"MOVE.W D0,-(A1)", {0x3300}, {{'w', 0xC00006, 0x3344, 2}}},
    {"MOVE.L -(A1),D1 reads one long", {0x2221}, {{'r', 0xC00004, 0x55555555, 4}}},
    {"ORI.L #0x0F0F0F0F,-(A1)", {0x00A1, 0x0F0F, 0x0F0F},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0x5F5F, 2}, {'w', 0xC00004, 0x5F5F, 2}}},
    {"ANDI.L #0xFFFF0000,-(A1)", {0x02A1, 0xFFFF, 0x0000},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0x0000, 2}, {'w', 0xC00004, 0x5555, 2}}},
    {"SUBI.L #1,-(A1)", {0x04A1, 0x0000, 0x0001},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0x5554, 2}, {'w', 0xC00004, 0x5555, 2}}},
    {"ADDI.L #0x00010001,-(A1)", {0x06A1, 0x0001, 0x0001},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0x5556, 2}, {'w', 0xC00004, 0x5556, 2}}},
    {"EORI.L #0xFFFFFFFF,-(A1)", {0x0AA1, 0xFFFF, 0xFFFF},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0xAAAA, 2}, {'w', 0xC00004, 0xAAAA, 2}}},
    {"CMPI.L #1,-(A1) only reads", {0x0CA1, 0x0000, 0x0001}, {{'r', 0xC00004, 0x55555555, 4}}},
    {"NEG.L -(A1)", {0x44A1}, {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0xAAAB, 2}, {'w', 0xC00004, 0xAAAA, 2}}},
    {"NEGX.L -(A1)", {0x40A1},
     {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0xAAAB, 2}, {'w', 0xC00004, 0xAAAA, 2}}},
    {"NOT.L -(A1)", {0x46A1}, {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0xAAAA, 2}, {'w', 0xC00004, 0xAAAA, 2}}},
    {"CLR.L -(A1) reads first", {0x42A1}, {{'r', 0xC00004, 0x55555555, 4}, {'w', 0xC00006, 0, 2}, {'w', 0xC00004, 0, 2}}},
    {"CLR.W (A1) reads first", {0x4251}, {{'r', 0xC00008, 0x5555, 2}, {'w', 0xC00008, 0, 2}}},
    {"TST.L -(A1) only reads", {0x4AA1}, {{'r', 0xC00004, 0x55555555, 4}}},
    {"MOVE SR,(A1) only writes", {0x40D1}, {{'w', 0xC00008, 0x2000, 2}}},
    {"MOVEM.L D0/D1,-(A1) writes whole longs", {0x48E1, 0xC000},
     {{'w', 0xC00004, 0x00000001, 4}, {'w', 0xC00000, 0x11223344, 4}}},
    {"MOVEM.W D0,(A1)", {0x4891, 0x0001}, {{'w', 0xC00008, 0x3344, 2}}},
    {"MOVEP.L D0,0(A1) writes single bytes", {0x01C9, 0x0000},
     {{'w', 0xC00008, 0x11, 1}, {'w', 0xC0000A, 0x22, 1}, {'w', 0xC0000C, 0x33, 1}, {'w', 0xC0000E, 0x44, 1}}},
    {"MOVEP.W 0(A1),D1 reads single bytes", {0x0309, 0x0000}, {{'r', 0xC00008, 0x55, 1}, {'r', 0xC0000A, 0x55, 1}}},
    {"BSET #0,(A1) reads and writes a byte", {0x08D1, 0x0000}, {{'r', 0xC00008, 0x55, 1}, {'w', 0xC00008, 0x55, 1}}},
    {"BCHG #1,(A1)", {0x0851, 0x0001}, {{'r', 0xC00008, 0x55, 1}, {'w', 0xC00008, 0x57, 1}}},
    {"BTST #1,(A1) only reads", {0x0811, 0x0001}, {{'r', 0xC00008, 0x55, 1}}},
    {"TAS (A1)", {0x4AD1}, {{'r', 0xC00008, 0x55, 1}, {'w', 0xC00008, 0xD5, 1}}},
    {"NBCD (A1)", {0x4811}, {{'r', 0xC00008, 0x55, 1}, {'w', 0xC00008, 0x45, 1}}},
    {"MOVE (A1),CCR reads a byte", {0x44D1}, {{'r', 0xC00008, 0x55, 1}}},
};

// Empties the log on every SetUp, including the calls made by hand inside the case loops.
class StoreTest : public Line04Test {
protected:
    void SetUp() override {
        Line04Test::SetUp();
        accesses.clear();
    }
};

TEST_F(StoreTest, PortSeesTheAccessesInOrder) {
    for (const port_case& c : PORT_CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        // Installed after each SetUp so the port is in place for this case.
        install_port(0xC00);
        uint32_t at = TEST_CODE;
        // The comma expression stores a word and advances `at`, which ends just past the
        // instruction and is the PC expected after the step.
        for (uint16_t w : c.code) poke16(at, w), at += 2;
        cpu68k_regs.a[1] = 0xC00008;
        cpu68k_regs.d[0] = 0x11223344;
        // D1 = 1 is the first long that MOVEM.L D0/D1,-(A1) writes.
        cpu68k_regs.d[1] = 0x00000001;
        ASSERT_GE(cpu68k_step(), 0);
        EXPECT_EQ(cpu68k_regs.pc, at);
        // A count mismatch stops the case before the loop indexes past the shorter list.
        ASSERT_EQ(accesses.size(), c.want.size());
        for (size_t i = 0; i < accesses.size(); i++)
            EXPECT_EQ(accesses[i], c.want[i]) << "access " << i << ": " << accesses[i].kind << std::hex << " 0x" << accesses[i].address
                                         << " = 0x" << accesses[i].value << " size " << accesses[i].size;
    }
}

// The pushes of PEA, JSR, LINK and exception entry go as single longs.
TEST_F(StoreTest, StackPushesAreWholeLongs) {
    install_port(0xC00);
    // Each push goes through A7 = 0xC00008, so a long lands at 0xC00004. PEA pushes A1 itself, JSR
    // pushes the return address 0x1002 and LINK pushes the old A6, 0x00ABCDEF. TRAP pushes the PC
    // as one long and then SR as one word at 0xC00002.
    const struct {
        const char* name;
        std::vector<uint16_t> code;
        std::vector<access> want;
    } cases[] = {
        {"PEA (A1)", {0x4851}, {{'w', 0xC00004, 0xC00008, 4}}},
        {"JSR (A1)", {0x4E91}, {{'w', 0xC00004, 0x1002, 4}}},
        {"LINK A6,#0", {0x4E56, 0x0000}, {{'w', 0xC00004, 0x00ABCDEF, 4}}},
        {"TRAP #3", {0x4E43}, {{'w', 0xC00004, 0x1002, 4}, {'w', 0xC00002, 0x2000, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        install_port(0xC00);
        uint32_t at = TEST_CODE;
        for (uint16_t w : c.code) poke16(at, w), at += 2;
        cpu68k_regs.a[1] = 0xC00008;
        cpu68k_regs.a[6] = 0x00ABCDEF;
        // With A7 on the port page, every stack push is visible to the recorders.
        cpu68k_regs.a[7] = 0xC00008;
        ASSERT_GE(cpu68k_step(), 0);
        ASSERT_EQ(accesses.size(), c.want.size());
        for (size_t i = 0; i < accesses.size(); i++) EXPECT_EQ(accesses[i], c.want[i]) << "access " << i;
    }
}

// A read-modify-write of work RAM reads through the page's fetch handler and writes
// straight into the RAM, in 68000 byte order, through every mirror.
TEST_F(StoreTest, WorkRamWritesBypassThePageTables) {
    // Three addresses whose low 16 bits are 0, so each reaches offset 0 of the work RAM: the top
    // 64 KB, a lower mirror, and one with bits above 24 set that must be ignored.
    const struct {
        const char* name;
        uint32_t address;
    } cases[] = {{"top 64 KB", 0xFF0000}, {"first mirror", 0xE00000}, {"high address bits", 0x12FF0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The page index comes from the low 24 bits: 0x12FF0000 gives page 0xFF0.
        int page = int((c.address & 0xFFFFFF) >> 12);
        // Only the word fetch and the three store slots are replaced. SUBI.W reads through the
        // word fetch, and any store that reached a handler would be logged.
        mem68k_fetch_word_table[page] = port_read_word;
        mem68k_store_byte_table[page] = port_write_byte;
        mem68k_store_word_table[page] = port_write_word;
        mem68k_store_long_table[page] = port_write_long;
        code_at(TEST_CODE, {0x0450, 0x0001, 0x2080});  // SUBI.W #1,(A0); MOVE.L D0,(A0)
        cpu68k_regs.a[0] = c.address;
        cpu68k_regs.d[0] = 0xA1B2C3D4;
        // SUBI.W #1 reads 0x5555 through the handler and must write 0x5554 straight into RAM, high
        // byte first.
        cpu68k_step();
        ASSERT_EQ(accesses.size(), 1u) << "the write went through a store handler";
        EXPECT_EQ(accesses[0], (access{'r', c.address & 0xFFFFFF, 0x5555, 2}));
        EXPECT_EQ(cpu68k_ram[0], 0x55);
        EXPECT_EQ(cpu68k_ram[1], 0x54);
        // MOVE.L only writes, so no new access may be logged, and the long lands in RAM bytes 0-3
        // in 68000 order.
        cpu68k_step();
        EXPECT_EQ(accesses.size(), 1u);
        EXPECT_EQ(cpu68k_ram[0], 0xA1);
        EXPECT_EQ(cpu68k_ram[1], 0xB2);
        EXPECT_EQ(cpu68k_ram[2], 0xC3);
        EXPECT_EQ(cpu68k_ram[3], 0xD4);
    }
}

}  // namespace
