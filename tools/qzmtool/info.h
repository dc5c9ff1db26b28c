// qzmtool info: what a QZM file or a converter input holds.
#pragma once

// Prints the report on path to standard output, as text or as one JSON
// object. Returns the exit status: 0 for a valid QZM file or an input that
// qzm converts, 1 otherwise (also when the file does not open).
int info_command(const char* path, bool json);
