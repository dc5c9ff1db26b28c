// One table from status to the words every front end reports it in.
#include "convert/convert_words.h"

#include <algorithm>
#include <cstdio>  // std::snprintf
#include <initializer_list>
#include <string>
#include <utility>

#include "convert/convert_libraries.h"

namespace {
// Pairs one status with its two spellings; several errors share qzm's text, such as the three that
// print "Error Saving [%s]".
struct StatusWords {
  ConvertStatus status;
  const char* message;  // qzm's console text
  const char* words;    // qzmtool's
};

// Looked up by a linear scan, so entry order is free; CONVERT_OK maps to empty strings in both
// columns.
constexpr StatusWords WORDS[] = {
    {CONVERT_OK, "", ""},
    {CONVERT_ERR_OPEN, "Error opening file", "cannot open the file"},
    {CONVERT_ERR_READ, "Error reading from file", "malformed or cut short"},
    {CONVERT_ERR_MEMORY, "Not enough memory", "not enough memory"},
    {CONVERT_ERR_TOO_LARGE, "Object has too many verticies or polygons", "too many vertices or faces"},
    {CONVERT_ERR_MISSING_VERTEX, "Object has faces that refer to missing vertices",
     "a face refers to a vertex its object does not have"},
    {CONVERT_ERR_SAVE, "Error Saving [%s]", "cannot write the output"},
    {CONVERT_WARN_NORMALS, "Warning! Some polygon normals could not be calculated.",
     "some polygon normals could not be calculated; they are written as zero"},
    {CONVERT_WARN_CLIPPED, "Warning! Some verticies were clipped to 16-bit range.",
     "some coordinates were clipped to the 16-bit range (-32767..32767)"},
    {CONVERT_ERR_SCALE_INVALID, "Invalid numeric format on scaling parameter",
     "Invalid numeric format on scaling parameter"},
    {CONVERT_ERR_SCALE_TOO_LARGE, "Scaling multiplication factor is too large",
     "Scaling multiplication factor is too large"},
    {CONVERT_ERR_FORMAT, "File format could not be determined or file not found.", "unknown format"},
    // qzm's driver would destroy the source model: it says it could not save
    {CONVERT_ERR_OVER_INPUT, "Error Saving [%s]", "the output would replace the input"},
    {CONVERT_ERR_NOT_REGULAR, "Error Saving [%s]", "not a regular file"},
    {CONVERT_ERR_NO_TRIANGLES, "Error reading from file", "no triangles in the file"},
    {CONVERT_ERR_NOT_FINITE, "Error reading from file", "positions that are not finite numbers"},
};

// Returns null for a status value that has no row, which the two lookups below turn into the
// read-error wording.
const StatusWords* find(ConvertStatus status) {
  for (const StatusWords& entry : WORDS) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}
}  // namespace

// An unlisted status falls back to the text of CONVERT_ERR_READ.
const char* convert_status_message(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->message : "Error reading from file";
}

const char* convert_status_words(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->words : "malformed or cut short";
}

// The table text is the format string, so a message without "%s" ignores output_name; snprintf
// cuts to size-1 bytes plus the terminator, and on an encoding failure the buffer is emptied
// instead of left undefined.
void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size) {
  const char* message = convert_status_message(status);
  // the only "%s" in the table names the output
  if (std::snprintf(text, size, message, output_name) < 0 && size > 0) text[0] = '\0';
}

