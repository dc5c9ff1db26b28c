// qzmtool view: one self-contained HTML page that shows a model in WebGL2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolInput;
struct ConvertOptions;
struct ConvertWords;

// The QZM bytes of input: a .QZM file as it is (damaged or not, for the page
// to explain), or any other input converted in memory as convert converts it
// with options (--center, --scale), *words being what convert says of it.
// False with a one-line *error.
bool view_model_bytes(const ToolInput& input, const ConvertOptions& options, std::vector<unsigned char>* bytes,
                      ConvertWords* words, std::string* error);

// The viewer page with bytes embedded (base64), name shown as the title and
// the conversion's warnings in a box of their own.
std::string viewer_page(const std::vector<unsigned char>& bytes, const std::string& name,
                        const std::vector<std::string>& warnings);

// page_path, or path with its extension replaced by ".html"; standard
// output ("-") for standard input.
std::string default_page_path(const char* path);

// Writes the page for input at page_path ("-": standard output; null: the
// default). Returns the exit status: 0, or 1 with one line on standard error
// and no page written.
int view_command(const ToolInput& input, const ConvertOptions& options, const char* page_path);
