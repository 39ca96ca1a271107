// gen68k: expands the 68000 instruction families into the definition table, the
// handler pairs, the table from opcode to definition and one handler function per
// definition and flag variant.
//
//   gen68k OUT_DIR
//   gen68k --check [--corrupt KIND]
//
// --check builds and verifies the table without writing anything; --corrupt breaks
// one thing on purpose (overlap, gap, claim, count, clocks) so that a test can see
// the check refuse it.
// Writes OUT_DIR/cpu68k_iib_table.cpp (the definitions, their handler pairs and the
// opcode table) and OUT_DIR/ops_line0.cpp .. ops_lineF.cpp. Each handler instantiates
// its family's template (see FAMILIES); a family whose template is missing fails to
// compile. The program exits non-zero, writing nothing, when the table
// breaks one of its invariants.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cpu68k/cpu68k_defs.h"

namespace {

// The operand types under short names for the rows; IMM is not a type of the table but
// the immediate of the operation's size, resolved when a row is made.
constexpr int DN = CPU68K_OT_DN, AN = CPU68K_OT_AN, AIND = CPU68K_OT_AIND, AINC = CPU68K_OT_AINC,
              ADEC = CPU68K_OT_ADEC, ADIS = CPU68K_OT_ADIS, AIDX = CPU68K_OT_AIDX, ABSW = CPU68K_OT_ABSW,
              ABSL = CPU68K_OT_ABSL, PCDIS = CPU68K_OT_PCDIS, PCIDX = CPU68K_OT_PCIDX, IMMB = CPU68K_OT_IMMB,
              IMMW = CPU68K_OT_IMMW, IMML = CPU68K_OT_IMML, IMPL = CPU68K_OT_IMPL, F3 = CPU68K_OT_F3,
              F4 = CPU68K_OT_F4, F8U = CPU68K_OT_F8U, F8S = CPU68K_OT_F8S, F12 = CPU68K_OT_F12,
              NONE = CPU68K_OT_NONE;
constexpr int IMM = 100;

// Condition-code masks in the definitions' own order.
constexpr int CX = 1, CN = 2, CZ = 4, CV = 8, CC = 16;
constexpr int NZVC = CN | CZ | CV | CC;
constexpr int ALL = CX | NZVC;

constexpr int B = 1, W = 2, L = 3;

struct Row {
    uint16_t mask = 0, bits = 0;
    uint32_t mnem = 0;
    bool priv = false, ends = false, zex = false;
    int used = 0, set = 0;
    int size = 0;
    int st = NONE, dt = NONE;
    int spos = 0, dpos = 0;
    uint32_t imm = 0;
    int cc = 0;
    int words = 1;
    int clocks = 0;
    std::string name;    // handler name without the cpu68k_op_ prefix and the _flags suffix
    std::string family;  // the family whose template makes its handlers (see FAMILIES)
};

std::vector<Row> rows;

const char* const SIZE_WORD[] = {"", "b", "w", "l"};
const char* const TYPE_WORD[] = {"dn", "an", "aind", "ainc", "adec", "adis", "aidx", "absw",
                                 "absl", "pcdis", "pcidx", "imm", "imm", "imm", "k", "q",
                                 "vec", "d8", "q8", "", ""};
const char* const COND_NAME[] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq",
                                 "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

int resolve(int t, int size) {
    if (t != IMM) return t;
    return size == L ? IMML : size == W ? IMMW : IMMB;
}

// Width of the opcode field an operand type takes.
int field_width(int t) {
    if (t <= AIDX || t == F3) return 3;
    if (t == F4) return 4;
    if (t == F8U || t == F8S) return 8;
    if (t == F12) return 12;
    return 0;
}

// The mode and register bits (5-0) of an effective address; register 0 for the types
// that take a register field.
int ea_bits(int t) {
    switch (t) {
    case DN: return 0;
    case AN: return 1 << 3;
    case AIND: return 2 << 3;
    case AINC: return 3 << 3;
    case ADEC: return 4 << 3;
    case ADIS: return 5 << 3;
    case AIDX: return 6 << 3;
    case ABSW: return 7 << 3 | 0;
    case ABSL: return 7 << 3 | 1;
    case PCDIS: return 7 << 3 | 2;
    case PCIDX: return 7 << 3 | 3;
    case IMMB: case IMMW: case IMML: return 7 << 3 | 4;
    }
    std::fprintf(stderr, "gen68k: type %d has no effective-address encoding\n", t);
    std::exit(1);
}

// Extension words an operand adds to the instruction.
int ext_words(int t) {
    switch (t) {
    case ADIS: case AIDX: case ABSW: case PCDIS: case PCIDX: case IMMB: case IMMW: return 1;
    case ABSL: case IMML: return 2;
    }
    return 0;
}

// Memory-operand cost of an operand: byte/word column, or the long column.
int cost(int t, bool lng) {
    switch (t) {
    case AIND: return lng ? 8 : 4;
    case AINC: case ADEC: return lng ? 10 : 6;
    case ADIS: case ABSW: case PCDIS: return lng ? 12 : 8;
    case AIDX: case PCIDX: return lng ? 14 : 10;
    case ABSL: return lng ? 16 : 12;
    case IMMB: case IMMW: return 4;
    case IMML: return 8;
    }
    return 0;
}

// MOVE and MOVEA charge their own source and destination costs at every size.
int move_src_cost(int t) {
    switch (t) {
    case AIND: case AINC: case IMMB: case IMMW: case IMML: return 4;
    case ADEC: return 6;
    case ADIS: case ABSW: case PCDIS: return 8;
    case AIDX: case PCIDX: return 10;
    case ABSL: return 12;
    }
    return 0;
}
int move_dst_cost(int t) {
    switch (t) {
    case AIND: case AINC: case ADEC: return 4;
    case ADIS: case ABSW: return 8;
    case AIDX: return 10;
    case ABSL: return 12;
    }
    return 0;
}

// One definition as the families write it: named fields, so that a row reads against
// the instruction's definition; fields left out are 0 (or NONE for the operands).
struct Def {
    std::string family;  // the family whose template makes its handlers
    std::string name;    // handler name without the cpu68k_op_ prefix and the _flags suffix
    uint32_t mnem = 0;
    int op = 0;          // the opcode with every field at 0
    int size = 0;
    int src = NONE;      // source operand type; IMM is the immediate of the size
    int spos = 0;        // bit position of the source's opcode field
    int dst = NONE;
    int dpos = 0;
    int used = 0;        // condition codes read
    int set = 0;         // condition codes written; 0: one handler, no flags variant
    int clocks = 0;
    int words = 0;       // 0: 1 plus the operands' extension words
    bool priv = false;   // privileged
    bool ends = false;   // ends a block
    bool zex = false;    // source field value 0 is not this definition
    uint32_t imm = 0;    // the implied constant of an IMPL source
    int cc = 0;          // condition of Bcc, Scc, DBcc
};

// Adds a definition: the operand types are resolved and the mask is what the fields
// leave.
void add(const Def& d) {
    Row r;
    r.family = d.family;
    r.name = d.name;
    r.mnem = d.mnem;
    r.bits = uint16_t(d.op);
    r.size = d.size;
    r.st = resolve(d.src, d.size);
    r.dt = resolve(d.dst, d.size);
    r.spos = d.spos;
    r.dpos = d.dpos;
    r.used = d.used;
    r.set = d.set;
    r.clocks = d.clocks;
    r.priv = d.priv;
    r.ends = d.ends;
    r.zex = d.zex;
    r.imm = d.imm;
    r.cc = d.cc;
    uint32_t fields = 0;
    int sw = r.st == F12 ? 12 : field_width(r.st);
    int dw = field_width(r.dt);
    if (sw) fields |= ((1u << sw) - 1) << (r.st == F12 ? 0 : r.spos);
    if (dw) fields |= ((1u << dw) - 1) << r.dpos;
    r.mask = uint16_t(0xFFFF & ~fields);
    r.words = d.words ? d.words : 1 + ext_words(r.st) + ext_words(r.dt);
    rows.push_back(r);
}

std::string nm(const std::string& mn, int size, const std::string& s, const std::string& d) {
    std::string n = mn;
    if (size) n += std::string("_") + SIZE_WORD[size];
    if (!s.empty()) n += "_" + s;
    if (!d.empty()) n += "_" + d;
    return n;
}
std::string tw(int t, int size = 0) { return TYPE_WORD[resolve(t, size)]; }

const std::vector<int> DATA8 = {DN, AIND, AINC, ADEC, ADIS, AIDX, ABSW, ABSL};
const std::vector<int> MEM7 = {AIND, AINC, ADEC, ADIS, AIDX, ABSW, ABSL};
const std::vector<int> CTRL7 = {AIND, ADIS, AIDX, ABSW, ABSL, PCDIS, PCIDX};
const std::vector<int> SRC11 = {DN, AIND, AINC, ADEC, ADIS, AIDX, ABSW, ABSL, PCDIS, PCIDX, IMM};
const std::vector<int> SRC12 = {DN, AN, AIND, AINC, ADEC, ADIS, AIDX, ABSW, ABSL, PCDIS, PCIDX, IMM};
const std::vector<int> BIT9 = {AIND, AINC, ADEC, ADIS, AIDX, ABSW, ABSL, PCDIS, PCIDX};
const int CONDS15[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// ---- line 0 ----------------------------------------------------------------------

void imm_family(const char* mn, uint32_t mnem, int base, int set, bool cmp) {
    for (int size : {B, W, L})
        for (int t : DATA8) {
            int clk;
            if (cmp)
                clk = size == L ? (t == DN ? 14 : 20 + cost(t, true)) : (t == DN ? 8 : 16 + cost(t, false));
            else
                clk = size == L ? (t == DN ? 16 : 12 + cost(t, true)) : (t == DN ? 8 : 20 + cost(t, false));
            add({.family = mn, .name = nm(mn, size, "imm", tw(t)), .mnem = mnem,
                 .op = base | (size - 1) << 6 | ea_bits(t), .size = size, .src = IMM, .dst = t, .set = set,
                 .clocks = clk});
        }
}

void ccr_sr(const char* mn, uint32_t mnem, int op_ccr, int op_sr) {
    add({.family = "ccr_sr_imm", .name = nm(mn, B, "imm", "ccr"), .mnem = mnem, .op = op_ccr, .size = B,
         .src = IMMB, .used = ALL, .clocks = 20});
    add({.family = "ccr_sr_imm", .name = nm(mn, W, "imm", "sr"), .mnem = mnem, .op = op_sr, .size = W,
         .src = IMMW, .used = ALL, .clocks = 20, .priv = true});
}

void line0() {
    imm_family("ori", CPU68K_M_OR, 0x0000, NZVC, false);
    ccr_sr("ori", CPU68K_M_ORSR, 0x003C, 0x007C);
    imm_family("andi", CPU68K_M_AND, 0x0200, NZVC, false);
    ccr_sr("andi", CPU68K_M_ANDSR, 0x023C, 0x027C);
    imm_family("subi", CPU68K_M_SUB, 0x0400, ALL, false);
    imm_family("addi", CPU68K_M_ADD, 0x0600, ALL, false);
    const char* bit_names[] = {"btst", "bchg", "bclr", "bset"};
    const uint32_t bit_mnem[] = {CPU68K_M_BTST, CPU68K_M_BCHG, CPU68K_M_BCLR, CPU68K_M_BSET};
    for (int k = 0; k < 4; k++) {
        const std::vector<int>& modes = k == 0 ? BIT9 : MEM7;
        for (int t : modes)
            add({.family = bit_names[k], .name = nm(bit_names[k], B, "imm", tw(t)), .mnem = bit_mnem[k],
                 .op = 0x0800 | k << 6 | ea_bits(t), .size = B, .src = IMMB, .dst = t, .set = CZ,
                 .clocks = k == 0 ? 12 : 16});
    }
    for (int k = 0; k < 4; k++)
        add({.family = bit_names[k], .name = nm(bit_names[k], L, "imm", "dn"), .mnem = bit_mnem[k],
             .op = 0x0800 | k << 6, .size = L, .src = IMMB, .dst = DN, .set = CZ,
             .clocks = k == 0 ? 10 : 14});
    ccr_sr("eori", CPU68K_M_EORSR, 0x0A3C, 0x0A7C);
    imm_family("eori", CPU68K_M_EOR, 0x0A00, NZVC, false);
    imm_family("cmpi", CPU68K_M_CMP, 0x0C00, NZVC, true);
    add({.family = "movep", .name = "movep_w_adis_dn", .mnem = CPU68K_M_MOVEPR, .op = 0x0108, .size = W, .src = ADIS,
         .dst = DN, .dpos = 9, .clocks = 16});
    add({.family = "movep", .name = "movep_l_adis_dn", .mnem = CPU68K_M_MOVEPR, .op = 0x0148, .size = L, .src = ADIS,
         .dst = DN, .dpos = 9, .clocks = 24});
    add({.family = "movep", .name = "movep_w_dn_adis", .mnem = CPU68K_M_MOVEPM, .op = 0x0188, .size = W, .src = DN,
         .spos = 9, .dst = ADIS, .clocks = 16});
    add({.family = "movep", .name = "movep_l_dn_adis", .mnem = CPU68K_M_MOVEPM, .op = 0x01C8, .size = L, .src = DN,
         .spos = 9, .dst = ADIS, .clocks = 24});
    for (int k = 0; k < 4; k++) {
        std::vector<int> modes = MEM7;
        if (k == 0) {
            modes = BIT9;
            modes.push_back(IMMB);
        }
        for (int t : modes)
            add({.family = bit_names[k], .name = nm(bit_names[k], B, "dn", tw(t)), .mnem = bit_mnem[k],
                 .op = 0x0100 | k << 6 | ea_bits(t), .size = B, .src = DN, .spos = 9, .dst = t, .set = CZ,
                 .clocks = k == 0 ? 4 : 8});
    }
    for (int k = 0; k < 4; k++)
        add({.family = bit_names[k], .name = nm(bit_names[k], L, "dn", "dn"), .mnem = bit_mnem[k],
             .op = 0x0100 | k << 6, .size = L, .src = DN, .spos = 9, .dst = DN, .set = CZ,
             .clocks = k == 0 ? 6 : 10});
}

// ---- lines 1-3 -------------------------------------------------------------------

void move_line(int line, int size) {
    int moves = size;
    for (int s : SRC12)
        for (int d : DATA8) {
            int st = resolve(s, size);
            int op = line << 12 | ((ea_bits(d) & 7) << 9) | ((ea_bits(d) >> 3) << 6) | ea_bits(st);
            add({.family = "move", .name = nm("move", moves, tw(s, size), tw(d)), .mnem = CPU68K_M_MOVE, .op = op,
                 .size = size, .src = s, .dst = d, .dpos = 9, .set = NZVC,
                 .clocks = 4 + move_src_cost(st) + move_dst_cost(d)});
        }
    if (size == B) return;
    for (int s : SRC12) {
        int st = resolve(s, size);
        int op = line << 12 | 1 << 6 | ea_bits(st);
        add({.family = "movea", .name = nm("movea", size, tw(s, size), "an"),
             .mnem = size == L ? CPU68K_M_MOVE : CPU68K_M_MOVEAW, .op = op, .size = size, .src = s, .dst = AN, .dpos = 9,
             .clocks = 4 + move_src_cost(st)});
    }
}

// ---- line 4 ----------------------------------------------------------------------

void single_family(const char* mn, uint32_t mnem, int base, int used, int set) {
    for (int size : {B, W, L})
        for (int t : DATA8) {
            int clk = size == L ? (t == DN ? 6 : 12 + cost(t, true)) : (t == DN ? 4 : 8 + cost(t, false));
            add({.family = mn, .name = nm(mn, size, tw(t), ""), .mnem = mnem,
                 .op = base | (size - 1) << 6 | ea_bits(t), .size = size, .src = t, .used = used, .set = set,
                 .clocks = clk});
        }
}

void line4() {
    single_family("negx", CPU68K_M_NEGX, 0x4000, CX | CZ, ALL);
    single_family("clr", CPU68K_M_CLR, 0x4200, 0, NZVC);
    single_family("neg", CPU68K_M_NEG, 0x4400, 0, ALL);
    single_family("not", CPU68K_M_NOT, 0x4600, 0, NZVC);
    for (int t : DATA8)
        add({.family = "move_from_sr", .name = nm("move", W, "sr", tw(t)), .mnem = CPU68K_M_MOVEFSR,
             .op = 0x40C0 | ea_bits(t), .size = W, .src = t, .used = ALL,
             .clocks = t == DN ? 6 : 8 + cost(t, false)});
    for (int t : SRC11)
        add({.family = "move_to_ccr", .name = nm("move", B, tw(t, B), "ccr"), .mnem = CPU68K_M_MOVETSR,
             .op = 0x44C0 | ea_bits(resolve(t, B)), .size = B, .src = t, .set = ALL,
             .clocks = 12 + cost(resolve(t, B), false)});
    for (int t : SRC11)
        add({.family = "move_to_sr", .name = nm("move", W, tw(t, W), "sr"), .mnem = CPU68K_M_MOVETSR,
             .op = 0x46C0 | ea_bits(resolve(t, W)), .size = W, .src = t, .set = ALL,
             .clocks = 12 + cost(resolve(t, W), false), .priv = true});
    for (int t : DATA8)
        add({.family = "nbcd", .name = nm("nbcd", B, tw(t), ""), .mnem = CPU68K_M_NBCD, .op = 0x4800 | ea_bits(t),
             .size = B, .src = t, .used = CX | CZ, .set = ALL, .clocks = t == DN ? 6 : 8 + cost(t, false)});
    add({.family = "swap", .name = "swap_l_dn", .mnem = CPU68K_M_SWAP, .op = 0x4840, .size = L, .src = DN,
         .set = NZVC, .clocks = 4});
    const int pea_clk[] = {12, 16, 20, 16, 20, 16, 20};
    for (size_t i = 0; i < CTRL7.size(); i++)
        add({.family = "pea", .name = nm("pea", L, tw(CTRL7[i]), ""), .mnem = CPU68K_M_PEA,
             .op = 0x4840 | ea_bits(CTRL7[i]), .size = L, .src = CTRL7[i], .clocks = pea_clk[i]});
    const std::vector<int> movem_m = {AIND, ADEC, ADIS, AIDX, ABSW, ABSL};
    add({.family = "ext", .name = "ext_w_dn", .mnem = CPU68K_M_EXT, .op = 0x4880, .size = W, .src = DN, .set = NZVC,
         .clocks = 4});
    for (int t : movem_m)
        add({.family = "movem", .name = nm("movem", W, "list", tw(t)), .mnem = CPU68K_M_MOVEMM,
             .op = 0x4880 | ea_bits(t), .size = W, .src = IMMW, .dst = t, .clocks = 16});
    add({.family = "ext", .name = "ext_l_dn", .mnem = CPU68K_M_EXT, .op = 0x48C0, .size = L, .src = DN, .set = NZVC,
         .clocks = 4});
    for (int t : movem_m)
        add({.family = "movem", .name = nm("movem", L, "list", tw(t)), .mnem = CPU68K_M_MOVEMM,
             .op = 0x48C0 | ea_bits(t), .size = L, .src = IMMW, .dst = t, .clocks = 16});
    for (int size : {B, W, L})
        for (int t : DATA8)
            add({.family = "tst", .name = nm("tst", size, tw(t), ""), .mnem = CPU68K_M_TST,
                 .op = 0x4A00 | (size - 1) << 6 | ea_bits(t), .size = size, .src = t, .set = NZVC,
                 .clocks = 4 + cost(t, size == L)});
    for (int t : DATA8)
        add({.family = "tas", .name = nm("tas", B, tw(t), ""), .mnem = CPU68K_M_TAS, .op = 0x4AC0 | ea_bits(t),
             .size = B, .src = t, .set = NZVC, .clocks = t == DN ? 4 : 10 + cost(t, false)});
    add({.family = "illegal", .name = "illegal", .mnem = CPU68K_M_ILLEGAL, .op = 0x4AFC, .ends = true});
    const std::vector<int> movem_r = {AIND, AINC, ADIS, AIDX, ABSW, ABSL, PCDIS, PCIDX};
    for (int t : movem_r)
        add({.family = "movem", .name = nm("movem", W, tw(t), "list"), .mnem = CPU68K_M_MOVEMR,
             .op = 0x4C80 | ea_bits(t), .size = W, .src = IMMW, .dst = t, .clocks = 20});
    for (int t : movem_r)
        add({.family = "movem", .name = nm("movem", L, tw(t), "list"), .mnem = CPU68K_M_MOVEMR,
             .op = 0x4CC0 | ea_bits(t), .size = L, .src = IMMW, .dst = t, .clocks = 20});
    add({.family = "trap", .name = "trap_vec", .mnem = CPU68K_M_TRAP, .op = 0x4E40, .src = F4, .used = ALL,
         .clocks = 4, .ends = true});
    add({.family = "link", .name = "link_w_an_imm", .mnem = CPU68K_M_LINK, .op = 0x4E50, .size = W, .src = AN,
         .dst = IMMW, .clocks = 16});
    add({.family = "unlk", .name = "unlk_l_an", .mnem = CPU68K_M_UNLK, .op = 0x4E58, .size = L, .src = AN,
         .clocks = 12});
    add({.family = "move_usp", .name = "move_l_an_usp", .mnem = CPU68K_M_MOVETUSP, .op = 0x4E60, .size = L,
         .src = AN, .clocks = 4});
    add({.family = "move_usp", .name = "move_l_usp_an", .mnem = CPU68K_M_MOVEFUSP, .op = 0x4E68, .size = L,
         .dst = AN, .clocks = 4});
    add({.family = "reset", .name = "reset", .mnem = CPU68K_M_RESET, .op = 0x4E70, .clocks = 132, .priv = true,
         .ends = true});
    add({.family = "nop", .name = "nop", .mnem = CPU68K_M_NOP, .op = 0x4E71, .clocks = 4});
    add({.family = "stop", .name = "stop_w_imm", .mnem = CPU68K_M_STOP, .op = 0x4E72, .size = W, .src = IMMW,
         .set = ALL, .clocks = 4, .priv = true, .ends = true});
    add({.family = "rte", .name = "rte", .mnem = CPU68K_M_RTE, .op = 0x4E73, .set = ALL, .clocks = 20, .priv = true,
         .ends = true});
    add({.family = "rts", .name = "rts", .mnem = CPU68K_M_RTS, .op = 0x4E75, .clocks = 20, .ends = true});
    add({.family = "trapv", .name = "trapv", .mnem = CPU68K_M_TRAPV, .op = 0x4E76, .used = CV, .clocks = 4,
         .ends = true});
    add({.family = "rtr", .name = "rtr", .mnem = CPU68K_M_RTR, .op = 0x4E77, .set = ALL, .clocks = 20,
         .ends = true});
    const int jsr_clk[] = {16, 18, 22, 18, 20, 18, 22};
    const int jmp_clk[] = {8, 10, 14, 10, 12, 10, 14};
    for (size_t i = 0; i < CTRL7.size(); i++)
        add({.family = "jsr", .name = nm("jsr", 0, tw(CTRL7[i]), ""), .mnem = CPU68K_M_JSR,
             .op = 0x4E80 | ea_bits(CTRL7[i]), .src = CTRL7[i], .clocks = jsr_clk[i], .ends = true});
    for (size_t i = 0; i < CTRL7.size(); i++)
        add({.family = "jmp", .name = nm("jmp", 0, tw(CTRL7[i]), ""), .mnem = CPU68K_M_JMP,
             .op = 0x4EC0 | ea_bits(CTRL7[i]), .src = CTRL7[i], .clocks = jmp_clk[i], .ends = true});
    for (int t : SRC11)
        add({.family = "chk", .name = nm("chk", W, tw(t, W), "dn"), .mnem = CPU68K_M_CHK,
             .op = 0x4180 | ea_bits(resolve(t, W)), .size = W, .src = t, .dst = DN, .dpos = 9, .set = CN,
             .clocks = 10 + cost(resolve(t, W), false)});
    const int lea_clk[] = {4, 8, 12, 8, 12, 8, 12};
    for (size_t i = 0; i < CTRL7.size(); i++)
        add({.family = "lea", .name = nm("lea", L, tw(CTRL7[i]), "an"), .mnem = CPU68K_M_LEA,
             .op = 0x41C0 | ea_bits(CTRL7[i]), .size = L, .src = CTRL7[i], .dst = AN, .dpos = 9,
             .clocks = lea_clk[i]});
}

// ---- line 5 ----------------------------------------------------------------------

void quick_group(bool k8) {
    for (int sub = 0; sub < 2; sub++) {
        const char* mn = sub ? "subq" : "addq";
        uint32_t mnem = sub ? CPU68K_M_SUB : CPU68K_M_ADD;
        int st = k8 ? IMPL : F3;
        std::string sw = k8 ? "k8" : "q";
        for (int size : {B, W, L})
            for (int t : DATA8) {
                int clk = size == L ? (t == DN ? 8 : 12 + cost(t, true)) : (t == DN ? 4 : 20 + cost(t, false));
                add({.family = mn, .name = nm(mn, size, sw, tw(t)), .mnem = mnem,
                     .op = 0x5000 | sub << 8 | (size - 1) << 6 | ea_bits(t), .size = size, .src = st, .spos = 9,
                     .dst = t, .set = ALL, .clocks = clk, .zex = !k8, .imm = k8 ? 8u : 0u});
            }
        for (int size : {W, L}) {
            // SUBQ.W to An is recorded with size L; its handlers ignore the size.
            int rec_size = sub ? L : size;
            add({.family = mn, .name = nm(mn, size, sw, "an"), .mnem = sub ? CPU68K_M_SUBA : CPU68K_M_ADDA,
                 .op = 0x5000 | sub << 8 | (size - 1) << 6 | ea_bits(AN), .size = rec_size, .src = st,
                 .spos = 9, .dst = AN, .clocks = 8, .zex = !k8, .imm = k8 ? 8u : 0u});
        }
    }
}

void line5() {
    quick_group(false);
    quick_group(true);
    for (int t : DATA8)
        for (int c : CONDS15)
            add({.family = "scc", .name = nm(std::string("s") + COND_NAME[c], B, tw(t), ""), .mnem = CPU68K_M_SCC,
                 .op = 0x50C0 | c << 8 | ea_bits(t), .size = B, .src = t, .used = ALL,
                 .clocks = t == DN ? 4 : 8 + cost(t, false), .cc = c});
    for (int t : DATA8)
        add({.family = "scc", .name = nm("sf", B, tw(t), ""), .mnem = CPU68K_M_SF, .op = 0x51C0 | ea_bits(t),
             .size = B, .src = t, .used = ALL, .clocks = t == DN ? 4 : 8 + cost(t, false)});
    for (int c : CONDS15) {
        add({.family = "dbcc", .name = nm(std::string("db") + COND_NAME[c], W, "d16", "dn"), .mnem = CPU68K_M_DBCC,
             .op = 0x50C8 | c << 8, .size = W, .src = IMMW, .dst = DN, .used = ALL, .clocks = 10, .ends = true,
             .cc = c});
    }
    add({.family = "dbcc", .name = "dbf_w_d16_dn", .mnem = CPU68K_M_DBF, .op = 0x51C8, .size = W, .src = IMMW,
         .dst = DN, .used = ALL, .clocks = 10, .ends = true});
}

// ---- lines 6, 7 ------------------------------------------------------------------

void line6() {
    for (int word = 1; word >= 0; word--) {
        for (int c = 0; c < 16; c++) {
            if (c == 1) continue;
            std::string mn = c == 0 ? "bra" : std::string("b") + COND_NAME[c];
            if (word)
                add({.family = "bcc", .name = nm(mn, W, "d16", ""), .mnem = CPU68K_M_BCC, .op = 0x6000 | c << 8,
                     .size = W, .src = IMMW, .used = ALL, .clocks = 10, .ends = true, .cc = c});
            else
                add({.family = "bcc", .name = nm(mn, B, "d8", ""), .mnem = CPU68K_M_BCC, .op = 0x6000 | c << 8,
                     .size = B, .src = F8U, .used = ALL, .clocks = 10, .ends = true, .zex = true, .cc = c});
        }
        if (word)
            add({.family = "bsr", .name = "bsr_w_d16", .mnem = CPU68K_M_BSR, .op = 0x6100, .size = W, .src = IMMW,
                 .used = ALL, .clocks = 18, .ends = true});
        else
            add({.family = "bsr", .name = "bsr_b_d8", .mnem = CPU68K_M_BSR, .op = 0x6100, .size = B, .src = F8U,
                 .used = ALL, .clocks = 18, .ends = true, .zex = true});
    }
}

void line7() {
    add({.family = "moveq", .name = "moveq_l_q8_dn", .mnem = CPU68K_M_MOVE, .op = 0x7000, .size = L, .src = F8S,
         .dst = DN, .dpos = 9, .set = NZVC, .clocks = 8});
}

// ---- lines 8 and C -------------------------------------------------------------

// Clocks by form, in the order of SRC11 and MEM7.
const int LOGIC_EA_DN_BW[] = {4, 8, 10, 10, 12, 14, 12, 16, 12, 14, 8};
const int LOGIC_EA_DN_L[] = {8, 14, 16, 16, 18, 20, 18, 22, 18, 20, 16};
const int LOGIC_DN_EA_BW[] = {12, 14, 14, 16, 18, 16, 20};
const int LOGIC_DN_EA_L[] = {20, 22, 22, 24, 26, 24, 28};
const int DIVU_CLK[] = {132, 136, 138, 138, 140, 142, 140, 144, 140, 142, 136};
const int DIVS_CLK[] = {150, 154, 156, 156, 158, 160, 158, 162, 158, 160, 154};
const int MUL_CLK[] = {38, 42, 44, 44, 46, 48, 46, 50, 46, 48, 42};

void logic_pair(const char* mn, uint32_t mnem, int line) {
    for (int size : {B, W, L})
        for (size_t i = 0; i < SRC11.size(); i++) {
            int t = resolve(SRC11[i], size);
            add({.family = mn, .name = nm(mn, size, tw(t), "dn"), .mnem = mnem,
                 .op = line << 12 | (size - 1) << 6 | ea_bits(t), .size = size, .src = t, .dst = DN,
                 .dpos = 9, .set = NZVC, .clocks = size == L ? LOGIC_EA_DN_L[i] : LOGIC_EA_DN_BW[i]});
        }
    for (int size : {B, W, L})
        for (size_t i = 0; i < MEM7.size(); i++) {
            int t = MEM7[i];
            add({.family = mn, .name = nm(mn, size, "dn", tw(t)), .mnem = mnem,
                 .op = line << 12 | 0x100 | (size - 1) << 6 | ea_bits(t), .size = size, .src = DN, .spos = 9,
                 .dst = t, .set = NZVC, .clocks = size == L ? LOGIC_DN_EA_L[i] : LOGIC_DN_EA_BW[i]});
        }
}

void word_src_family(const char* mn, uint32_t mnem, int op, const int* clk) {
    for (size_t i = 0; i < SRC11.size(); i++) {
        int t = resolve(SRC11[i], W);
        add({.family = mn, .name = nm(mn, W, tw(t), "dn"), .mnem = mnem, .op = op | ea_bits(t), .size = W,
             .src = t, .dst = DN, .dpos = 9, .set = NZVC, .clocks = clk[i]});
    }
}

void bcd_pair(const char* mn, uint32_t mnem, int op) {
    add({.family = mn, .name = nm(mn, B, "dn", "dn"), .mnem = mnem, .op = op, .size = B, .src = DN, .dst = DN,
         .dpos = 9, .used = CX | CZ, .set = ALL, .clocks = 6});
    add({.family = mn, .name = nm(mn, B, "adec", "adec"), .mnem = mnem, .op = op | 8, .size = B, .src = ADEC,
         .dst = ADEC, .dpos = 9, .used = CX | CZ, .set = ALL, .clocks = 18});
}

void line8() {
    logic_pair("or", CPU68K_M_OR, 8);
    word_src_family("divu", CPU68K_M_DIVU, 0x80C0, DIVU_CLK);
    word_src_family("divs", CPU68K_M_DIVS, 0x81C0, DIVS_CLK);
    bcd_pair("sbcd", CPU68K_M_SBCD, 0x8100);
}

void lineC() {
    logic_pair("and", CPU68K_M_AND, 0xC);
    word_src_family("mulu", CPU68K_M_MULU, 0xC0C0, MUL_CLK);
    word_src_family("muls", CPU68K_M_MULS, 0xC1C0, MUL_CLK);
    bcd_pair("abcd", CPU68K_M_ABCD, 0xC100);
    add({.family = "exg", .name = "exg_l_dn_dn", .mnem = CPU68K_M_EXG, .op = 0xC140, .size = L, .src = DN, .dst = DN,
         .dpos = 9, .clocks = 6});
    add({.family = "exg", .name = "exg_l_an_an", .mnem = CPU68K_M_EXG, .op = 0xC148, .size = L, .src = AN, .dst = AN,
         .dpos = 9, .clocks = 6});
    add({.family = "exg", .name = "exg_l_dn_an", .mnem = CPU68K_M_EXG, .op = 0xC188, .size = L, .src = DN, .spos = 9,
         .dst = AN, .clocks = 6});
}

// ---- lines 9, B, D -------------------------------------------------------------

// Clocks by form, in the order of SRC12 and MEM7.
const int ARITH_EA_DN_BW[] = {4, 4, 8, 10, 10, 12, 14, 12, 16, 12, 14, 8};
const int ARITH_EA_DN_L[] = {8, 8, 14, 16, 16, 18, 20, 18, 22, 18, 20, 16};
const int CMP_EA_DN_L[] = {6, 6, 14, 16, 16, 18, 20, 18, 22, 18, 20, 14};
const int CMPA_W[] = {6, 6, 10, 12, 12, 14, 16, 14, 18, 14, 16, 10};
const int ADDA_W[] = {8, 8, 12, 14, 14, 16, 18, 16, 20, 16, 18, 12};
const int ADDA_L[] = {8, 8, 14, 16, 16, 18, 20, 18, 22, 18, 20, 16};
const int ARITH_DN_EA_BW[] = {12, 14, 14, 16, 18, 16, 20};
const int ARITH_DN_EA_L[] = {20, 22, 22, 24, 26, 24, 28};

void ea_dn(const char* mn, uint32_t mnem, int line, int set, const int* bw, const int* lng) {
    for (int size : {B, W, L})
        for (size_t i = 0; i < SRC12.size(); i++) {
            int t = resolve(SRC12[i], size);
            add({.family = mn, .name = nm(mn, size, tw(t), "dn"), .mnem = mnem,
                 .op = line << 12 | (size - 1) << 6 | ea_bits(t), .size = size, .src = t, .dst = DN,
                 .dpos = 9, .set = set, .clocks = size == L ? lng[i] : bw[i]});
        }
}

void ea_an(const char* mn, uint32_t mnem, int op, int size, int set, const int* clk) {
    for (size_t i = 0; i < SRC12.size(); i++) {
        int t = resolve(SRC12[i], size);
        add({.family = mn, .name = nm(mn, size, tw(t), "an"), .mnem = mnem, .op = op | ea_bits(t),
             .size = size, .src = t, .dst = AN, .dpos = 9, .set = set, .clocks = clk[i]});
    }
}

void dn_ea(const char* mn, uint32_t mnem, int line, int size, int set) {
    for (size_t i = 0; i < MEM7.size(); i++) {
        int t = MEM7[i];
        add({.family = mn, .name = nm(mn, size, "dn", tw(t)), .mnem = mnem,
             .op = line << 12 | 0x100 | (size - 1) << 6 | ea_bits(t), .size = size, .src = DN, .spos = 9,
             .dst = t, .set = set, .clocks = size == L ? ARITH_DN_EA_L[i] : ARITH_DN_EA_BW[i]});
    }
}

void x_forms(const char* mn, uint32_t mnem, int line) {
    for (int size : {B, W, L})
        add({.family = mn, .name = nm(mn, size, "dn", "dn"), .mnem = mnem,
             .op = line << 12 | 0x100 | (size - 1) << 6, .size = size, .src = DN, .dst = DN, .dpos = 9,
             .used = CX | CZ, .set = ALL, .clocks = size == L ? 8 : 4});
    for (int size : {B, W, L})
        add({.family = mn, .name = nm(mn, size, "adec", "adec"), .mnem = mnem,
             .op = line << 12 | 0x108 | (size - 1) << 6, .size = size, .src = ADEC, .dst = ADEC, .dpos = 9,
             .used = CX | CZ, .set = ALL, .clocks = size == L ? 30 : 18});
}

void add_sub_line(const char* mn, const char* mna, const char* mnx, uint32_t mnem, uint32_t mnema, uint32_t mnemx, int line) {
    ea_dn(mn, mnem, line, ALL, ARITH_EA_DN_BW, ARITH_EA_DN_L);
    for (int size : {B, W, L}) dn_ea(mn, mnem, line, size, ALL);
    ea_an(mna, mnema, line << 12 | 0x0C0, W, 0, ADDA_W);
    ea_an(mna, mnema, line << 12 | 0x1C0, L, 0, ADDA_L);
    x_forms(mnx, mnemx, line);
}

void line9() { add_sub_line("sub", "suba", "subx", CPU68K_M_SUB, CPU68K_M_SUBA, CPU68K_M_SUBX, 9); }
void lineD() { add_sub_line("add", "adda", "addx", CPU68K_M_ADD, CPU68K_M_ADDA, CPU68K_M_ADDX, 0xD); }

void lineB() {
    ea_dn("cmp", CPU68K_M_CMP, 0xB, NZVC, ARITH_EA_DN_BW, CMP_EA_DN_L);
    ea_an("cmpa", CPU68K_M_CMPA, 0xB0C0, W, NZVC, CMPA_W);
    for (int size : {B, W, L}) {
        add({.family = "eor", .name = nm("eor", size, "dn", "dn"), .mnem = CPU68K_M_EOR,
             .op = 0xB100 | (size - 1) << 6, .size = size, .src = DN, .spos = 9, .dst = DN, .set = NZVC,
             .clocks = size == L ? 8 : 4});
        dn_ea("eor", CPU68K_M_EOR, 0xB, size, NZVC);
    }
    for (int size : {B, W, L})
        add({.family = "cmpm", .name = nm("cmpm", size, "ainc", "ainc"), .mnem = CPU68K_M_CMP,
             .op = 0xB108 | (size - 1) << 6, .size = size, .src = AINC, .dst = AINC, .dpos = 9, .set = NZVC,
             .clocks = size == L ? 32 : 24});
    ea_an("cmpa", CPU68K_M_CMP, 0xB1C0, L, NZVC, CMP_EA_DN_L);
}

// ---- line E --------------------------------------------------------------------

void lineE() {
    const char* right[] = {"asr", "lsr", "roxr", "ror"};
    const char* left[] = {"asl", "lsl", "roxl", "rol"};
    const uint32_t rmn[] = {CPU68K_M_ASR, CPU68K_M_LSR, CPU68K_M_ROXR, CPU68K_M_ROR};
    const uint32_t lmn[] = {CPU68K_M_ASL, CPU68K_M_LSL, CPU68K_M_ROXL, CPU68K_M_ROL};
    auto flags_of = [](int kind, int& used, int& set) {
        used = kind == 2 ? CX : 0;
        set = kind == 3 ? NZVC : ALL;
    };
    for (int dir = 0; dir < 2; dir++) {
        const char* const* names = dir ? left : right;
        const uint32_t* mnems = dir ? lmn : rmn;
        for (int form = 0; form < 3; form++)  // #1-7, #8, Dc
            for (int k = 0; k < 4; k++)
                for (int size : {B, W, L}) {
                    int used, set;
                    flags_of(k, used, set);
                    int op = 0xE000 | dir << 8 | (size - 1) << 6 | (form == 2 ? 0x20 : 0) | k << 3;
                    if (form == 0) {
                        add({.family = names[k], .name = nm(names[k], size, "q", "dn"), .mnem = mnems[k],
                             .op = op, .size = size, .src = F3, .spos = 9, .dst = DN, .used = used,
                             .set = set, .clocks = 8, .zex = true});
                    } else if (form == 1) {
                        add({.family = names[k], .name = nm(names[k], size, "k8", "dn"), .mnem = mnems[k],
                             .op = op, .size = size, .src = IMPL, .spos = 9, .dst = DN, .used = used,
                             .set = set, .clocks = 8, .imm = 8});
                    } else {
                        add({.family = names[k], .name = nm(names[k], size, "dn", "dn"), .mnem = mnems[k],
                             .op = op, .size = size, .src = DN, .spos = 9, .dst = DN, .used = used,
                             .set = set, .clocks = size == L ? 10 : 8});
                    }
                }
    }
    for (int dir = 0; dir < 2; dir++)
        for (int k = 0; k < 4; k++) {
            const char* n = dir ? left[k] : right[k];
            int used, set;
            flags_of(k, used, set);
            for (int t : MEM7)
                add({.family = n, .name = nm(n, W, "k1", tw(t)), .mnem = dir ? lmn[k] : rmn[k],
                     .op = 0xE0C0 | k << 9 | dir << 8 | ea_bits(t), .size = W, .src = IMPL, .dst = t,
                     .used = used, .set = set, .clocks = 8, .imm = 1});
        }
}

void lineAF() {
    add({.family = "linea", .name = "linea", .mnem = CPU68K_M_LINEA, .op = 0xA000, .src = F12, .used = ALL,
         .clocks = 4, .ends = true});
    add({.family = "linef", .name = "linef", .mnem = CPU68K_M_LINEF, .op = 0xF000, .src = F12, .used = ALL,
         .clocks = 4, .ends = true});
}

// ---- checks --------------------------------------------------------------------

int failures = 0;

void fail(const char* fmt, const std::string& a = "", long b = 0, long c = 0) {
    std::fprintf(stderr, "gen68k: ");
    std::fprintf(stderr, fmt, a.c_str(), b, c);
    std::fprintf(stderr, "\n");
    failures++;
}

// The definition that claims each opcode (-1: none) and how many are claimed, as the
// checks found them.
std::vector<int> owner;
long registered = 0;

const Row* find(const std::string& name) {
    for (const Row& r : rows)
        if (r.name == name) return &r;
    return nullptr;
}

void expect_row(const char* name, int words, int clocks) {
    const Row* r = find(name);
    if (!r) return fail("worked example %s: no such definition", name);
    if (r->words != words || r->clocks != clocks)
        fail("worked example %s: %ld words and %ld clocks", name, r->words, r->clocks);
}

int expand_count(const Row& r, std::vector<int>& owner, int index) {
    int sbits = r.st == F12 ? 12 : field_width(r.st);
    int dbits = field_width(r.dt);
    int spos = r.st == F12 ? 0 : r.spos;
    int n = 0;
    for (int s = 0; s < (1 << sbits); s++) {
        if (s == 0 && r.zex && (r.st == F3 || r.st == F4 || r.st == F8U)) continue;
        for (int d = 0; d < (1 << dbits); d++) {
            int op = r.bits | s << spos | d << r.dpos;
            if (owner[op] >= 0) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "definition %d (%s) claims opcode 0x%04X of definition %d", index,
                              r.name.c_str(), op, owner[op]);
                fail("%s", msg);
                continue;
            }
            owner[op] = index;
            n++;
        }
    }
    return n;
}

