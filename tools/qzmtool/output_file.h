// Every file a qzmtool command writes: complete or not at all, never over
// its input, never through a link (the name is replaced, as mv replaces
// it); "-" is standard output.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Notes which of descriptors 0, 1 and 2 were closed when qzmtool started
// (and have been reopened on /dev/null since): output to a closed standard
// output is an error, not bytes thrown away.
void note_closed_standard_descriptors(unsigned closed);

// Writes output with write (which writes to the stream it is given); input,
// when not empty, is the file the output was made from and must not be
// replaced. "" when done, else why not: "cannot write OUT: reason".
std::string write_output_file(const std::string& output, const std::string& input,
                              const std::function<void(std::FILE*)>& write);
