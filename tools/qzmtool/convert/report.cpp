// qzmtool convert's words: one line per problem, the bar, JSON and the summary.
#include "convert/report.h"

#include <cstdio>
#include <utility>

#include "convert/convert_words.h"
#include "convert/process.h"
#include "output_text.h"

// Every ending counts as done with its time; without a result the worker's ending becomes the
// error and outcome->result stays default. With a result, the result is moved in and its warnings
// and notes are moved out of result.words, so the outcome holds them and the result no longer
// does.
void outcome_of(PoolEnd&& end, const ConvertArgs& args, Outcome* outcome) {
  outcome->done = true;
  outcome->milliseconds = end.milliseconds;
  if (!end.has_result) {
    outcome->failed = true;
    outcome->error = end.ending;
    return;
  }
  outcome->result = std::move(end.result);
  ConvertWords& words = outcome->result.words;
  outcome->warnings = std::move(words.warnings);
  outcome->notes = std::move(words.notes);
  const ConvertStatus status = outcome->result.status;
  if (status == CONVERT_OK) return;
  outcome->failed = true;
  outcome->error = std::move(words.error);
  // For example, with memory_mib 4096 the importer's error becomes "... (--memory-limit 4096)".
  if (status == CONVERT_ERR_MEMORY) outcome->error += " (--memory-limit " + std::to_string(args.memory_mib) + ")";
  // an importer may take a failed allocation for a bad file
  if (status != CONVERT_ERR_MEMORY && end.out_of_memory) {
    // The memory limit goes first, so the likely cause leads the importer's own words.
    outcome->error = memory_limit_words(args.memory_mib) + ": " + outcome->error;
  }
}

// ---------------------------------------------------------------- standard error

static std::string elapsed_text(const Progress& progress) {
  // Minutes and seconds since the batch began, e.g. 125 s gives "2:05"; minutes are not padded and
  // go past 59.
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - progress.start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

void clear_bar(Progress* progress) {
  // Carriage return then erase-line wipes the bar in place; nothing is written when no bar is on
  // screen, so plain line output is left alone.
  if (progress->bar_shown) std::fputs("\r\033[K", stderr);
  progress->bar_shown = false;
}

void draw_bar(Progress* progress) {
  if (!progress->terminal || progress->quiet) return;
  constexpr int WIDTH = 24;
  // Integer share of the bar, e.g. 5 of 12 files gives 24*5/12 = 10 marks and 14 dots; an empty
  // batch shows a full bar.
  const int filled = progress->total == 0 ? WIDTH : static_cast<int>(WIDTH * progress->done / progress->total);
  // No newline, so the next draw returns to column one and overwrites this one.
  std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu %s %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(WIDTH - filled), '.').c_str(), progress->done, progress->total,
               elapsed_text(*progress).c_str(), progress->current.c_str());
  std::fflush(stderr);
  progress->bar_shown = true;
}

void print_notices(const std::string& input, const std::vector<std::string>& notes,
                   const std::vector<std::string>& warnings, bool quiet) {
  // Notes are dropped when quiet; warnings are printed always.
  const std::string name = line_text(input);
  if (!quiet) {
    for (const std::string& note : notes) std::fprintf(stderr, "%s: note: %s\n", name.c_str(), line_text(note).c_str());
  }
  for (const std::string& warning : warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", name.c_str(), line_text(warning).c_str());
  }
}

void report(const std::string& input, const Outcome& outcome, Progress* progress) {
  // The count goes up before anything is printed, so both the "[n/N]" line and the redrawn bar
  // include this file; the bar is cleared first so these lines do not follow its text.
  ++progress->done;
  clear_bar(progress);
  const std::string name = line_text(input);
  // On a terminal the bar carries the count, so the numbered line is written only elsewhere.
  if (!progress->terminal && !progress->quiet) {
    std::fprintf(stderr, "[%zu/%zu] %s\n", progress->done, progress->total, name.c_str());
  }
  print_notices(input, outcome.notes, outcome.warnings, progress->quiet);
  if (outcome.failed) std::fprintf(stderr, "%s: error: %s\n", name.c_str(), line_text(outcome.error).c_str());
  draw_bar(progress);
}

// ---------------------------------------------------------------- standard output

