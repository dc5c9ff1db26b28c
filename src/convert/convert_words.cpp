// One table from status to the words every front end reports it in.
#include "convert/convert_words.h"

#include <cstdio>  // std::snprintf
#include <string>

namespace {
struct StatusWords {
  ConvertStatus status;
  const char* message;  // qzm's console text
  const char* words;    // qzmtool's
};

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

const StatusWords* find(ConvertStatus status) {
  for (const StatusWords& entry : WORDS) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}
}  // namespace

const char* convert_status_message(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->message : "Error reading from file";
}

const char* convert_status_words(ConvertStatus status) {
  const StatusWords* entry = find(status);
  return entry != nullptr ? entry->words : "malformed or cut short";
}

void format_status_message(ConvertStatus status, const char* output_name, char* text, std::size_t size) {
  const char* message = convert_status_message(status);
  // the only "%s" in the table names the output
  if (std::snprintf(text, size, message, output_name) < 0 && size > 0) text[0] = '\0';
}

void convert_result_words(const ConvertRequest& request, const ConvertResult& r, ConvertWords* words) {
  *words = ConvertWords{};
  const ConvertOptions& options = request.options;
  if (r.dropped_points > 0 || r.dropped_lines > 0) {
    words->warnings.push_back(std::to_string(r.dropped_points) + " points and " + std::to_string(r.dropped_lines) +
                              " lines dropped; only triangles are kept");
  }
  if (r.warnings & CONVERT_WARNED_NO_GROUPS) {
    words->warnings.push_back("only .3ds files carry smoothing groups; --smoothing-groups has no effect");
  }
  if (r.status != CONVERT_OK) {
    if (r.status == CONVERT_ERR_READ && !r.detail.empty()) {
      words->error = r.detail;
    } else if (r.status == CONVERT_ERR_NOT_FINITE) {
      words->error = r.non_finite_positions == 1
                         ? "1 position is not a finite number"
                         : std::to_string(r.non_finite_positions) + " positions are not finite numbers";
    } else if (r.status == CONVERT_ERR_TOO_LARGE && options.fit && options.max_faces > 0 &&
               r.faces > options.max_faces && r.faces < 65536 && r.vertices < 65536) {
      // within the format, over the face budget: the fit stopped at the fewest faces it can leave
      words->error = "the face budget --max-faces " + std::to_string(options.max_faces) +
                     " cannot be kept: simplifying leaves no fewer than " + std::to_string(r.faces) + " faces";
    } else if (r.status == CONVERT_ERR_TOO_LARGE) {
      words->error = std::string(convert_status_words(r.status)) + ": " + std::to_string(r.vertices) + " vertices, " +
                     std::to_string(r.faces) + " faces; a QZM file holds at most 65535 of each" +
                     (options.fit ? "" : " (--fit simplifies it)");
    } else {
      words->error = convert_status_words(r.status);
    }
    return;
  }
  if (r.fitted) {
    char note[200];
    std::snprintf(note, sizeof note,
                  "simplified from %llu faces and %llu vertices to %u faces and %u vertices (error %.3g%% of its size)",
                  static_cast<unsigned long long>(r.faces_before), static_cast<unsigned long long>(r.vertices_before),
                  r.faces, r.vertices, 100.0 * r.fit_error);
    std::string text = note;
    if (r.fit_sloppy) text += "; the topology-keeping simplifier stopped above the budget, the sloppy one finished";
    if (r.emptied_objects > 0) {
      text += "; " + std::to_string(r.emptied_objects) + " objects too small for their share kept no face";
    }
    words->notes.push_back(text);
  }
  if (r.optimized) {
    char note[120];
    std::snprintf(note, sizeof note, "average cache miss ratio %.3f before, %.3f after", r.miss_ratio_before,
                  r.miss_ratio_after);
    words->notes.push_back(note);
  }
  if (options.smoothing_groups && request.path != nullptr && request.format == FORMAT_3DS && r.smoothing_chunks == 0) {
    words->notes.push_back("no smoothing groups in the file: all faces are one group");
  }
  if (options.auto_scale) {
    words->notes.push_back("scale " + std::to_string(r.scale) +
                           (r.largest_scale > 0 ? ", the largest at which no coordinate clips (--scale auto)"
                                                : ": even scale 1 clips (--scale auto)"));
  }
  if (r.warnings & CONVERT_WARNED_GRID) {
    words->warnings.push_back(std::to_string(r.faces_lost_area) + " of " + std::to_string(r.faces_with_area) +
                              " faces lost their area on the 16-bit grid at scale " + std::to_string(r.scale) +
                              "; the largest scale that fits is " + std::to_string(r.largest_scale) +
                              " (--scale auto)");
  }
  if (r.warnings & CONVERT_WARNED_TILES) {
    words->warnings.push_back(std::to_string(r.faces_clamped) +
                              " faces span more than one texture tile; their texture coordinates were clamped to 0..1");
  }
  if (r.warnings & CONVERT_WARNED_NORMALS) words->warnings.push_back(convert_status_words(CONVERT_WARN_NORMALS));
  if (r.warnings & CONVERT_WARNED_CLIPPED) words->warnings.push_back(convert_status_words(CONVERT_WARN_CLIPPED));
}