namespace {
// Copies figures into the four slots in order and leaves the rest 0; every caller below passes at
// most four.
ConvertMessage message_of(ConvertMessageKind kind, ConvertSeverity severity, std::string sentence,
                          std::initializer_list<std::int64_t> figures = {}) {
  ConvertMessage message;
  message.kind = kind;
  message.severity = severity;
  message.sentence = std::move(sentence);
  int k = 0;
  for (const std::int64_t figure : figures) message.figures[k++] = figure;
  return message;
}

// The hint after the sentence's first at characters.
void hint(ConvertMessage* message, ConvertHintOption option, std::size_t at, const char* words,
          std::int64_t value = 0) {
  message->option = option;
  message->hint_value = value;
  // hint_at is a byte offset into the sentence; convert_message_text inserts the hint there,
  // clamped to the sentence's length.
  message->hint_at = at;
  message->hint = words;
}

std::string n(std::uint64_t value) { return std::to_string(value); }
std::string n(std::int64_t value) { return std::to_string(value); }

// Puts unsigned counts into the signed figures array.
std::int64_t figure(std::uint64_t value) { return static_cast<std::int64_t>(value); }

// Picks the singular only for exactly one: 1 gives "1 point", while 0 or 2 give "0 points" or "2
// points".
std::string counted(std::int64_t count, const char* one, const char* many) {
  return n(count) + " " + (count == 1 ? one : many);
}

// Where even scale 1 puts a coordinate past the grid, no scale is worth suggesting.
const char* const NO_SCALE_FITS = "no scale fits: a coordinate is beyond the 16-bit range even at scale 1";
}  // namespace