void print_json(const std::string& input, const std::string& output, const Outcome& outcome) {
  const ConvertFigures& figures = outcome.result.figures;
  // A failed file shows its vertex and face counts only when some were counted; otherwise both are
  // null.
  const bool counted = outcome.failed ? figures.vertices + figures.faces > 0 : true;
  JsonWriter json;
  json.begin_object().key("input").string(input).key("output");
  if (outcome.failed) {
    json.null();
  } else {
    json.string(output);
  }
  // A successful file with warnings reports "warning" rather than "ok".
  json.key("status").string(outcome.failed ? "error" : outcome.warnings.empty() ? "ok" : "warning");
  json.key("message").string(outcome.failed ? outcome.error : "");
  json.key(FIGURE_KEY_vertices);
  counted ? json.number(figures.vertices) : json.null();
  json.key(FIGURE_KEY_faces);
  counted ? json.number(figures.faces) : json.null();
  json.key(FIGURE_KEY_has_texture_coords).boolean(figures.has_texture_coords != 0);
  json.key("warnings").begin_array();
  for (const std::string& warning : outcome.warnings) json.string(warning);
  json.end_array();
  json.key("milliseconds").number(static_cast<std::int64_t>(outcome.milliseconds));
  // faces_after and vertices_after are the final figures, set beside the counts from before the
  // fit.
  if (figures.fitted) {
    json.key("fit").begin_object();
    json.key(FIGURE_KEY_faces_before).number(figures.faces_before);
    json.key(FIGURE_KEY_vertices_before).number(figures.vertices_before);
    json.key("faces_after").number(figures.faces);
    json.key("vertices_after").number(figures.vertices);
    json.key(FIGURE_KEY_fit_error).real(figures.fit_error, "%.6g");
    json.key("simplifier").string(figures.fit_sloppy ? "sloppy" : "topology");
    json.key(FIGURE_KEY_emptied_objects).number(figures.emptied_objects);
    json.end_object();
  }
  if (figures.optimized) {
    json.key("cache_miss_ratio").begin_object();
    json.key(FIGURE_KEY_miss_ratio_before).real(figures.miss_ratio_before, "%.6g");
    json.key(FIGURE_KEY_miss_ratio_after).real(figures.miss_ratio_after, "%.6g");
    json.end_object();
  }
  // Scale, grid and tile figures are written only for a file that converted.
  if (!outcome.failed) {
    json.key(FIGURE_KEY_scale).number(figures.scale);
    json.key(FIGURE_KEY_largest_scale).number(figures.largest_scale);
    json.key("grid").begin_object();
    json.key(FIGURE_KEY_faces_with_area).number(figures.faces_with_area);
    json.key(FIGURE_KEY_faces_lost_area).number(figures.faces_lost_area);
    json.end_object();
    json.key("texture_tiles").begin_object();
    json.key(FIGURE_KEY_faces_tiled).number(figures.faces_tiled);
    json.key(FIGURE_KEY_faces_clamped).number(figures.faces_clamped);
    json.end_object();
  }
  json.end_object();
  std::printf("%s\n", json.text().c_str());
}

int print_summary(const std::vector<Outcome>& outcomes, const ConvertArgs& args, const Progress& progress,
                  int stopped) {
  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t warned = 0;
  for (const Outcome& outcome : outcomes) {
    if (!outcome.done) continue;  // a stop signal came first
    ++done;
    if (outcome.failed) ++failed;
    // A failed file is counted once, as failed, even when it also has warnings.
    if (!outcome.failed && !outcome.warnings.empty()) ++warned;
  }
  const std::size_t total = outcomes.size();
  const double seconds = std::chrono::duration<double>(Clock::now() - progress.start).count();
  // For example, 10 files with 6 done and 1 failed reads "5 of 10 converted, 1 failed, ... 4 not
  // converted".
  if (stopped != 0) {
    // even when quiet: the batch did not do what it was asked
    std::fprintf(stderr,
                 "qzmtool convert: stopped by %s: %zu of %zu converted, %zu failed, %zu with warnings, "
                 "%zu not converted, %.1f s\n",
                 signal_text(stopped).c_str(), done - failed, total, failed, warned, total - done, seconds);
    // The shell convention for a death by signal, e.g. SIGINT (2) gives 130.
    return 128 + stopped;
  }
  if (!args.quiet) {
    // Without a stop, every file not failed is counted as converted.
    std::fprintf(stderr, "qzmtool convert: %zu of %zu converted, %zu failed, %zu with warnings, %.1f s\n",
                 total - failed, total, failed, warned, seconds);
  }
  // Exit status 1 when any file failed, whatever the warnings.
  return failed == 0 ? 0 : 1;
}
