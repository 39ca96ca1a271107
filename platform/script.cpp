/*
 * Parses a text script into a script_set and makes it the loaded script that the query functions
 * below read. script_parse cuts the text into lines. parse_line strips the comment, rejects
 * control characters and reads the frame, then hands the line to parse_shot_line or
 * parse_pad_line, or records the quit frame itself. Parsing fills a local set, so a failing script
 * is freed and the one loaded before stays in place. Per-pad change arrays are kept in strictly
 * rising frame order, which lets script_buttons use a binary search; shots stay in file order.
 */
#include "platform/script.h"

#include "host/regular_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SCRIPT_ERR_OPEN = -1;
constexpr int SCRIPT_ERR_SYNTAX = -2;
constexpr int SCRIPT_ERR_MEMORY = -3;
constexpr int SCRIPT_ERR_SIZE = -4;

// Longest screenshot path a shot line may give.
constexpr size_t SCRIPT_MAX_PATH = 4095;
// How much of a bad token a message quotes back.
constexpr int SCRIPT_QUOTE_MAX = 40;

// One pad line: from `frame` on, the pad holds `buttons` (0 for "-") until its next change.
struct script_change {
    uint32_t frame;
    uint32_t buttons;
};

// `path` is a malloc'd, NUL-terminated copy owned by the set and freed in script_set_free.
struct script_shot_entry {
    uint32_t frame;
    char* path;
};

// Parallel per-pad arrays, indexed 0-4 for pads 1-5; `quit_line` 0 means no quit line yet, since
// lines count from 1; `loaded` is set only on script_current.
struct script_set {
    script_change* changes[SCRIPT_PADS];
    size_t change_count[SCRIPT_PADS];
    size_t change_cap[SCRIPT_PADS];
    script_shot_entry* shots;
    size_t shot_count;
    size_t shot_cap;
    uint32_t quit;
    int quit_line;
    bool loaded;
};

// Zero-initialised, so every query returns 0 or null before any script loads.
script_set script_current;

struct button_name {
    const char* name;
    uint32_t bit;
};

// Matched exactly and case-sensitively by token_is, so "cross" is an unknown button.
const button_name BUTTON_NAMES[] = {
    {"UP", SCRIPT_BUTTON_UP},         {"DOWN", SCRIPT_BUTTON_DOWN},
    {"LEFT", SCRIPT_BUTTON_LEFT},     {"RIGHT", SCRIPT_BUTTON_RIGHT},
    {"CROSS", SCRIPT_BUTTON_CROSS},   {"CIRCLE", SCRIPT_BUTTON_CIRCLE},
    {"SQUARE", SCRIPT_BUTTON_SQUARE}, {"TRIANGLE", SCRIPT_BUTTON_TRIANGLE},
    {"L1", SCRIPT_BUTTON_L1},         {"L2", SCRIPT_BUTTON_L2},
    {"R1", SCRIPT_BUTTON_R1},         {"R2", SCRIPT_BUTTON_R2},
    {"L3", SCRIPT_BUTTON_L3},         {"R3", SCRIPT_BUTTON_R3},
    {"START", SCRIPT_BUTTON_START},   {"SELECT", SCRIPT_BUTTON_SELECT},
};

// Paths go before the shot array that holds them; resetting to an empty set also clears `loaded`,
// so freeing script_current makes script_active false.
void script_set_free(script_set& s) {
    for (int p = 0; p < SCRIPT_PADS; p++) std::free(s.changes[p]);
    for (size_t i = 0; i < s.shot_count; i++) std::free(s.shots[i].path);
    std::free(s.shots);
    s = script_set{};
}

// Appends to a growable array of plain records; false when memory runs out, with the
// array unchanged.
template <typename T>
bool script_append(T*& items, size_t& count, size_t& cap, const T& item) {
    if (count == cap) {
        // Capacity runs 16, 32, 64, ...; a failed realloc leaves `items` and `cap` as they were.
        size_t grown = cap ? cap * 2 : 16;
        void* p = std::realloc(items, grown * sizeof(T));
        if (!p) return false;
        items = static_cast<T*>(p);
        cap = grown;
    }
    items[count++] = item;
    return true;
}

// A slice of the line, not NUL-terminated, hence the memcmp and "%.*s" wherever it is used.
struct token {
    const char* p;
    size_t n;
};

bool token_is(const token& t, const char* word) {
    size_t n = std::strlen(word);
    // The length test comes first, so "UP" does not match "UPX".
    return t.n == n && std::memcmp(t.p, word, n) == 0;
}

