// qzmtool convert: many inputs of any readable format to QZM files, for
// people and for build systems.
#pragma once

// argv[0] is "convert". Returns the exit status: 0 when every file converted,
// 1 when any failed, 2 for a usage error.
int convert_command(int argc, char** argv);

// qzmtool formats: the extensions convert reads.
int formats_command();
