// qzmtool view: one self-contained HTML page that shows a model in WebGL2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The QZM bytes of path: a .QZM file as it is (damaged or not, for the page
// to explain), or a .3DS/.ASC input converted in memory as qzm converts it
// with -C when center is set and -S<scale>. False with a one-line *error.
bool view_model_bytes(const char* path, bool center, std::int32_t scale,
                      std::vector<unsigned char>* bytes, std::string* error);

// The viewer page with bytes embedded (base64) and name shown as the title.
std::string viewer_page(const std::vector<unsigned char>& bytes, const std::string& name);

// page_path, or path with its extension replaced by ".html".
std::string default_page_path(const char* path);

// Writes the page for path. Returns the exit status: 0, or 1 with one line
// on standard error and no page written.
int view_command(const char* path, const char* page_path, bool center, std::int32_t scale);