bool is_blank(char c) {
    // '\r' counts as blank so lines ending in CRLF parse; '\n' never reaches here because
    // script_parse splits on it.
    return c == ' ' || c == '\t' || c == '\r';
}

// The parse of one line: its text without the comment, a cursor and where to report.
struct line_parser {
    const char* text;
    size_t length;
    size_t pos;
    const char* name;
    int line;

    // Skips blanks, then takes the run up to the next blank; false once only blanks remain.
    bool next(token& t) {
        while (pos < length && is_blank(text[pos])) pos++;
        if (pos >= length) return false;
        size_t start = pos;
        while (pos < length && !is_blank(text[pos])) pos++;
        t = {text + start, pos - start};
        return true;
    }

    // Prefixes the file name and line and returns SCRIPT_ERR_SYNTAX, so callers can write `return
    // lp.fail(...)`.
    int fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        std::fprintf(stderr, "script %s line %d: ", name, line);
        va_list args;
        va_start(args, fmt);
        std::vfprintf(stderr, fmt, args);
        va_end(args);
        std::fputc('\n', stderr);
        return SCRIPT_ERR_SYNTAX;
    }

    int out_of_memory() {
        std::fprintf(stderr, "script %s line %d: out of memory\n", name, line);
        return SCRIPT_ERR_MEMORY;
    }
};

int quote_length(const token& t) {
    // A 100-byte bad token is quoted by its first 40 bytes.
    return t.n > size_t(SCRIPT_QUOTE_MAX) ? SCRIPT_QUOTE_MAX : int(t.n);
}

// Decimal digits only, no sign; false when empty, not a number or above `limit`.
bool parse_number(const char* p, size_t n, uint64_t limit, uint64_t& value) {
    if (n == 0) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + uint64_t(p[i] - '0');
        // Checking after each digit keeps `v` at most limit*10+9, so it cannot overflow; with
        // UINT32_MAX as the limit, "4294967296" fails on its last digit.
        if (v > limit) return false;
    }
    value = v;
    return true;
}

// A frame: "N" or "+N" after `previous`; frames count from 1.
int parse_frame(line_parser& lp, const token& t, uint32_t previous, uint32_t& frame) {
    // A lone "+" leaves no digits and fails as "expected a frame".
    bool relative = t.n > 0 && t.p[0] == '+';
    const char* digits = relative ? t.p + 1 : t.p;
    size_t n = relative ? t.n - 1 : t.n;
    uint64_t value = 0;
    bool digits_only = n > 0;
    for (size_t i = 0; i < n; i++)
        if (digits[i] < '0' || digits[i] > '9') digits_only = false;
    // The digit scan first separates a malformed token from an oversized one, so the parse_number
    // failure below can only mean too large.
    if (!digits_only) return lp.fail("expected a frame number or +N, not '%.*s'", quote_length(t), t.p);
    if (!parse_number(digits, n, UINT32_MAX, value))
        return lp.fail("frame '%.*s' is too large", quote_length(t), t.p);
    // After a line at frame 10, "+5" gives 15; the sum fits in 64 bits and is checked against
    // UINT32_MAX next.
    if (relative) value += previous;
    if (value > UINT32_MAX) return lp.fail("frame '%.*s' is too large", quote_length(t), t.p);
    // Catches "0", and "+0" on the first line, where `previous` is 0.
    if (value == 0) return lp.fail("frames count from 1");
    frame = uint32_t(value);
    return 0;
}

int parse_pad_line(line_parser& lp, script_set& s, uint32_t frame) {
    token t;
    uint64_t pad = 0;
    if (!lp.next(t)) return lp.fail("missing pad number after the frame");
    // Leading zeros pass, so "01" is pad 1 while "0" and "6" fail.
    if (!parse_number(t.p, t.n, 99, pad) || pad < 1 || pad > uint64_t(SCRIPT_PADS))
        return lp.fail("pad must be 1-%d, not '%.*s'", SCRIPT_PADS, quote_length(t), t.p);
    int index = int(pad) - 1;

    uint32_t buttons = 0;
    int names = 0;
    bool release = false;
    // Repeated names just OR the same bit; "-" is counted as a name too, so it must be the only
    // one.
    while (lp.next(t)) {
        if (token_is(t, "-")) {
            release = true;
        } else {
            bool known = false;
            for (const button_name& b : BUTTON_NAMES) {
                if (token_is(t, b.name)) {
                    buttons |= b.bit;
                    known = true;
                    break;
                }
            }
            if (!known) return lp.fail("unknown button '%.*s'", quote_length(t), t.p);
        }
        names++;
    }
    if (names == 0) return lp.fail("missing buttons (or '-' for none) for pad %d", index + 1);
    if (release && names > 1) return lp.fail("'-' stands alone: it releases every button");

    size_t count = s.change_count[index];
    // Comparing with the pad's last change is enough to keep its array strictly rising.
    if (count > 0) {
        uint32_t last = s.changes[index][count - 1].frame;
        if (last > frame)
            return lp.fail("pad %d goes back to frame %u after frame %u", index + 1, frame, last);
        if (last == frame) return lp.fail("pad %d already has a line for frame %u", index + 1, frame);
    }
    if (!script_append(s.changes[index], s.change_count[index], s.change_cap[index],
                       script_change{frame, buttons}))
        return lp.out_of_memory();
    return 0;
}