void check() {
    // Line ranges of the definitions, in table order.
    struct Range { int line, first, last; };
    const Range ranges[] = {
        {0x0, 0, 222},       {0x1, 223, 318},     {0x2, 319, 426},     {0x3, 427, 534},
        {0x4, 535, 783},     {0x5, 784, 1031},    {0x6, 1032, 1063},   {0x7, 1064, 1064},
        {0x8, 1065, 1142},   {0x9, 1143, 1229},   {0xB, 1230, 1316},   {0xC, 1317, 1397},
        {0xD, 1398, 1484},   {0xE, 1485, 1612},   {0xA, 1613, 1613},   {0xF, 1614, 1614},
    };
    if (rows.size() != 1615) fail("%s%ld definitions instead of 1615", "", long(rows.size()));
    for (const Range& g : ranges)
        for (int i = g.first; i <= g.last && i < int(rows.size()); i++)
            if (rows[i].bits >> 12 != g.line)
                fail("%sdefinition %ld is not of opcode line %lX", "", i, g.line);

    std::set<std::string> names;
    int singles = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& r = rows[i];
        // The mask and the fields cover every bit once: no overlap, nothing left out.
        uint32_t fields = 0, overlap = 0;
        auto take = [&](int width, int pos) {
            uint32_t f = ((1u << width) - 1) << pos;
            overlap |= fields & f;
            fields |= f;
        };
        int sw = r.st == F12 ? 12 : field_width(r.st);
        if (sw) take(sw, r.st == F12 ? 0 : r.spos);
        if (field_width(r.dt)) take(field_width(r.dt), r.dpos);
        overlap |= fields & r.mask;
        if (overlap || ((fields | r.mask) & 0xFFFF) != 0xFFFF || (fields | r.mask) > 0xFFFF)
            fail("definition %s: mask and fields do not cover the word once", r.name, 0);
        if (r.bits & ~r.mask) fail("definition %s: bits outside the mask", r.name);
        if (r.words < 1 || r.words > 5) fail("definition %s: %ld words", r.name, r.words);
        if (r.set == 0) singles++;
        for (const char* suffix : {"", "_flags"}) {
            if (r.set == 0 && *suffix) continue;
            if (!names.insert(r.name + suffix).second) fail("handler name %s used twice", r.name + suffix);
        }
    }
    if (singles != 345) fail("%s%ld single-handler definitions instead of 345", "", singles);
    if (names.size() != 2885) fail("%s%ld handlers instead of 2885", "", long(names.size()));

    owner.assign(65536, -1);
    long total = 0;
    for (size_t i = 0; i < rows.size(); i++) total += expand_count(rows[i], owner, int(i));
    registered = total;
    std::printf("gen68k: %ld opcodes from %zu definitions, %zu handlers\n", total, rows.size(), names.size());
    if (total != 54600) fail("%s%ld valid opcodes instead of 54600", "", total);

    // Opcodes that must land on one particular definition.
    struct Resolve { int opcode; const char* name; };
    const Resolve resolves[] = {
        {0x4AFC, "illegal"},        {0xA000, "linea"},          {0xAFFF, "linea"},
        {0xF123, "linef"},          {0x5000, "addq_b_k8_dn"},   {0x5007, "addq_b_k8_dn"},
        {0x5200, "addq_b_q_dn"},    {0x6000, "bra_w_d16"},      {0x6001, "bra_b_d8"},
        {0x1008, "move_b_an_dn"},   {0x4E75, "rts"},            {0x7000, "moveq_l_q8_dn"},
        {0xE008, "lsr_b_k8_dn"},    {0xE208, "lsr_b_q_dn"},     {0x0000, "ori_b_imm_dn"},
        {0x51C8, "dbf_w_d16_dn"},   {0xB108, "cmpm_b_ainc_ainc"}, {0xC188, "exg_l_dn_an"},
    };
    for (const Resolve& x : resolves) {
        int o = owner[x.opcode];
        if (o < 0 || rows[o].name != x.name) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "opcode 0x%04X does not resolve to %s", x.opcode, x.name);
            fail("%s", msg);
        }
    }

    // Worked clock and length examples.
    expect_row("ori_b_imm_aind", 2, 24);
    expect_row("ori_b_imm_ainc", 2, 26);
    expect_row("ori_l_imm_aind", 3, 20);
    expect_row("cmpi_w_imm_absl", 4, 28);
    expect_row("cmpi_l_imm_aidx", 4, 34);
    expect_row("move_w_aind_aind", 1, 12);
    expect_row("move_l_adec_aidx", 2, 20);
    expect_row("move_b_absl_absl", 5, 28);
    expect_row("move_l_absl_absl", 5, 28);
    expect_row("movea_l_imm_an", 3, 8);
    expect_row("addq_b_q_aind", 1, 24);
    expect_row("addq_l_q_absl", 3, 28);
    expect_row("dbf_w_d16_dn", 2, 10);
    expect_row("bsr_w_d16", 2, 18);
    expect_row("divu_w_imm_dn", 2, 136);
    expect_row("cmpa_l_imm_an", 3, 14);
    expect_row("sub_l_imm_dn", 3, 16);
    expect_row("cmpm_l_ainc_ainc", 1, 32);
    expect_row("lsr_w_k1_absl", 3, 8);
    expect_row("asl_l_dn_dn", 1, 10);
    expect_row("jsr_pcidx", 2, 22);
    expect_row("stop_w_imm", 2, 4);
    expect_row("movem_l_list_absl", 4, 16);
    expect_row("chk_w_imm_dn", 2, 14);
}

