#pragma once
// Values of the command-line options that rova and rova-bench share. Each returns false
// for a value the option does not take, and then leaves its outputs alone.

// A number of frames (--frames, --max-frames): decimal, from 1 to INT_MAX.
bool options_parse_count(const char* text, long* out);

// --shot FRAME:PATH: a frame number, a colon and a path that is not empty. *path points
// into `text`.
bool options_parse_shot(const char* text, long* frame, const char** path);

// --region E|U|J: Europe (PAL), USA or Japan.
bool options_parse_region(const char* text, char* out);

// --renderer line|cell: 0 draws line by line, 1 cell by cell.
bool options_parse_renderer(const char* text, int* out);