int parse_shot_line(line_parser& lp, script_set& s, uint32_t frame) {
    token t;
    if (!lp.next(t)) return lp.fail("missing file name after 'shot %u'", frame);
    // The path is one token, so it cannot hold blanks.
    if (t.n > SCRIPT_MAX_PATH) return lp.fail("file name longer than %zu bytes", SCRIPT_MAX_PATH);
    token extra;
    if (lp.next(extra)) return lp.fail("unexpected '%.*s' after the file name", quote_length(extra), extra.p);
    char* path = static_cast<char*>(std::malloc(t.n + 1));
    if (!path) return lp.out_of_memory();
    std::memcpy(path, t.p, t.n);
    path[t.n] = 0;
    // On failure the copy is freed here, as the set never took it.
    if (!script_append(s.shots, s.shot_count, s.shot_cap, script_shot_entry{frame, path})) {
        std::free(path);
        return lp.out_of_memory();
    }
    return 0;
}

// One line; `previous` is the frame of the last line that had one and moves on.
int parse_line(script_set& s, const char* text, size_t length, const char* name, int line,
               uint32_t& previous) {
    line_parser lp{text, length, 0, name, line};
    // Only the part before '#' is checked, so a comment may hold any bytes; bytes from 0x80 up are
    // accepted.
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '#') {
            lp.length = i;
            break;
        }
        if ((c < 0x20 && !is_blank(char(c))) || c == 0x7F)
            return lp.fail("unexpected control character 0x%02X", c);
    }

    token first;
    // A blank or comment-only line leaves `previous` alone, so "+N" skips over it.
    if (!lp.next(first)) return 0;
    bool shot = token_is(first, "shot");
    bool quit = token_is(first, "quit");
    token frame_token = first;
    if (shot || quit) {
        if (!lp.next(frame_token)) return lp.fail("missing frame after '%s'", shot ? "shot" : "quit");
    } else if (first.p[0] != '+' && (first.p[0] < '0' || first.p[0] > '9')) {
        return lp.fail("expected a frame, 'shot' or 'quit', not '%.*s'", quote_length(first), first.p);
    }
    uint32_t frame = 0;
    int rc = parse_frame(lp, frame_token, previous, frame);
    if (rc) return rc;

    if (shot) {
        rc = parse_shot_line(lp, s, frame);
    } else if (quit) {
        token extra;
        if (lp.next(extra)) return lp.fail("unexpected '%.*s' after the frame", quote_length(extra), extra.p);
        // quit_line is nonzero only once a quit line was read, since line numbers start at 1.
        if (s.quit_line) return lp.fail("a second quit line (the first is line %d)", s.quit_line);
        s.quit = frame;
        s.quit_line = line;
    } else {
        rc = parse_pad_line(lp, s, frame);
    }
    // Shot and quit lines move `previous` too, so "+N" counts from any kind of line.
    if (rc == 0) previous = frame;
    return rc;
}

}  // namespace

int script_parse(const char* text, size_t length, const char* name) {
    if (!name) name = "(script)";
    // Null text with length 0 is allowed and loads an empty script.
    if (!text && length) {
        std::fprintf(stderr, "script %s: no text\n", name);
        return SCRIPT_ERR_SYNTAX;
    }
    if (length > SCRIPT_MAX_BYTES) {
        std::fprintf(stderr, "script %s: larger than %zu bytes\n", name, SCRIPT_MAX_BYTES);
        return SCRIPT_ERR_SIZE;
    }
    script_set s{};
    uint32_t previous = 0;
    size_t pos = 0;
    int line = 0;
    // A final line without '\n' is still parsed, and a trailing '\n' adds no extra line.
    while (pos < length) {
        line++;
        size_t end = pos;
        while (end < length && text[end] != '\n') end++;
        int rc = parse_line(s, text + pos, end - pos, name, line, previous);
        if (rc) {
            script_set_free(s);
            return rc;
        }
        // Steps past the '\n' that ended the line.
        pos = end + 1;
    }
    // The old script is freed only after the new one parsed in full.
    script_set_free(script_current);
    script_current = s;
    script_current.loaded = true;
    return 0;
}