// ---- families --------------------------------------------------------------------

std::string opdef(const Row& r, size_t index);

// The templates that make a family's handlers. Families that share a template (the
// dyadic operations, shifts and rotates, bit operations, ...) name it here with the
// arguments that choose their operation; every other family has a template of its own,
// cpu68k_fam_<family><D, F> in cpu68k/ops/fam_<family>.h. D is the definition and F
// selects the flags variant; `flags` says whether the template takes F.
struct Family {
    const char* name;
    const char* header;  // under cpu68k/ops/
    const char* templ;
    bool flags;
    const char* args;    // the template arguments after D (and F)
};

const Family FAMILIES[] = {
    {.name = "abcd", .header = "decimal.h", .templ = "cpu68k_decimal", .flags = true, .args = "false"},
    {.name = "sbcd", .header = "decimal.h", .templ = "cpu68k_decimal", .flags = true, .args = "true"},
    {.name = "add", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::ADD"},
    {.name = "addi", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::ADD"},
    {.name = "sub", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::SUB"},
    {.name = "subi", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::SUB"},
    {.name = "and", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::AND"},
    {.name = "andi", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::AND"},
    {.name = "or", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::OR"},
    {.name = "ori", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::OR"},
    {.name = "eor", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::EOR"},
    {.name = "eori", .header = "dyadic.h", .templ = "cpu68k_dyadic", .flags = true, .args = "cpu68k_dyadic_op::EOR"},
    {.name = "adda", .header = "dyadic.h", .templ = "cpu68k_address_arith", .flags = false, .args = "false"},
    {.name = "suba", .header = "dyadic.h", .templ = "cpu68k_address_arith", .flags = false, .args = "true"},
    {.name = "addx", .header = "dyadic.h", .templ = "cpu68k_extended", .flags = true, .args = "false"},
    {.name = "subx", .header = "dyadic.h", .templ = "cpu68k_extended", .flags = true, .args = "true"},
    {.name = "addq", .header = "quick.h", .templ = "cpu68k_quick", .flags = true, .args = "false"},
    {.name = "subq", .header = "quick.h", .templ = "cpu68k_quick", .flags = true, .args = "true"},
    {.name = "asl", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::AS, true"},
    {.name = "asr", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::AS, false"},
    {.name = "lsl", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::LS, true"},
    {.name = "lsr", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::LS, false"},
    {.name = "rol", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::RO, true"},
    {.name = "ror", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::RO, false"},
    {.name = "roxl", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::ROX, true"},
    {.name = "roxr", .header = "shift.h", .templ = "cpu68k_shift", .flags = true, .args = "cpu68k_shift_kind::ROX, false"},
    {.name = "btst", .header = "bit_ops.h", .templ = "cpu68k_bit", .flags = false, .args = "cpu68k_bit_op::TST"},
    {.name = "bchg", .header = "bit_ops.h", .templ = "cpu68k_bit", .flags = false, .args = "cpu68k_bit_op::CHG"},
    {.name = "bclr", .header = "bit_ops.h", .templ = "cpu68k_bit", .flags = false, .args = "cpu68k_bit_op::CLR"},
    {.name = "bset", .header = "bit_ops.h", .templ = "cpu68k_bit", .flags = false, .args = "cpu68k_bit_op::SET"},
    {.name = "mulu", .header = "muldiv.h", .templ = "cpu68k_multiply", .flags = true, .args = "false"},
    {.name = "muls", .header = "muldiv.h", .templ = "cpu68k_multiply", .flags = true, .args = "true"},
    {.name = "divu", .header = "muldiv.h", .templ = "cpu68k_divide", .flags = true, .args = "false"},
    {.name = "divs", .header = "muldiv.h", .templ = "cpu68k_divide", .flags = true, .args = "true"},
};

// The header and the call that make one handler of `r`.
void handler_call(const Row& r, size_t index, bool flags, std::string* header, std::string* call) {
    const Family* f = nullptr;
    for (const Family& x : FAMILIES)
        if (r.family == x.name) f = &x;
    std::string args = opdef(r, index);
    if (!f || f->flags) args += flags ? ", true" : ", false";
    if (f) args += std::string(", ") + f->args;
    *header = f ? f->header : "fam_" + r.family + ".h";
    *call = (f ? std::string(f->templ) : "cpu68k_fam_" + r.family) + "<" + args + ">(e);";
}

// ---- output --------------------------------------------------------------------

bool write_if_changed(const std::string& path, const std::string& text) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::string old;
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
        std::fclose(f);
        if (old == text) return true;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "gen68k: cannot write %s\n", path.c_str());
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::fprintf(stderr, "gen68k: cannot write %s\n", path.c_str());
    return ok;
}

uint32_t row_flags(const Row& r) {
    return uint32_t(r.priv) | uint32_t(r.ends) << 1 | uint32_t(r.zex) << 2 | uint32_t(r.used) << 3 |
           uint32_t(r.set) << 8;
}

std::string table_source() {
    std::string s = "// Generated by tools/gen68k from its instruction families; do not edit.\n";
    s += "#include \"cpu68k/cpu68k.h\"\n\n";
    for (const Row& r : rows) {
        s += "void cpu68k_op_" + r.name + "(const ipc_entry*);\n";
        if (r.set) s += "void cpu68k_op_" + r.name + "_flags(const ipc_entry*);\n";
    }
    s += "\nextern const uint32_t cpu68k_iib_count = " + std::to_string(rows.size()) + ";\n\n";
    s += "// mask, bits, mnemonic, flags, size, source type, destination type, field positions,\n"
         "// implied constant, condition, index, words, clocks\n";
    s += "extern const iib_record cpu68k_iib_table[] = {\n";
    char line[256];
    for (size_t i = 0; i < rows.size(); i++) {
        const Row& r = rows[i];
        std::snprintf(line, sizeof line, "    {0x%04X, 0x%04X, %u, 0x%04X, %d, %d, %d, 0x%02X, %u, %d, %zu, %d, %d},  // %s\n",
                      r.mask, r.bits, r.mnem, row_flags(r), r.size, r.st, r.dt, r.spos | r.dpos << 4, r.imm, r.cc, i,
                      r.words, r.clocks, r.name.c_str());
        s += line;
    }
    s += "    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},\n};\n\n";
    s += "extern const cpu68k_handler_pair cpu68k_handler_pairs[] = {\n";
    for (const Row& r : rows) {
        std::string plain = "cpu68k_op_" + r.name;
        std::string flags = r.set ? plain + "_flags" : plain;
        s += "    {" + plain + ", " + flags + "},\n";
    }
    s += "    {nullptr, nullptr},\n};\n\n";
    s += "static_assert(sizeof cpu68k_iib_table / sizeof cpu68k_iib_table[0] == CPU68K_IIB_COUNT + 1);\n";
    s += "static_assert(sizeof cpu68k_handler_pairs / sizeof cpu68k_handler_pairs[0] == CPU68K_IIB_COUNT + 1);\n\n";
    s += "extern const int cpu68k_opcode_count = " + std::to_string(registered) + ";\n\n";
    // Definition numbers, so that the table holds no addresses: it is ready as it is
    // loaded, with nothing for the loader to relocate.
    s += "extern const uint16_t cpu68k_opcode_iib[65536] = {\n";
    for (int op = 0; op < 65536; op += 16) {
        s += "   ";
        for (int k = 0; k < 16; k++) {
            int d = owner[op + k];
            s += " " + std::to_string(d < 0 ? int(rows.size()) : d) + ",";
        }
        char at[16];
        std::snprintf(at, sizeof at, "  // %04X\n", op);
        s += at;
    }
    s += "};\n";
    return s;
}

std::string opdef(const Row& r, size_t index) {
    char b[320];
    std::snprintf(b, sizeof b,
                  "cpu68k_opdef{.index = %zu, .mnemonic = %u, .bits = 0x%04X, .size = %d, .stype = %d, .dtype = %d, "
                  ".spos = %d, .dpos = %d, .words = %d, .cond = %d, .used = 0x%02X, .set = 0x%02X, .imm = %u}",
                  index, r.mnem, r.bits, r.size, r.st, r.dt, r.spos, r.dpos, r.words, r.cc, r.used, r.set, r.imm);
    return b;
}

// Breaks the table on purpose for the checks' own tests.
bool corrupt(const std::string& kind) {
    if (kind == "overlap") {
        rows[0].mask |= 1;  // ORI.B #,Dn: the register field bit 0 is also fixed
    } else if (kind == "gap") {
        rows[0].mask &= 0x7FFF;  // bit 15 belongs to nothing
    } else if (kind == "claim") {
        rows[1].bits = rows[0].bits;  // two definitions on the same opcodes
        rows[1].st = rows[0].st;
        rows[1].dt = rows[0].dt;
    } else if (kind == "count") {
        rows.pop_back();
    } else if (kind == "clocks") {
        for (Row& r : rows)
            if (r.name == "move_b_absl_absl") r.clocks = 24;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool check_only = argc >= 2 && std::strcmp(argv[1], "--check") == 0;
    if (argc < 2 || (check_only ? argc != 2 && argc != 4 : argc != 2)) {
        std::fprintf(stderr, "usage: gen68k OUT_DIR | gen68k --check [--corrupt KIND]\n");
        return 2;
    }
    std::string out = argv[1];

    line0();
    move_line(1, B);
    move_line(2, L);
    move_line(3, W);
    line4();
    line5();
    line6();
    line7();
    line8();
    line9();
    lineB();
    lineC();
    lineD();
    lineE();
    lineAF();
    if (check_only && argc == 4 && (std::strcmp(argv[2], "--corrupt") != 0 || !corrupt(argv[3]))) {
        std::fprintf(stderr, "gen68k: unknown option\n");
        return 2;
    }
    check();
    if (failures) {
        std::fprintf(stderr, "gen68k: %d problem(s) in the instruction table\n", failures);
        return 1;
    }
    if (check_only) return 0;

    if (!write_if_changed(out + "/cpu68k_iib_table.cpp", table_source())) return 1;

    const char* hexd = "0123456789ABCDEF";
    for (int line = 0; line < 16; line++) {
        std::string body;
        std::set<std::string> headers;
        for (size_t i = 0; i < rows.size(); i++) {
            const Row& r = rows[i];
            if (r.bits >> 12 != line) continue;
            for (int flags = 0; flags < 2; flags++) {
                if (flags && !r.set) continue;
                std::string header, call;
                handler_call(r, i, flags != 0, &header, &call);
                headers.insert(header);
                body += "void cpu68k_op_" + r.name + (flags ? "_flags" : "") + "(const ipc_entry* e) {\n";
                body += "    " + call + "\n";
                // A block runs as one chain of handlers: each one that does not end the
                // block passes on to the next entry, unless it has raised an exception.
                if (!r.ends) {
                    if (cpu68k_may_trap(r.mnem, r.priv))
                        body += "    if (!cpu68k_block_left) cpu68k_go_on(e);\n";
                    else
                        body += "    cpu68k_go_on(e);\n";
                }
                body += "}\n\n";
            }
        }
        std::string s = "// Generated by tools/gen68k from its instruction families; do not edit.\n";
        s += "#include \"cpu68k/ops/op_common.h\"\n";
        for (const std::string& h : headers) s += "#include \"cpu68k/ops/" + h + "\"\n";
        s += "\n" + body;
        if (!write_if_changed(out + "/ops_line" + hexd[line] + ".cpp", s)) return 1;
    }
    return 0;
}
