// DOS file names on a file system that tells case apart: "\" and "/" both
// separate directories, and a component that does not exist as typed is
// matched case-insensitively against its directory's entries.
#pragma once

#include <cstdio>
#include <string>

// The existing path that name refers to: each component exactly if it exists,
// otherwise the first entry (in byte order) that matches it ignoring case.
// Returns false when some component has no match.
bool platform_find_file(const char* name, std::string* path);

// How a name finds its file: qzm's DOS rule above, or the path exactly as
// given (qzmtool's promise to its users).
enum PathRule { PATH_DOS, PATH_EXACT };

// Opens name for reading with the mode given ("rb" or "r"), or returns null;
// a directory does not open.
std::FILE* platform_open_read(const char* name, const char* mode, PathRule rule = PATH_DOS);

// The path at which to create or replace an output file: its directories are
// found as for reading; the file itself is an existing entry that matches it
// ignoring case, or the name as given.
std::string platform_output_path(const char* name);