// Messages are appended in a fixed order: dropped primitives and the missing-groups warning first,
// then either the error (ending the list) or the notes and warnings of a conversion that
// succeeded.
std::vector<ConvertMessage> convert_result_messages(const ConvertRequest& request, const ConvertResult& r) {
  std::vector<ConvertMessage> out;
  const ConvertOptions& options = request.options;
  // Only the kinds with a nonzero count are named, e.g. 3 points and 1 line gives "3 points and 1
  // line dropped; only triangles are kept", 2 lines alone "2 lines dropped; ...".
  if (r.dropped_points > 0 || r.dropped_lines > 0) {
    // only what was dropped, each in its number
    std::string dropped;
    if (r.dropped_points > 0) dropped = counted(r.dropped_points, "point", "points");
    if (r.dropped_points > 0 && r.dropped_lines > 0) dropped += " and ";
    if (r.dropped_lines > 0) dropped += counted(r.dropped_lines, "line", "lines");
    out.push_back(message_of(MESSAGE_DROPPED, SEVERITY_WARNING, dropped + " dropped; only triangles are kept",
                             {r.dropped_points, r.dropped_lines}));
  }
  if (r.warnings & CONVERT_WARNED_NO_GROUPS) {
    // The sentence names .obj too only when this program has its own OBJ reader, which is where
    // OBJ groups are read; the hint appends "; {option} has no effect".
    ConvertMessage& m =
        out.emplace_back(message_of(MESSAGE_NO_GROUPS_FORMAT, SEVERITY_WARNING,
                                    request.libraries != nullptr && request.libraries->obj_file != nullptr
                                        ? "only .3ds and .obj files carry smoothing groups"
                                        : "only .3ds files carry smoothing groups"));
    hint(&m, HINT_SMOOTHING_GROUPS, m.sentence.size(), "; {option} has no effect");
  }
  if (r.status != CONVERT_OK) {
    // The import library's reason replaces the generic words only for read errors and only when it
    // gave one.
    if (r.status == CONVERT_ERR_READ && !r.detail.empty()) {
      out.push_back(message_of(MESSAGE_ERROR, SEVERITY_ERROR, r.detail, {r.status}));
    } else if (r.status == CONVERT_ERR_NOT_FINITE) {
      out.push_back(message_of(MESSAGE_NOT_FINITE, SEVERITY_ERROR,
                               r.non_finite_positions == 1
                                   ? "1 position is not a finite number"
                                   : n(r.non_finite_positions) + " positions are not finite numbers",
                               {figure(r.non_finite_positions)}));
    } else if (r.status == CONVERT_ERR_TOO_LARGE && options.fit && options.max_faces > 0 &&
               r.faces > options.max_faces && r.faces < 65536 && r.vertices < 65536) {
      // within the format, over the face budget: the fit stopped at the fewest faces it can leave
      ConvertMessage& m = out.emplace_back(message_of(
          MESSAGE_FACE_BUDGET, SEVERITY_ERROR,
          "the face budget cannot be kept: simplifying leaves no fewer than " + n(std::uint64_t{r.faces}) + " faces",
          {options.max_faces, r.faces}));
      // Reached when the faces exceed the budget yet stay within the format's 65535, so fitting
      // ran but could not go lower; the hint goes after "the face budget" (15 bytes), giving "the
      // face budget --max-faces 100 cannot be kept: ...".
      hint(&m, HINT_MAX_FACES, std::string("the face budget").size(), " {option}", options.max_faces);
    } else if (r.status == CONVERT_ERR_TOO_LARGE) {
      // E.g. 70000 vertices and 40000 faces read "too many vertices or faces: 70000 vertices,
      // 40000 faces; a QZM file holds at most 65535 of each".
      ConvertMessage& m = out.emplace_back(
          message_of(MESSAGE_TOO_LARGE, SEVERITY_ERROR,
                     std::string(convert_status_words(r.status)) + ": " + n(std::uint64_t{r.vertices}) + " vertices, " +
                         n(std::uint64_t{r.faces}) + " faces; a QZM file holds at most 65535 of each",
                     {r.vertices, r.faces}));
      // Suggests fitting only when it was not already asked for.
      if (!options.fit) hint(&m, HINT_FIT, m.sentence.size(), " ({option} simplifies it)");
    } else {
      out.push_back(message_of(MESSAGE_ERROR, SEVERITY_ERROR, convert_status_words(r.status), {r.status}));
    }
    // A failed conversion stops here, so none of the notes or warnings below accompany an error.
    return out;
  }
  if (r.fitted) {
    // snprintf cuts an overlong note to the buffer; fit_error is a fraction, so 0.0123 prints as
    // "1.23%".
    char note[200];
    std::snprintf(note, sizeof note,
                  "simplified from %llu faces and %llu vertices to %u faces and %u vertices (error %.3g%% of its size)",
                  static_cast<unsigned long long>(r.faces_before), static_cast<unsigned long long>(r.vertices_before),
                  r.faces, r.vertices, 100.0 * r.fit_error);
    std::string text = note;
    if (r.fit_sloppy) text += "; the topology-keeping simplifier stopped above the budget, the sloppy one finished";
    // Objects whose share of the budget rounded to nothing are counted here, with singular and
    // plural wording.
    if (r.emptied_objects > 0) {
      text += "; " +
              (r.emptied_objects == 1 ? std::string("1 object too small for its share")
                                      : n(r.emptied_objects) + " objects too small for their share") +
              " kept no face";
    }
    out.push_back(message_of(MESSAGE_FITTED, SEVERITY_NOTE, text,
                             {figure(r.faces_before), figure(r.vertices_before), r.faces, r.vertices}));
  }
  if (r.optimized) {
    char note[120];
    std::snprintf(note, sizeof note, "average cache miss ratio %.3f before, %.3f after", r.miss_ratio_before,
                  r.miss_ratio_after);
    out.push_back(message_of(MESSAGE_OPTIMIZED, SEVERITY_NOTE, note));
  }
  // Told only when groups were asked for, the format carries them, and the reader counted no group
  // chunk.
  if (options.smoothing_groups && convert_reads_smoothing_groups(request) && r.smoothing_chunks == 0) {
    out.push_back(message_of(MESSAGE_NO_GROUPS_IN_FILE, SEVERITY_NOTE,
                             "no smoothing groups in the file: all faces are one group"));
  }
  // With largest_scale 0 the chosen scale is reported together with NO_SCALE_FITS rather than as
  // the clean maximum.
  if (options.auto_scale) {
    ConvertMessage& m = out.emplace_back(message_of(
        MESSAGE_AUTO_SCALE, SEVERITY_NOTE,
        "scale " + std::to_string(r.scale) +
            (r.largest_scale > 0 ? ", the largest at which no coordinate clips" : std::string("; ") + NO_SCALE_FITS),
        {r.scale, r.largest_scale}));
    hint(&m, HINT_SCALE_AUTO, m.sentence.size(), " ({option})");
  }
  // E.g. 12 of 900 faces at scale 100 with largest 250 ends "; the largest scale that fits is 250
  // (--scale auto)"; at scale 250 it says "already the largest that fits" and carries no hint.
  if (r.warnings & CONVERT_WARNED_GRID) {
    std::string text = n(r.faces_lost_area) + " of " + n(r.faces_with_area) +
                       " faces lost their area on the 16-bit grid at scale " + std::to_string(r.scale);
    // the largest scale is suggested only where it would be another one
    const bool suggest = r.largest_scale > 0 && r.scale != r.largest_scale;
    if (r.largest_scale <= 0) {
      text += std::string("; ") + NO_SCALE_FITS;
    } else if (!suggest) {
      text += ", already the largest that fits";
    } else {
      text += "; the largest scale that fits is " + std::to_string(r.largest_scale);
    }
    ConvertMessage& m =
        out.emplace_back(message_of(MESSAGE_GRID, SEVERITY_WARNING, text,
                                    {figure(r.faces_lost_area), figure(r.faces_with_area), r.scale, r.largest_scale}));
    if (suggest) hint(&m, HINT_SCALE_AUTO, m.sentence.size(), " ({option})");
  }
  // The sentence switches between "its" and "their" with the count.
  if (r.warnings & CONVERT_WARNED_TILES) {
    out.push_back(
        message_of(MESSAGE_TILES, SEVERITY_WARNING,
                   (r.faces_clamped == 1 ? std::string("1 face spans more than one texture tile; its")
                                         : n(r.faces_clamped) + " faces span more than one texture tile; their") +
                       " texture coordinates were clamped to 0..1",
                   {figure(r.faces_clamped)}));
  }
  // Normals and clipping reuse the status table's words, so both front ends share one sentence.
  if (r.warnings & CONVERT_WARNED_NORMALS) {
    out.push_back(message_of(MESSAGE_NORMALS, SEVERITY_WARNING, convert_status_words(CONVERT_WARN_NORMALS)));
  }
  if (r.warnings & CONVERT_WARNED_CLIPPED) {
    out.push_back(message_of(MESSAGE_CLIPPED, SEVERITY_WARNING, convert_status_words(CONVERT_WARN_CLIPPED)));
  }
  return out;
}

