#pragma once
// Host files that the programs name by their host paths: a cartridge read whole, the
// path of a file inside the console's CD folder, and output folders.
#include <cstddef>

// Reads the host file `path` whole, with one spare byte after its end, when it is a
// regular file of at most `max_bytes` bytes. Returns the bytes (free them with delete[])
// and their count in `size`, or null after a message on stderr that names the file and
// the reason.
unsigned char* plat_read_host_file(const char* path, size_t max_bytes, int* size);

// The path on the CD/DVD ("/" and the path under cdfs/) of the host file `host` when
// it lies inside the console's CD folder. False when it does not, or when the path does
// not fit `out_size` bytes.
bool plat_storage_cd_path(const char* host, char* out, size_t out_size);

// Makes the host folder `path`; a folder that exists already is fine, any other file
// of that name is -ENOTDIR. 0, or a negative errno value.
int plat_make_folder(const char* path);
