#pragma once
// Values of the command-line options that rova and rova-bench share. Each returns false
// for a value the option does not take, and then leaves its outputs alone and points
// `why` (when given) at a text that says what is wrong with the value.
#include <cstdint>
#include <string>
#include <vector>

struct plat_output_folders;
enum plat_output_left : uint8_t;

// How a program reads a word of its command line. "--" ends the options and is itself
// neither (it sets *ended); after it every word is an operand (the cartridge), as is a
// word that does not begin with '-', or "-" alone, before it.
enum options_word_kind { OPTIONS_WORD_OPTION, OPTIONS_WORD_OPERAND, OPTIONS_WORD_END };
options_word_kind options_word(const char* word, bool* ended);

// A number of frames (--frames, --max-frames): decimal, from 1 to INT_MAX.
bool options_parse_count(const char* text, int* out, const char** why = nullptr);

// --shot FRAME:PATH: a frame number, a colon and a path that is not empty. *path points
// into `text`.
bool options_parse_shot(const char* text, int* frame, const char** path, const char** why = nullptr);

// --region E|U|J: Europe (PAL), USA or Japan.
bool options_parse_region(const char* text, char* out, const char** why = nullptr);

// --renderer line|cell: 0 draws line by line, 1 cell by cell.
bool options_parse_renderer(const char* text, int* out, const char** why = nullptr);

// The emulated machine's region (emu_region: 0 Japan, 1 Japan PAL, 2 USA, 3 Europe) in
// words, with its TV standard.
const char* options_machine_region_name(int32_t region);

// The console region letter (--region) in words.
const char* options_console_region_name(char region);

// The frames whose pictures a headless run without screenshots of its own saves when its
// last frame is `last` (from 1 to INT_MAX): last / 3, 2 * last / 3 and last, rounded down;
// a frame that comes out as 0 is 0 in `out` and saves nothing.
void options_out_frames(int last, int out[3]);

// An output of a run (the sound file, a screenshot) and how it was asked for ("--wav
// PATH", "--shot FRAME:PATH", "script FILE: shot FRAME PATH").
struct options_output {
    std::string path;
    std::string asked;
};

// Whether every output is apart from the run's inputs (the cartridge, or the .zip that
// holds it; the script, either may be null) and from every other output, by whatever
// links and spellings they are named. False after `program` ("rova") has said on stderr
// which output is not, and what it is the same file as: an output written over an input
// that is still read, or two outputs in one file, would lose what one of them holds.
// Each path is followed once, so thousands of outputs cost no more than thousands of
// lines of a script. When they are apart, a standard stream open on an output's file
// is moved off it (host_move_streams_off_outputs), so that what the program says never
// lands inside the output.
bool options_outputs_apart(const char* program, const std::vector<options_output>& outputs, const char* cartridge,
                           const char* script);

// Whether the screenshot `o` could be written now (a new name in a folder that may be
// written, or a regular file that may be, as the shell's `>` would open it): false after
// `program` has said on stderr why not, so that a path that could never take a picture
// is refused before the run. A new name in `folder_to_be`, a folder the run makes before
// its first output (--out's), passes. `seen` (when given) carries what one check learnt of
// a folder to the next, for a run's many outputs.
bool options_screenshot_usable(const char* program, const options_output& o, const char* folder_to_be = nullptr,
                               plat_output_folders* seen = nullptr);

// Says on stderr, for `program`, that the screenshot of `frame` could not be written to
// `path` (`rc`, a negative value of video_write_png), and what the write left of the
// user's files.
void options_shot_not_written(const char* program, int frame, const char* path, int rc, plat_output_left left);

// Whether the sound file `path` could be written now, as options_screenshot_usable.
bool options_sound_file_usable(const char* program, const char* path, const char* folder_to_be = nullptr);
