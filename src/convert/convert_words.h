// The words of every conversion status: qzm's console text, and the lower
// case words of qzmtool's one-line reports. One table serves every front end.
#pragma once

#include <cstddef>

#include "convert/convert.h"

// qzm's message for status ("" for CONVERT_OK). The one for CONVERT_ERR_SAVE
// and CONVERT_ERR_OVER_INPUT names the output through a "%s".
const char* convert_status_message(ConvertStatus status);

// The message with the output's name filled in, cut to fit size bytes.
void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size);

// qzmtool's words for status: "cannot open the file", "malformed or cut
// short", ... ("" for CONVERT_OK). A caller adds what only it knows (the
// limit, the counts, the file).
const char* convert_status_words(ConvertStatus status);

#include <cstdint>
#include <string>
#include <vector>

// What a conversion has to tell, as records: the sentence is every front
// end's, free of any front end's spelling of an option; a front end that can
// point at an option adds its hint (hint with "{option}" in it, at hint_at).
enum ConvertMessageKind : std::int32_t {
  MESSAGE_ERROR = 1,             // the status's words, or the import library's reason
  MESSAGE_TOO_LARGE = 2,         // figures: vertices, faces
  MESSAGE_FACE_BUDGET = 3,       // figures: the budget, the fewest faces fit can leave
  MESSAGE_NOT_FINITE = 4,        // figures: the positions
  MESSAGE_DROPPED = 5,           // figures: points, lines
  MESSAGE_NO_GROUPS_FORMAT = 6,  // smoothing groups asked of a format without them
  MESSAGE_FITTED = 7,            // figures: faces, vertices before; faces, vertices after
  MESSAGE_OPTIMIZED = 8,
  MESSAGE_NO_GROUPS_IN_FILE = 9,
  MESSAGE_AUTO_SCALE = 10,  // figures: the scale, the largest that fits
  MESSAGE_GRID = 11,        // figures: faces lost area, faces with area, scale, largest scale
  MESSAGE_TILES = 12,       // figures: faces clamped
  MESSAGE_NORMALS = 13,
  MESSAGE_CLIPPED = 14,
};

enum ConvertSeverity : std::int32_t {
  SEVERITY_NOTE = 0,
  SEVERITY_WARNING = 1,
  SEVERITY_ERROR = 2,
};

// The option a hint is about.
enum ConvertHintOption : std::int32_t {
  HINT_NONE = 0,
  HINT_SCALE_AUTO = 1,        // scale by the largest factor that fits
  HINT_FIT = 2,               // simplify until the model fits
  HINT_MAX_FACES = 3,         // the face budget of fit; its value is hint_value
  HINT_SMOOTHING_GROUPS = 4,  // split by smoothing groups
};

struct ConvertMessage {
  ConvertMessageKind kind = MESSAGE_ERROR;
  ConvertSeverity severity = SEVERITY_ERROR;
  ConvertHintOption option = HINT_NONE;
  std::int64_t hint_value = 0;
  std::int64_t figures[4] = {0, 0, 0, 0};
  std::string sentence;
  std::string hint;  // "{option}" stands for the front end's spelling
  std::size_t hint_at = 0;
};

// The records of a conversion in the order the steps met them: the
// warnings of the reading, then the error, or the notes and warnings of the
// rest (qzmtool prints the notes first).
std::vector<ConvertMessage> convert_result_messages(const ConvertRequest& request, const ConvertResult& result);

// The sentence with the hint in place, option spelled as the front end
// spells it (as given; "" leaves the sentence alone).
std::string convert_message_text(const ConvertMessage& message, const std::string& option);

// How qzmtool's command line spells the option of a hint: "--fit",
// "--max-faces 100", ... libqzm's message line has always used these words.
std::string command_line_option(const ConvertMessage& message);

// A conversion's result in qzmtool's words: the error (empty when it
// succeeded), one warning or note per line, in the order qzmtool prints them.
struct ConvertWords {
  std::string error;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};
void convert_words_of(const std::vector<ConvertMessage>& messages, ConvertWords* words);
void convert_result_words(const ConvertRequest& request, const ConvertResult& result, ConvertWords* words);