int script_load(const char* path) {
    // Only a regular file: a named pipe would wait for a writer for ever.
    const char* kind = nullptr;
    int fd = plat_open_regular(path, &kind);
    if (fd < 0) {
        char why[160];
        plat_open_failure(fd, kind, why, sizeof why);
        std::fprintf(stderr, "script %s: cannot open (%s)\n", path, why);
        return SCRIPT_ERR_OPEN;
    }
    // One byte beyond the limit is enough to know a file is too large.
    const size_t limit = SCRIPT_MAX_BYTES + 1;
    size_t cap = 4096, length = 0;
    char* text = static_cast<char*>(std::malloc(cap));
    int rc = 0;
    int read_error = 0;
    // `text` is null here when the first malloc or a realloc failed, which ends the loop and is
    // reported below.
    while (text && length < limit) {
        if (length == cap) {
            // The buffer doubles from 4096, and the last step is clamped to exactly the limit.
            size_t grown_cap = cap * 2 < limit ? cap * 2 : limit;
            char* grown = static_cast<char*>(std::realloc(text, grown_cap));
            if (!grown) {
                std::free(text);
                text = nullptr;
                break;
            }
            text = grown;
            cap = grown_cap;
        }
        // The buffer never passes the limit, which is far below 2 GB.
        int n = plat_read_file(fd, text + length, int(cap - length));
        if (n < 0) {
            // plat_read_file reports an error as a negated error number, which strerror takes
            // back.
            read_error = -n;
            break;
        }
        length += size_t(n);
        // A zero-byte read is end of file.
        if (n == 0) break;
    }
    if (!text) {
        std::fprintf(stderr, "script %s: out of memory\n", path);
        rc = SCRIPT_ERR_MEMORY;
    } else if (read_error) {
        std::fprintf(stderr, "script %s: cannot read (%s)\n", path, std::strerror(read_error));
        rc = SCRIPT_ERR_OPEN;
    } else {
        // The path names the script in parse messages.
        rc = script_parse(text, length, path);
    }
    std::free(text);
    plat_close_file(fd);
    return rc;
}

void script_clear() {
    script_set_free(script_current);
}

bool script_active() {
    return script_current.loaded;
}

// `pad` is 0-4 here, whereas script lines number pads 1-5.
uint32_t script_buttons(uint32_t frame, int pad) {
    if (pad < 0 || pad >= SCRIPT_PADS) return 0;
    const script_change* c = script_current.changes[pad];
    size_t lo = 0, hi = script_current.change_count[pad];
    // The last change at or before `frame`.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        // Finds the first change after `frame`; with changes at 10 (CROSS) and 20 ("-"), frame 5
        // gives lo 0 and so 0, frame 15 gives lo 1 and so CROSS, and frame 20 gives lo 2 and so 0.
        if (c[mid].frame <= frame) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? 0 : c[lo - 1].buttons;
}

const char* script_shot(uint32_t frame, int index) {
    if (index < 0) return nullptr;
    for (size_t i = 0; i < script_current.shot_count; i++) {
        if (script_current.shots[i].frame != frame) continue;
        // `index` counts down over the shots of that frame in file order.
        if (index-- == 0) return script_current.shots[i].path;
    }
    return nullptr;
}

// Index is the position in the file, not in frame order.
const char* script_shot_line(int index, uint32_t* frame) {
    if (index < 0 || size_t(index) >= script_current.shot_count) return nullptr;
    if (frame) *frame = script_current.shots[index].frame;
    return script_current.shots[index].path;
}

// The highest frame, which need not be the last shot line in the file.
uint32_t script_last_shot_frame() {
    uint32_t last = 0;
    for (size_t i = 0; i < script_current.shot_count; i++)
        if (script_current.shots[i].frame > last) last = script_current.shots[i].frame;
    return last;
}

// Never 0 for a real quit line, since frames count from 1.
uint32_t script_quit_frame() {
    return script_current.quit;
}
