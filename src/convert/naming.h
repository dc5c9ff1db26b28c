// How every front end names things: a file name's extension, the output a
// conversion writes by default, the scale factor a text gives, and the
// version. qzm keeps its DOS rules; qzmtool and the library use paths as given.
// Which format a file is, is formats.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"

// The version, as the public header gives it.
int qzm_version_major();
int qzm_version_minor();
// "1.15"
std::string qzm_version_text();

// The extension of a path's last component, lower case without the dot; ""
// for none (and for a hidden file's leading dot).
std::string extension_of(const std::string& path);

// qzm's output name for an input (upper case, at most 63 characters): the
// format's extension replaced by ".QZM" and anything behind it dropped; for a
// name that lacks it, the extension of the last component replaced, or ".QZM"
// appended. False when the result would be longer than max_length.
bool dos_output_name(const char* input, InputFormat format, std::size_t max_length, std::string* output);

// qzmtool's default output: beside the input (or in directory when it is not
// empty), the extension replaced by ".qzm" or ".qzm" appended; with
// keep_extension ".qzm" is always appended, so inputs that differ only in
// their extension (duck.dae, duck.zae) never share an output.
std::string output_beside(const std::string& input, const std::string& directory, bool keep_extension = false);

// qzmtool's output with --parents: the input's path kept below directory, as
// cp --parents keeps it ("a/x.glb" in "out" is "out/a/x.qzm"; an absolute
// path keeps all of its folders), "." and empty components dropped, the
// extension replaced (or kept) as by output_beside. False for a path with a
// ".." component, which would lead out of directory.
bool output_with_parents(const std::string& input, const std::string& directory, std::string* output,
                         bool keep_extension = false);

// The decimal integer at the start of text as qzm's S option reads it:
// leading white space, one optional sign, digits up to the first non-digit;
// 0 when there are none. Saturates at the limits of a signed 32-bit integer.
std::int32_t parse_scale_number(const char* text);

// A --scale value as qzmtool takes it: a whole decimal number, all of text,
// then convert_scale_factor's test. CONVERT_OK, CONVERT_ERR_SCALE_INVALID or
// CONVERT_ERR_SCALE_TOO_LARGE.
ConvertStatus parse_scale_option(const char* text, std::int32_t* scale);
