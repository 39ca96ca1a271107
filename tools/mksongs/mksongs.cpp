// mksongs: writes the menu songs, five short tunes in the Amiga MOD format (4 channels,
// 31 instruments, "M.K."), with instruments synthesized here: a lead, a bass, a chord
// voice played as arpeggios, and kick, snare and hi-hat.
//
//   mksongs OUTDIR      writes OUTDIR/01-NAME.mod ... OUTDIR/05-NAME.mod
//
// Each tune is written as chords, one per bar, and a melody of eighth notes; the bass,
// the chords and the drums follow from the chords and the tune's style.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every pattern has 64 rows, and each part of a tune fills exactly one pattern: four bars of
// ROWS_PER_BAR rows.
constexpr int ROWS = 64;
constexpr int CHANNELS = 4;
constexpr int ROWS_PER_BAR = 16;
constexpr int SAMPLE_RATE = 8287;  // a sample played at C-2 on a PAL Amiga

// Amiga periods of C-1 .. B-3, finetune 0.
constexpr uint16_t PERIODS[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

// These are the MOD's 1-based instrument numbers, so the samples built in main must come in this
// order: LEAD is the first sample and HAT the sixth.
enum instrument { LEAD = 1, BASS, CHORD, KICK, SNARE, HAT };

struct sample {
    const char* name;
    std::vector<int8_t> data;
    int volume;      // 0-64
    int loop_start;  // bytes, even
    int loop_length; // bytes, even; 0 for a one-shot
};

struct cell {
    int instrument = 0;
    // A note of -1 writes period 0, which starts no new note; instrument 0 likewise leaves the
    // channel's instrument as it is.
    int note = -1;  // index into PERIODS
    int effect = 0;
    int param = 0;
};

struct pattern {
    cell rows[ROWS][CHANNELS];
};

// Channels.
constexpr int CH_LEAD = 0, CH_BASS = 1, CH_DRUMS = 2, CH_CHORD = 3;

int8_t clamp8(double v) {
    // Rounds to the nearest integer and then saturates, so 130.4 becomes 127 and -200 becomes -128
    // instead of wrapping.
    int64_t r = std::llround(v);
    return int8_t(r > 127 ? 127 : r < -128 ? -128 : r);
}

// A single looped cycle, `length` bytes long.
sample cycle(const char* name, int length, int volume, double (*wave)(double phase)) {
    // The whole cycle is the loop, starting at byte 0 and `length` bytes long, so the note sounds
    // for as long as it is held.
    sample s{name, {}, volume, 0, length};
    for (int i = 0; i < length; i++) s.data.push_back(clamp8(wave(double(i) / length)));
    return s;
}

double lead_wave(double p) {
    // The pulse is high for the first quarter of the cycle, and its low level of -0.33 keeps the
    // pulse's average close to zero.
    double pulse = p < 0.25 ? 1.0 : -0.33;
    return 62 * std::sin(2 * M_PI * p) + 26 * std::sin(4 * M_PI * p) + 30 * pulse;
}

double bass_wave(double p) {
    double tri = p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    double saw = 2 * p - 1;
    return 85 * tri + 30 * saw;
}

double chord_wave(double p) {
    double x = 2 * M_PI * p;
    // Odd harmonics 1, 3 and 5 at 1/n of the fundamental: the first terms of a square wave.
    return 80 * (std::sin(x) + std::sin(3 * x) / 3 + std::sin(5 * x) / 5);
}

struct noise {
    uint32_t state = 0x1234567;
    double next() {
        // A linear congruential step taken modulo 2^32 through unsigned overflow; the fixed
        // starting state gives the same drum samples on every run.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits, read as a signed value and divided by 2^23, give a value in [-1, 1).
        return double(int32_t(state) >> 8) / double(1 << 23);
    }
};

// One-shot drums start with a silent word: the Amiga replays a one-shot's first word.
sample one_shot(const char* name, int volume, const std::vector<double>& wave) {
    // The two leading zeros count in the sample's length, so the kick's 2000 values become 2002
    // bytes.
    sample s{name, {0, 0}, volume, 0, 0};
    for (double v : wave) s.data.push_back(clamp8(v));
    // Lengths are stored in words, so an odd byte count is padded with one zero byte.
    if (s.data.size() & 1) s.data.push_back(0);
    return s;
}

sample kick() {
    std::vector<double> w;
    double phase = 0;
    for (int i = 0; i < 2000; i++) {
        double t = double(i) / SAMPLE_RATE;
        // The pitch falls from 165 Hz at the start toward 45 Hz, with a 30 ms time constant.
        double f = 45 + 120 * std::exp(-t / 0.03);
        // The phase is accumulated sample by sample rather than computed as f times t, so the
        // falling pitch bends smoothly and the wave never jumps.
        phase += f / SAMPLE_RATE;
        // The amplitude of 125 decays with a 0.11 s time constant; the 2000 samples last about
        // 0.24 s, ending near 14.
        w.push_back(125 * std::exp(-t / 0.11) * std::sin(2 * M_PI * phase));
    }
    return one_shot("kick", 64, w);
}

sample snare() {
    std::vector<double> w;
    noise n;
    for (int i = 0; i < 1800; i++) {
        double t = double(i) / SAMPLE_RATE;
        // A noise burst that decays over 60 ms, plus a 185 Hz tone that decays faster, over 35 ms.
        w.push_back(85 * n.next() * std::exp(-t / 0.06) + 50 * std::sin(2 * M_PI * 185 * t) * std::exp(-t / 0.035));
    }
    return one_shot("snare", 50, w);
}

sample hat() {
    std::vector<double> w;
    noise n;
    double last = 0;
    for (int i = 0; i < 600; i++) {
        double t = double(i) / SAMPLE_RATE;
        double v = n.next();
        // The difference of successive noise values stresses high frequencies; it can reach ±2, so
        // peaks past 127 are clipped by clamp8.
        w.push_back(90 * (v - last) * std::exp(-t / 0.018));
        last = v;
    }
    return one_shot("hi-hat", 30, w);
}

// A chord: root (0 = C .. 11 = B) and third (3 minor, 4 major).
struct chord {
    int root;
    int third;
};

int parse_note(const std::string& t) {
    static const int BASE[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // A note is a letter, an optional '#' and an octave digit from 1 to 3, with nothing after it;
    // flats are not accepted here.
    if (t.size() < 2 || t[0] < 'A' || t[0] > 'G') return -1;
    int semitone = BASE[t[0] - 'A'];
    size_t i = 1;
    if (t[i] == '#') {
        semitone++;
        i++;
    }
    // The size test comes first, so t[i] is read only when it is the last character.
    if (i + 1 != t.size() || t[i] < '1' || t[i] > '3') return -1;
    // For example, "G#3" gives 7 + 1 = 8 plus (3 - 1) * 12, which is 32; "B#3" would be 36 and is
    // refused.
    int note = (t[i] - '1') * 12 + semitone;
    return note < 36 ? note : -1;
}

chord parse_chord(const std::string& t) {
    static const int BASE[7] = {9, 11, 0, 2, 4, 5, 7};
    // A '#' or 'b' after the letter moves the root a semitone modulo 12, so "Cb" is 11; an 'm'
    // next makes it minor, and anything after that is ignored, so "Am7" reads as A minor.
    int root = BASE[t[0] - 'A'];
    size_t i = 1;
    if (i < t.size() && t[i] == '#') {
        root = (root + 1) % 12;
        i++;
    } else if (i < t.size() && t[i] == 'b') {
        root = (root + 11) % 12;
        i++;
    }
    bool minor = i < t.size() && t[i] == 'm';
    return {root, minor ? 3 : 4};
}

std::vector<std::string> split(const char* text) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = text;; p++) {
        // Spaces and '|' both end a word, so the bar lines in the tunes are only for reading; runs
        // of separators yield no empty words.
        if (*p == ' ' || *p == '|' || *p == 0) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
    return out;
}

struct tune {
    const char* file;
    const char* title;
    int bpm;
    int style;             // 0 steady, 1 driving, 2 gentle
    const char* chords[2]; // four bars per part
    const char* melody[2]; // 32 eighth notes per part: a note, "-" hold, "." rest
    // Pattern numbers, 0 or 1 for the two parts; the vector's size becomes the song length.
    std::vector<int> order;
};

// Drum rows of one bar: 'K' kick, 'S' snare, 'H' hi-hat.
const char* DRUMS[3] = {
    "K.H.S.H.K.K.S.HH",
    "K.H.S.K.K.H.S.HH",
    "K...H...S.K.H...",
};

bool fill_part(pattern* p, const tune& t, int part) {
    std::vector<std::string> chords = split(t.chords[part]);
    std::vector<std::string> melody = split(t.melody[part]);
    // A malformed part is reported and refused; main then stops with status 1.
    if (chords.size() != 4 || melody.size() != 32) {
        std::fprintf(stderr, "mksongs: %s part %d: %zu chords, %zu notes\n", t.title, part,
                     chords.size(), melody.size());
        return false;
    }
    // Melody: each eighth is two rows. Long notes gain a gentle vibrato.
    int held = -1;
    for (int e = 0; e < 32; e++) {
        const std::string& m = melody[size_t(e)];
        for (int r = 0; r < 2; r++) {
            cell& c = p->rows[e * 2 + r][CH_LEAD];
            // On a rest, effect C with 0 sets volume 0 to silence a note still sounding; only the
            // first rest after a note gets it, because held is reset.
            if (r == 0 && m == ".") {
                if (held >= 0) c.effect = 0xC, c.param = 0;
                held = -1;
            } else if (r == 0 && m != "-") {
                int note = parse_note(m);
                if (note < 0) {
                    std::fprintf(stderr, "mksongs: %s: bad note %s\n", t.title, m.c_str());
                    return false;
                }
                c.instrument = LEAD;
                c.note = note;
                held = 0;
            } else if (held >= 0) {
                // held counts rows since the note began, so vibrato (speed 2, depth 4) starts on
                // the note's fourth row, the second row of its first "-", and continues while it
                // is held; a note one eighth long never gets it.
                if (++held >= 3) c.effect = 0x4, c.param = 0x24;
            }
        }
    }
    for (int bar = 0; bar < 4; bar++) {
        chord ch = parse_chord(chords[size_t(bar)]);
        int base = bar * ROWS_PER_BAR;
        // Bass from the chord's root, in the low octave.
        static const int BASS_ROWS[3][8] = {
            {0, 4, 8, 12, -1},
            {0, 3, 6, 8, 10, 12, 14, -1},
            {0, 6, 8, -1},
        };
        static const int BASS_STEPS[3][8] = {
            {0, 0, 7, 12},
            {0, 12, 0, 7, 0, 12, 7},
            {0, 7, 12},
        };
        // Each list ends at -1. Bass notes are root plus step, so they stay below 24; for G in
        // style 0, rows 0, 4, 8 and 12 get notes 7, 7, 14 and 19.
        for (int i = 0; BASS_ROWS[t.style][i] >= 0; i++) {
            cell& c = p->rows[base + BASS_ROWS[t.style][i]][CH_BASS];
            c.instrument = BASS;
            c.note = ch.root + BASS_STEPS[t.style][i];
        }
        // The chord as an arpeggio over root, third and fifth, struck twice a bar.
        for (int r = 0; r < ROWS_PER_BAR; r++) {
            cell& c = p->rows[base + r][CH_CHORD];
            if (r == 0 || r == 8) {
                c.instrument = CHORD;
                // Chord notes are in the second octave; for A minor the note is 21 and the
                // parameter below is 0x37.
                c.note = 12 + ch.root;
            }
            c.effect = 0x0;
            // Effect 0 with parameter xy plays an arpeggio of the note, x and y semitones up; it
            // is set on every row because it lasts only for the row that carries it.
            c.param = ch.third << 4 | 7;
        }
        for (int r = 0; r < ROWS_PER_BAR; r++) {
            char d = DRUMS[t.style][r];
            if (d == '.') continue;
            cell& c = p->rows[base + r][CH_DRUMS];
            // Any character other than 'K', 'S' or '.' becomes a hi-hat.
            c.instrument = d == 'K' ? KICK : d == 'S' ? SNARE : HAT;
            c.note = 12;  // C-2 plays the drums at their own rate
        }
    }
    // Every part sets the tempo, so the song keeps it wherever it is entered.
    p->rows[0][CH_BASS].effect = 0xF;
    p->rows[0][CH_BASS].param = t.bpm;
    return true;
}

void put16(std::vector<uint8_t>& out, int v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_text(std::vector<uint8_t>& out, const char* text, size_t n) {
    size_t len = std::strlen(text);
    // Copies at most n bytes and zero-fills the rest; a text of n or more characters gets no
    // terminator, and "" gives n zeros.
    for (size_t i = 0; i < n; i++) out.push_back(i < len ? uint8_t(text[i]) : 0);
}

std::vector<uint8_t> write_mod(const tune& t, const std::vector<sample>& samples,
                               const std::vector<pattern>& patterns) {
    std::vector<uint8_t> out;
    put_text(out, t.title, 20);
    for (int i = 0; i < 31; i++) {
        if (i < int(samples.size())) {
            const sample& s = samples[size_t(i)];
            put_text(out, s.name, 22);
            // Lengths and loop fields are counted in 16-bit words and written big-endian by put16.
            put16(out, int(s.data.size() / 2));
            out.push_back(0);  // finetune
            out.push_back(uint8_t(s.volume));
            put16(out, s.loop_start / 2);
            // A one-shot is stored with a loop length of one word, as the empty slots below are.
            put16(out, s.loop_length ? s.loop_length / 2 : 1);
        } else {
            put_text(out, "", 22);
            put16(out, 0);
            out.push_back(0);
            out.push_back(0);
            put16(out, 0);
            put16(out, 1);
        }
    }
    out.push_back(uint8_t(t.order.size()));
    out.push_back(127);
    // The 128-entry order table is zero-filled; the two patterns written must match the highest
    // number used in order, which is 1.
    for (int i = 0; i < 128; i++) out.push_back(i < int(t.order.size()) ? uint8_t(t.order[size_t(i)]) : 0);
    put_text(out, "M.K.", 4);
    for (const pattern& p : patterns) {
        for (int r = 0; r < ROWS; r++) {
            for (int ch = 0; ch < CHANNELS; ch++) {
                const cell& c = p.rows[r][ch];
                int period = c.note >= 0 ? PERIODS[c.note] : 0;
                // The 12-bit period is split across two bytes; the instrument number's high nibble
                // goes in byte 0 and its low nibble in byte 2, beside the effect.
                out.push_back(uint8_t((c.instrument & 0xF0) | (period >> 8)));
                out.push_back(uint8_t(period));
                out.push_back(uint8_t((c.instrument & 0x0F) << 4 | (c.effect & 0x0F)));
                out.push_back(uint8_t(c.param));
            }
        }
    }
    // Sample data follows the patterns, in the same order as the sample headers.
    for (const sample& s : samples)
        for (int8_t b : s.data) out.push_back(uint8_t(b));
    return out;
}

const tune TUNES[5] = {
    {"01-sunrise-boot.mod", "Sunrise Boot", 125, 0,
     {"C G Am F", "F G C G"},
     {"E3 - G3 - C3 - E3 G3 | D3 - B2 - G2 - B2 D3 | C3 - A2 - E3 - D3 C3 | A2 - - - F2 - . .",
      "F3 - E3 - D3 - C3 - | D3 - - B2 G2 - B2 D3 | E3 - D3 - C3 - G2 - | B2 - D3 - G3 - - ."},
     {0, 1, 0, 1}},
    {"02-blue-circuit.mod", "Blue Circuit", 112, 0,
     {"Am F C G", "Dm Am E Am"},
     {"A2 - C3 - E3 - D3 C3 | C3 - A2 - F2 - A2 C3 | E3 - - G3 E3 - D3 C3 | D3 - - - B2 - . .",
      "F3 - E3 D3 - A2 D3 F3 | E3 - - C3 A2 - C3 E3 | G#3 - - B3 - G#3 E3 - | A3 - - - E3 - . ."},
     {0, 0, 1, 1}},
    {"03-night-drive.mod", "Night Drive", 140, 1,
     {"Dm Bb C Dm", "Gm Dm A Dm"},
     {"D3 - F3 - A3 - F3 D3 | D3 - - F3 - D3 A#2 - | C3 - E3 - G3 - E3 C3 | D3 - - - - - . .",
      "G3 - A#3 - A3 G3 F3 - | F3 - - E3 D3 - A2 - | C#3 - E3 - A3 - G3 E3 | D3 - - - . . A2 -"},
     {0, 1, 0, 1}},
    {"04-harbour-lights.mod", "Harbour Lights", 100, 2,
     {"G Em C D", "C D Em D"},
     {"B2 - D3 - G3 - - F#3 | E3 - - D3 B2 - - - | C3 - E3 - G3 - E3 - | F#3 - - - D3 - . .",
      "G3 - E3 - C3 - E3 G3 | A3 - F#3 - D3 - F#3 A3 | G3 - - E3 B2 - E3 - | F#3 - - - A2 - D3 -"},
     {0, 1, 0, 1}},
    {"05-last-level.mod", "Last Level", 150, 1,
     {"Em C G D", "Em C D B"},
     {"E3 - E3 G3 - B3 - G3 | E3 - C3 - E3 G3 - E3 | D3 - B2 D3 - G3 - D3 | F#3 - - A3 - F#3 D3 -",
      "B3 - - A3 G3 - F#3 E3 | G3 - - E3 C3 - E3 G3 | A3 - - F#3 D3 - F#3 A3 | F#3 - D#3 - B2 - - -"},
     {0, 0, 1, 0, 1}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mksongs OUTDIR\n");
        return 2;
    }
    // Built in instrument-number order; the bass cycle is twice as long as the lead's, so the same
    // note sounds an octave lower.
    std::vector<sample> samples = {
        cycle("lead", 32, 40, lead_wave), cycle("bass", 64, 48, bass_wave),
        cycle("chords", 32, 20, chord_wave), kick(), snare(), hat(),
    };
    for (const tune& t : TUNES) {
        std::vector<pattern> patterns(2);
        // Both patterns start as empty cells; a bad part stops the program with status 1, leaving
        // earlier tunes' files written.
        if (!fill_part(&patterns[0], t, 0) || !fill_part(&patterns[1], t, 1)) return 1;
        std::vector<uint8_t> mod = write_mod(t, samples, patterns);
        std::string path = std::string(argv[1]) + "/" + t.file;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // A failed fclose counts as a failed write too, since buffered bytes may only be written
        // then.
        if (!f || std::fwrite(mod.data(), 1, mod.size(), f) != mod.size() || std::fclose(f) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