// The sentence is returned unchanged when there is no hint or the front end has no spelling; only
// the first "{option}" in the hint is replaced.
std::string convert_message_text(const ConvertMessage& message, const std::string& option) {
  if (message.option == HINT_NONE || option.empty()) return message.sentence;
  std::string hinted = message.hint;
  const std::size_t at = hinted.find("{option}");
  if (at != std::string::npos) hinted.replace(at, std::string("{option}").size(), option);
  std::string text = message.sentence;
  text.insert(std::min(message.hint_at, text.size()), hinted);
  return text;
}

// Only the face budget spells a value, taken from hint_value, e.g. "--max-faces 100"; HINT_NONE
// yields "", which convert_message_text treats as no hint.
std::string command_line_option(const ConvertMessage& message) {
  switch (message.option) {
    case HINT_SCALE_AUTO:
      return "--scale auto";
    case HINT_FIT:
      return "--fit";
    case HINT_MAX_FACES:
      return "--max-faces " + std::to_string(message.hint_value);
    case HINT_SMOOTHING_GROUPS:
      return "--smoothing-groups";
    case HINT_NONE:
      break;
  }
  return "";
}

// Starts from empty words; an error message overwrites the error field, while warnings and notes
// keep the order of the messages.
void convert_words_of(const std::vector<ConvertMessage>& messages, ConvertWords* words) {
  *words = ConvertWords{};
  for (const ConvertMessage& message : messages) {
    std::string text = convert_message_text(message, command_line_option(message));
    if (message.severity == SEVERITY_ERROR) {
      words->error = std::move(text);
    } else {
      (message.severity == SEVERITY_WARNING ? words->warnings : words->notes).push_back(std::move(text));
    }
  }
}

// Builds the records, then spells them with the command line's option names.
void convert_result_words(const ConvertRequest& request, const ConvertResult& result, ConvertWords* words) {
  convert_words_of(convert_result_messages(request, result), words);
}
