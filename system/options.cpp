/*
 * Reads the command line's words and values and checks the run's output paths before anything is
 * written. Each parser returns false and, when asked, passes back through `why` a reason that
 * callers print after the value they refused. options_parse_shot reuses options_parse_count and
 * turns its reason into its own wording. options_outputs_apart keys every path through
 * plat_output_key so that two names of one file meet, and moves the standard streams off any
 * output. The remaining checks turn a plat_output failure code into one line on standard error.
 */
#include "system/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "host/program_files.h"

namespace {

// Stores the reason only when the caller gave somewhere to put it, and always returns false, so
// every failed check is a single return.
bool refuse(const char** why, const char* text) {
    if (why) *why = text;
    return false;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Only the first "--" ends the options; after it every word is an operand, even "--" again or one
// starting with '-'. A lone "-" is an operand at any place.
options_word_kind options_word(const char* word, bool* ended) {
    if (!*ended && std::strcmp(word, "--") == 0) {
        *ended = true;
        return OPTIONS_WORD_END;
    }
    return *ended || word[0] != '-' || word[1] == 0 ? OPTIONS_WORD_OPERAND : OPTIONS_WORD_OPTION;
}

// Examples: "007" gives 7; "-5" is refused as negative; "+5", " 5" and "-" as not a number; "0" as
// 0; "99999999999" as too large.
bool options_parse_count(const char* text, int* out, const char** why) {
    if (!text[0]) return refuse(why, "is empty; give a number of frames from 1");
    // strtol would take leading blanks and a '+'; a count is digits only, or a '-'
    // before them, which is refused for its sign rather than as text.
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (!digits[0]) return refuse(why, "is not a number");
    for (const char* p = digits; *p; p++)
        if (!is_digit(*p)) return refuse(why, "is not a number");
    if (text[0] == '-') return refuse(why, "is negative; frames count from 1");
    errno = 0;
    // By now the text is digits only, so strtoll reads all of it; ERANGE catches values beyond
    // int64_t, and the INT_MAX test catches the rest.
    int64_t v = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE || v > INT_MAX) return refuse(why, "is too large; the most is 2147483647");
    if (v < 1) return refuse(why, "is 0; frames count from 1");
    *out = int(v);
    return true;
}

bool options_parse_shot(const char* text, int* frame, const char** path, const char** why) {
    const char* colon = std::strchr(text, ':');
    if (!colon) return refuse(why, "has no ':'; write FRAME:PATH, such as 60:shot.png");
    if (!colon[1]) return refuse(why, "has no file name after the ':'");
    int f = 0;
    const char* count_why = nullptr;
    // The frame is copied up to the first colon, so the path keeps any later ones: "60:a:b.png"
    // gives frame 60 and path "a:b.png".
    if (!options_parse_count(std::string(text, colon).c_str(), &f, &count_why)) {
        if (colon == text) return refuse(why, "has no frame before the ':'");
        // This compares against the exact text that options_parse_count gives; changing that
        // message sends such frames to the range message below.
        if (std::strcmp(count_why, "is not a number") == 0) return refuse(why, "has a frame that is not a number");
        return refuse(why, "has a frame that is not from 1 to 2147483647");
    }
    *frame = f;
    *path = colon + 1;
    return true;
}

bool options_parse_region(const char* text, char* out, const char** why) {
    if ((text[0] != 'E' && text[0] != 'U' && text[0] != 'J') || text[1])
        return refuse(why, "is not a console region: E (Europe), U (USA) or J (Japan)");
    *out = text[0];
    return true;
}

bool options_parse_renderer(const char* text, int* out, const char** why) {
    if (std::strcmp(text, "line") == 0) *out = 0;
    else if (std::strcmp(text, "cell") == 0) *out = 1;
    else return refuse(why, "is not a renderer: line or cell");
    return true;
}

const char* options_machine_region_name(int32_t region) {
    switch (region) {
    case 0: return "Japan (NTSC)";
    case 1: return "Japan (PAL)";
    case 2: return "USA (NTSC)";
    case 3: return "Europe (PAL)";
    default: return "unknown";
    }
}

const char* options_console_region_name(char region) {
    switch (region) {
    case 'E': return "Europe";
    case 'U': return "USA";
    case 'J': return "Japan";
    default: return "unknown";
    }
}

// For last 300 this gives 100, 200 and 300; for last 2 it gives 0, 1 and 2. The caller skips
// frames of 0.
void options_out_frames(int last, int out[3]) {
    out[0] = last / 3;
    // Twice the last frame may pass the largest int.
    out[1] = int(int64_t(last) * 2 / 3);
    out[2] = last;
}

bool options_outputs_apart(const char* program, const std::vector<options_output>& outputs, const char* cartridge,
                           const char* script) {
    // Each path is followed once, and the outputs meet through their keys: what took each
    // key first, an output (its index) or an input (CARTRIDGE, SCRIPT).
    constexpr size_t CARTRIDGE = size_t(-1), SCRIPT = size_t(-2);
    // Maps each file key to what took it first: an output's index, or CARTRIDGE or SCRIPT.
    std::unordered_map<std::string, size_t> taken;
    taken.reserve(outputs.size() + 2);
    plat_output_folders seen;
    char key[PATH_MAX + 64];
    bool exists = false;
    // An input that cannot be reached is no file that an output could write over.
    if (cartridge && plat_output_key(cartridge, key, sizeof key, &exists, &seen) == 0 && exists)
        taken.emplace(key, CARTRIDGE);
    // Inputs are keyed before any output, so a clash with an input is always reported as one.
    if (script && plat_output_key(script, key, sizeof key, &exists, &seen) == 0 && exists) taken.emplace(key, SCRIPT);
    // The files that standard output and standard error are open on, when they are files.
    char out_key[PATH_MAX + 64], err_key[PATH_MAX + 64];
    bool out_there = host_stream_key(1, out_key, sizeof out_key) == 0;
    bool err_there = host_stream_key(2, err_key, sizeof err_key) == 0;
    bool out_is_output = false, err_is_output = false;
    for (size_t i = 0; i < outputs.size(); i++) {
        const options_output& o = outputs[i];
        // A path that cannot be followed is refused by the output's own check.
        if (plat_output_key(o.path.c_str(), key, sizeof key, &exists, &seen) != 0) continue;
        // A failed emplace means the key is already taken; `at` then names the earlier owner,
        // which the message reports.
        auto [at, added] = taken.emplace(key, i);
        if (added) {
            // Only newly added keys are compared with the streams' files; a repeated key ends the
            // check anyway.
            out_is_output = out_is_output || (out_there && std::strcmp(key, out_key) == 0);
            err_is_output = err_is_output || (err_there && std::strcmp(key, err_key) == 0);
            continue;
        }
        if (at->second == CARTRIDGE || at->second == SCRIPT)
            std::fprintf(stderr, "%s: %s is the same file as %s %s; an output never writes over an input\n", program,
                         o.asked.c_str(), at->second == CARTRIDGE ? "the cartridge" : "the script",
                         at->second == CARTRIDGE ? cartridge : script);
        else
            std::fprintf(stderr, "%s: %s is the same file as %s; each output needs a file of its own\n", program,
                         o.asked.c_str(), outputs[at->second].asked.c_str());
        return false;
    }
    // An output is written in place from its start, so a stream open on the same file
    // (`--wav /dev/stdout > s.wav`, `>>` too) must not write into it.
    if (!host_move_streams_off_outputs(out_is_output, err_is_output)) {
        std::fprintf(stderr, "%s: an output is the file that the program's messages go to, and they cannot be sent "
                             "elsewhere: /dev/null cannot be opened\n", program);
        return false;
    }
    return true;
}

bool options_screenshot_usable(const char* program, const options_output& o, const char* folder_to_be,
                               plat_output_folders* seen) {
    // `seen` is shared by the caller across every screenshot path.
    int rc = plat_output_check(o.path.c_str(), folder_to_be, seen);
    if (rc == 0) return true;
    char why[160];
    plat_output_failure(rc, o.path.c_str(), why, sizeof why);
    std::fprintf(stderr, "%s: %s cannot take a screenshot: %s\n", program, o.asked.c_str(), why);
    return false;
}

void options_shot_not_written(const char* program, int frame, const char* path, int rc, plat_output_left left) {
    char why[160];
    plat_output_failure(rc, path, why, sizeof why);
    std::fprintf(stderr, "%s: the screenshot of frame %d could not be written to %s: %s%s\n", program, frame, path,
                 why, plat_output_left_words(left));
}

bool options_sound_file_usable(const char* program, const char* path, const char* folder_to_be) {
    // Unlike the screenshot check, this passes no shared `seen` set.
    int rc = plat_output_check(path, folder_to_be);
    if (rc == 0) return true;
    char why[160];
    plat_output_failure(rc, path, why, sizeof why);
    std::fprintf(stderr, "%s: the sound file %s cannot be written: %s\n", program, path, why);
    return false;
}
