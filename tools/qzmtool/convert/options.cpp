// qzmtool's options: one table gives each option its names, the commands
// that take it, whether it takes a value, and what it does with it.
#include "convert/options.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "convert/convert_libraries.h"
#include "convert/convert_words.h"
#include "convert/formats.h"
#include "convert/naming.h"
#include "convert/option_checks.h"
#include "output_text.h"

// The usage screen shared by every command: --help prints it for any command but convert, and
// tool_usage_error prints it on standard error after the error line of those commands.
static const char* const TOOL_USAGE =
    "usage: qzmtool convert [OPTIONS] INPUT...   (qzmtool convert --help)\n"
    "       qzmtool formats\n"
    "       qzmtool info [--json] FILE\n"
    "       qzmtool export FILE.QZM OUT.EXT [--scale N]\n"
    "       qzmtool render FILE OUT.PNG [--size N] [--view front|side|top|iso]\n"
    "       qzmtool view FILE [-o PAGE.HTML] [--center] [--scale N]\n"
    "       qzmtool --help | --version\n"
    "FILE is a .QZM model file, or any input convert takes: .3DS, .ASC, or a format\n"
    "qzmtool formats lists, converted in memory; info, render and view take convert's\n"
    "--format EXT for a name without a known extension, and - (with --format) for\n"
    "standard input. view writes one self-contained HTML page (default: FILE with its\n"
    "extension replaced by .html; - for standard output); --center and --scale N\n"
    "convert an input as qzm -C -SN. render's OUT.PNG may be - for standard output.\n"
    "export writes .gltf (and its .bin), .glb, .obj, .stl or .ply as OUT.EXT says, in\n"
    "the format's up axis, positions divided by --scale N (the N FILE was converted at).\n";

// Writes the usage screen to out and hands status back unchanged, so a caller can print and return
// its exit status in one expression.
int tool_usage(std::FILE* out, int status) {
  std::fputs(TOOL_USAGE, out);
  return status;
}

// convert's own help, which --help prints in place of TOOL_USAGE when the command is convert.
static const char* const CONVERT_USAGE =
    "usage: qzmtool convert [OPTIONS] INPUT...\n"
    "Converts each INPUT (.3ds, .asc, or any format `qzmtool formats` lists) to a QZM file;\n"
    "an INPUT of - is standard input (with --format), converted to standard output unless -o.\n"
    "\n"
    "  -o, --output FILE      the output file (one input only); - for standard output\n"
    "  -d, --output-dir DIR   write every output into DIR, created when missing\n"
    "                         (default: beside its input, extension replaced by .qzm)\n"
    "      --parents          with -d: keep each input's path below DIR (a/x.glb: DIR/a/x.qzm)\n"
    "      --keep-extension   keep each input's extension in its output's name (x.dae: x.dae.qzm),\n"
    "                         beside it, in DIR, or below DIR with --parents; not with -o or -\n"
    "      --center           move the mean of all vertices to the origin (qzm -C)\n"
    "      --scale N|auto     multiply positions by N, at most 32767, negative mirrors (qzm -S);\n"
    "                         auto: the largest N at which no coordinate clips\n"
    "      --up y|z           the up axis of a source that is not .3ds or .asc, when its\n"
    "                         file says none or says it wrong (the output is Z-up)\n"
    "      --forward -y|+y|-x|+x  where the source's front faces once it stands up\n"
    "                         (default -y, QZM's own); it is turned about Z to face -Y\n"
    "      --format EXT       read an input without a known extension as EXT (3ds, asc,\n"
    "                         or any extension qzmtool formats lists); without it a\n"
    "                         name with no extension at all is read by its content\n"
    "      --allow-external-files  read files a model names outside its own folder (a\n"
    "                         glTF buffer in ../, a link that leads out); refused otherwise\n"
    "      --smoothing-groups split vertices between the smoothing groups of a .3ds input\n"
    "      --crease DEG       split vertices where faces meet at more than DEG degrees\n"
    "      --fit              simplify a model over 65535 vertices or faces until it fits\n"
    "      --max-faces N      with --fit: simplify to at most N faces\n"
    "      --optimize         reorder faces and vertices for the vertex cache and fetch\n"
    "  -j, --jobs N           conversions at once (default: the number of cores)\n"
    "      --timeout SECONDS  give up on a conversion after this long (default 300)\n"
    "      --memory-limit MIB give up on a conversion that needs more memory (default 4096)\n"
    "      --json             one JSON object per file on standard output\n"
    "  -q, --quiet            no progress and no summary; problems are still reported\n"
    "      --verbose          also the import library's own log\n"
    "      --help             show this help\n"
    "      --version          show the version\n"
    "Exit status: 0 when every file converted (warnings allowed), 1 when any failed,\n"
    "2 for a usage error, 128 + N when signal N (SIGINT, SIGTERM, SIGHUP) stopped it.\n";

// Gives the word that messages use for a command; COMMAND_EXPORT leaves the switch and reaches the
// final return, as would any value the switch does not list.
static const char* command_name(ToolCommand command) {
  switch (command) {
    case COMMAND_CONVERT:
      return "convert";
    case COMMAND_INFO:
      return "info";
    case COMMAND_RENDER:
      return "render";
    case COMMAND_VIEW:
      return "view";
    case COMMAND_EXPORT:
      break;
  }
  return "export";
}

int convert_usage_error(const std::string& message) { return tool_usage_error(COMMAND_CONVERT, message); }

// Writes "qzmtool CMD: message" on standard error, with the message passed through line_text.
// convert then points to its own --help, while every other command gets the whole usage screen;
// tool_usage's status of 0 is ignored and EXIT_USAGE (2) is returned either way.
int tool_usage_error(ToolCommand command, const std::string& message) {
  std::fprintf(stderr, "qzmtool %s: %s\n", command_name(command), line_text(message).c_str());
  if (command == COMMAND_CONVERT) {
    std::fputs("Try 'qzmtool convert --help'.\n", stderr);
  } else {
    tool_usage(stderr, 0);
  }
  return EXIT_USAGE;
}

// A whole decimal integer within [low, high].
static bool parse_integer(const char* text, long long low, long long high, long long* value) {
  // strtoll would read an empty text as 0, with end at the text itself, so it is refused before
  // the call.
  if (*text == '\0') return false;
  char* end = nullptr;
  // errno is cleared so that ERANGE can only come from this call; strtoll skips leading blanks and
  // takes a sign, and *end rejects any trailing text, so "12x" fails while "+12" passes.
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (*end != '\0' || errno == ERANGE || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

namespace {

// The seam's words for a fault, with qzmtool's names for the options.
const OptionSpelling TOOL_SPELLING = {
    {"--scale", "--crease", "--max-faces", "--fit", "--optimize", "--up", "--format", "--forward"},
    "y",
    "z",
    "-y, +y, -x or +x",
    "qzmtool"};

// Turns an OptionFault from the shared checks into a sentence that uses qzmtool's spellings of the
// options from TOOL_SPELLING.
std::string tool_words(const OptionFault& fault) { return option_fault_words(fault, TOOL_SPELLING); }

// What an option did: go on, end with an exit status (after --help), or a
// usage error's text.
struct Applied {
  // The defaults {-1, ""} mean carry on. parse_tool_args tests error first and exit_status second,
  // so an exit status of 0 or more stops parsing only when there is no error.
  int exit_status = -1;
  std::string error;
};

// exit_status stays -1, so only the error text decides what happens next.
Applied fail(const std::string& error) { return Applied{-1, error}; }

// One row per option: parse_tool_args builds getopt's long-option array and short-option string
// from these rows, and option_of maps getopt's return value back to its row.
struct OptionSpec {
  const char* name;   // the long name
  char letter;        // the short name; 0 for none
  unsigned commands;  // ToolCommand bits: the commands that take it
  bool takes_value;
  // Receives optarg and the whole ToolArgs, so a row can write into the convert or the render part
  // and can read args->command to act differently per command.
  Applied (*apply)(const char* value, ToolArgs* args);
};

// Each ToolCommand is a single bit, so these masks are combined with | and a row's commands are
// tested against the running command with &.
constexpr unsigned CONVERT = COMMAND_CONVERT;
// The commands that read a model through the conversion: what changes the
// model as read (the format; a source's up axis or units, say) is theirs.
constexpr unsigned MODEL_READERS = COMMAND_CONVERT | COMMAND_INFO | COMMAND_RENDER | COMMAND_VIEW;
// Those that also write the model's QZM bytes.
constexpr unsigned MODEL_WRITERS = COMMAND_CONVERT | COMMAND_VIEW;
// All five commands; only --help uses it.
constexpr unsigned EVERY_COMMAND = MODEL_READERS | COMMAND_EXPORT;

// Parses value into [low, high] or fails with the fixed words; on failure *parsed keeps whatever
// the caller put there, 0 in every caller here.
Applied integer_option(const char* value, long long low, long long high, const char* words, long long* parsed) {
  if (!parse_integer(value, low, high, parsed)) return fail(words);
  return {};
}

// The order of rows matters: an option without a letter is identified to getopt as LONG_ONLY plus
// its index here. Inserting a row shifts the numbers of the rows after it, but parse_tool_args and
// option_of both compute them from the index.
const OptionSpec OPTIONS[] = {
    // where the outputs go
    {"output", 'o', MODEL_WRITERS, true,
     [](const char* value, ToolArgs* args) {
       // Stored as given; "-" for standard output is handled in check_convert_args, where it
       // forbids --json and a terminal.
       args->convert.output = value;
       return Applied{};
     }},
    {"output-dir", 'd', CONVERT, true,
     [](const char* value, ToolArgs* args) {
       args->convert.output_dir = value;
       return Applied{};
     }},
    {"parents", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       args->convert.parents = true;
       return Applied{};
     }},
    {"keep-extension", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       args->convert.keep_extension = true;
       return Applied{};
     }},
    // how a model is read: for every command that reads one (the source's
    // up axis and an automatic scale belong here, as ConvertOptions fields)
    {"format", 0, MODEL_READERS, true,
     [](const char* value, ToolArgs* args) {
       // as an extension is taken: without the dot, in any case
       const std::vector<FormatEntry> table = format_table(convert_libraries());
       // The table is built from the libraries available, and entry->name is stored rather than
       // the text given, so later code compares against the table's single spelling.
       const FormatEntry* entry = format_named(table, value);
       if (entry == nullptr) {
         return fail(std::string("--format takes 3ds, asc or another extension that qzmtool formats lists, not '") +
                     value + "'");
       }
       args->convert.format = entry->name;
       return Applied{};
     }},
    // how the model's QZM bytes are written
    {"center", 0, MODEL_WRITERS, false,
     [](const char*, ToolArgs* args) {
       args->convert.job.center = true;
       return Applied{};
     }},
    {"scale", 0, MODEL_WRITERS | COMMAND_EXPORT, true,
     [](const char* value, ToolArgs* args) {
       // export divides positions by N, so here N must be a plain integer from 1 up; convert and
       // view go through parse_scale_option, which also takes auto and negatives.
       if (args->command == COMMAND_EXPORT) {
         // export divides by the N a file was converted at; auto's N is known
         // only to the conversion that chose it
         if (std::strcmp(value, "auto") == 0) {
           return fail(
               "--scale auto is convert's choice, not a number export can divide by: give the N the file was "
               "converted at (convert --json reports it as \"scale\")");
         }
         long long parsed = 0;
         // Zero and negative values are refused here: with "--scale 0", export would have nothing
         // to divide by.
         if (!parse_integer(value, 1, MAX_SCALE_FACTOR, &parsed)) {
           return fail(std::string("--scale of export takes the N the file was converted at, 1 to 32767, not '") +
                       value + "'");
         }
         args->convert.job.scale = static_cast<std::int32_t>(parsed);
         // Marks that --scale was on the command line, apart from whatever value job.scale holds
         // by default.
         args->convert.scale_given = true;
         return Applied{};
       }
       if (std::strcmp(value, "auto") == 0) {
         // auto leaves job.scale as it was; the conversion chooses N later.
         args->convert.job.auto_scale = true;
         return Applied{};
       }
       // The last --scale wins: with "--scale auto --scale 4", this line clears the earlier auto
       // and the scale is fixed at 4.
       args->convert.job.auto_scale = false;
       const ConvertStatus status = parse_scale_option(value, &args->convert.job.scale);
       // A value that is too large is reported with its bound; any other fault repeats the text
       // given.
       if (status == CONVERT_ERR_SCALE_TOO_LARGE) {
         return fail(std::string("--scale: ") + convert_status_message(status) + " (at most 32767)");
       }
       if (status != CONVERT_OK) {
         return fail(std::string("--scale: ") + convert_status_message(status) + ": '" + value + "'");
       }
       args->convert.scale_given = true;
       return Applied{};
     }},
    {"up", 0, MODEL_READERS, true,
     [](const char* value, ToolArgs* args) {
       // one letter; an empty value would mean "as the file says"
       const OptionFault fault = value[0] == '\0' || value[1] != '\0' ? check_up('?') : check_up(value[0]);
       // An empty value or one longer than a letter (such as "yz") goes to check_up as '?', so it
       // gets up's usual complaint followed by the text given.
       if (!fault.ok()) return fail(tool_words(fault) + ", not '" + value + "'");
       // The letter is stored as typed, once check_up has accepted it.
       args->convert.job.up = value[0];
       return Applied{};
     }},
    {"forward", 0, MODEL_READERS, true,
     [](const char* value, ToolArgs* args) {
       // check_forward_name both validates the name and writes job.forward, so nothing is stored
       // here after the check.
       const OptionFault fault = check_forward_name(value, &args->convert.job.forward);
       if (!fault.ok()) return fail(tool_words(fault) + ", not '" + value + "'");
       return Applied{};
     }},
    {"allow-external-files", 0, MODEL_READERS, false,
     [](const char*, ToolArgs* args) {
       args->convert.job.allow_external_files = true;
       return Applied{};
     }},
    // convert's steps on the model
    {"smoothing-groups", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       args->convert.job.smoothing_groups = true;
       return Applied{};
     }},
    {"crease", 0, CONVERT, true,
     [](const char* value, ToolArgs* args) {
       char* end = nullptr;
       double degrees = std::strtod(value, &end);
       // A text strtod cannot read at all, or one with trailing characters, becomes NaN for
       // check_crease_degrees to reject: "30deg" fails, while "30" gives 30 degrees.
       if (end == value || *end != '\0') degrees = std::nan("");  // no number: no angle
       const OptionFault fault = check_crease_degrees(degrees);
       if (!fault.ok()) return fail(tool_words(fault) + ", not '" + value + "'");
       // Stored only after the check has passed.
       args->convert.job.crease = degrees;
       return Applied{};
     }},
    {"fit", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       // Checked against the libraries as soon as the option is met, so a fault here ends parsing
       // before any later option is read.
       const OptionFault fault = check_mesh_optimizer(ConvertOption::fit, convert_libraries());
       if (!fault.ok()) return fail(tool_words(fault));
       args->convert.job.fit = true;
       return Applied{};
     }},
    {"max-faces", 0, CONVERT, true,
     [](const char* value, ToolArgs* args) {
       long long parsed = 0;  // a text that is no number is no budget either
       // The widest range is used so that every integer reaches check_max_faces; a text that is
       // not a number reaches it as 0 and gets the same words that 0 gets.
       if (!parse_integer(value, LLONG_MIN, LLONG_MAX, &parsed)) parsed = 0;
       const OptionFault fault = check_max_faces(parsed);
       if (!fault.ok()) return fail(tool_words(fault));
       // Narrowed to 32 bits only after check_max_faces has accepted the value.
       args->convert.job.max_faces = static_cast<std::uint32_t>(parsed);
       return Applied{};
     }},
    {"optimize", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       const OptionFault fault = check_mesh_optimizer(ConvertOption::optimize, convert_libraries());
       if (!fault.ok()) return fail(tool_words(fault));
       args->convert.job.optimize = true;
       return Applied{};
     }},
    // convert's batch
    {"jobs", 'j', CONVERT, true,
     [](const char* value, ToolArgs* args) {
       long long parsed = 0;
       // 1 to 1024; the default of 0 is replaced by the number of cores in check_convert_args.
       Applied applied = integer_option(value, 1, 1024, "--jobs takes a number from 1 to 1024", &parsed);
       args->convert.jobs = static_cast<int>(parsed);
       return applied;
     }},
    {"timeout", 0, CONVERT, true,
     [](const char* value, ToolArgs* args) {
       long long parsed = 0;
       Applied applied = integer_option(value, 1, 86400, "--timeout takes seconds from 1 to 86400", &parsed);
       // Stored only when the value parsed, so the default of 300 is kept when it did not.
       if (applied.error.empty()) args->convert.timeout_seconds = static_cast<int>(parsed);
       return applied;
     }},
    {"memory-limit", 0, CONVERT, true,
     [](const char* value, ToolArgs* args) {
       long long parsed = 0;
       // 1 << 20 MiB is 1048576, the upper bound in the message.
       Applied applied = integer_option(value, 16, 1 << 20, "--memory-limit takes MiB from 16 to 1048576", &parsed);
       if (applied.error.empty()) args->convert.memory_mib = static_cast<long>(parsed);
       return applied;
     }},
    // render's picture
    {"size", 0, COMMAND_RENDER, true,
     [](const char* value, ToolArgs* args) {
       long long parsed = 0;
       Applied applied =
           integer_option(value, RENDER_MIN_SIZE, RENDER_MAX_SIZE, "--size needs a number from 8 to 4096", &parsed);
       // Stored only when the value lies within render's bounds.
       if (applied.error.empty()) args->render.size = static_cast<int>(parsed);
       return applied;
     }},
    {"view", 0, COMMAND_RENDER, true,
     [](const char* value, ToolArgs* args) {
       // render_view_from_name writes render.view itself when the name is known.
       if (!render_view_from_name(value, &args->render.view)) return fail("--view needs front, side, top or iso");
       return Applied{};
     }},
    // what is said
    {"json", 0, COMMAND_CONVERT | COMMAND_INFO, false,
     [](const char*, ToolArgs* args) {
       // Kept in the convert part although info takes it too, since both commands read the same
       // ConvertArgs.
       args->convert.json = true;
       return Applied{};
     }},
    {"quiet", 'q', CONVERT, false,
     [](const char*, ToolArgs* args) {
       args->convert.quiet = true;
       return Applied{};
     }},
    {"verbose", 0, CONVERT, false,
     [](const char*, ToolArgs* args) {
       args->convert.verbose = true;
       return Applied{};
     }},
    {"help", 0, EVERY_COMMAND, false,
     [](const char*, ToolArgs* args) {
       // Written to standard output; the exit status of 0 makes parse_tool_args return at once, so
       // arguments after --help are never read.
       std::fputs(args->command == COMMAND_CONVERT ? CONVERT_USAGE : TOOL_USAGE, stdout);
       return Applied{0, ""};
     }},
    {"version", 0, CONVERT, false,
     [](const char*, ToolArgs*) {
       // Taken by convert alone; any other command given --version gets "is not an option of".
       std::printf("qzmtool convert %s\n", qzm_version_text().c_str());
       return Applied{0, ""};
     }},
};

// 256 lies above every value a char letter can have, so letters and table indexes never collide;
// "format", at index 4, comes back from getopt as 260.
constexpr int LONG_ONLY = 256;  // getopt's value of OPTIONS[i] without a letter: LONG_ONLY + i

}  // namespace

// Values from LONG_ONLY to LONG_ONLY plus the number of rows are indexes; anything else is looked
// up by letter. getopt's '?' for an unknown option or a missing value matches no letter in the
// table, which gives null.
static const OptionSpec* option_of(int value) {
  if (value >= LONG_ONLY && value < LONG_ONLY + static_cast<int>(std::size(OPTIONS)))
    return &OPTIONS[value - LONG_ONLY];
  for (const OptionSpec& spec : OPTIONS) {
    if (spec.letter != 0 && spec.letter == value) return &spec;
  }
  return nullptr;
}

// The edits (insertions, deletions, substitutions, swaps of neighbours) that
// make a into b.
static std::size_t edit_distance(const std::string& a, const std::string& b) {
  // d[i][j] is the number of edits that turn the first i characters of a into the first j of b;
  // row 0 and column 0 count pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of a deletion, an insertion, or a substitution (free when the characters
      // match).
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of two neighbouring characters costs one edit: "sacle" is 1 away from "scale".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// " (did you mean --scale?)" for a long option the command does not know:
// the options it takes that begin with name, else those at the fewest edits
// (at most 2, and fewer than name has letters); "" when none is near.
static std::string suggestion(const std::string& name, ToolCommand command) {
  std::vector<std::string> near;
  // A bare "--" name gives no suggestion, since every option name would begin with it.
  if (name.empty()) return "";
  for (const OptionSpec& spec : OPTIONS) {
    // Only options the command takes are offered; for convert, "--s" matches scale and
    // smoothing-groups and lists both.
    if ((spec.commands & command) != 0 && std::string(spec.name).starts_with(name)) near.push_back(spec.name);
  }
  if (near.empty()) {
    // The limit starts below 3 and below the name's length, so a one-letter name is suggested only
    // at distance 0; "--scael" is 1 away from scale and gets " (did you mean --scale?)".
    std::size_t best = std::min<std::size_t>(3, name.size());
    for (const OptionSpec& spec : OPTIONS) {
      if ((spec.commands & command) == 0) continue;
      const std::size_t distance = edit_distance(name, spec.name);
      // A strictly closer option drops the earlier candidates; options at the same distance are
      // kept in table order.
      if (distance < best) near.clear();
      if (distance <= best && distance < 3 && distance < name.size()) {
        best = distance;
        near.push_back(spec.name);
      }
    }
  }
  if (near.empty()) return "";
  std::string text = " (did you mean ";
  for (std::size_t i = 0; i < near.size(); ++i) {
    // Joins one name as "--a", two as "--a or --b", and three as "--a, --b or --c".
    text += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + std::string("--") + near[i];
  }
  return text + "?)";
}

// The error for what getopt did not take: an unknown option, or one whose
// value is missing.
static std::string unknown_option_text(const char* given, const std::string& letters_with_values, ToolCommand command) {
  // A single dash with optopt set is a short option: a letter in letters_with_values lacked its
  // value ("-j" at the end gives "option -j needs a value"); any other letter is unknown.
  if (optopt != 0 && given[0] == '-' && given[1] != '-') {
    const bool needs = letters_with_values.find(static_cast<char>(optopt)) != std::string::npos;
    return std::string(needs ? "option -" : "unknown option -") + static_cast<char>(optopt) +
           (needs ? " needs a value" : "");
  }
  // Text that is not "--name" gets the general message.
  if (given[0] != '-' || given[1] != '-') return std::string("unknown option or missing value: ") + given;
  const std::string text = given + 2;
  // The name before any "=", so "--sclae=2" is matched as "sclae".
  const std::string name = text.substr(0, text.find('='));
  for (const OptionSpec& spec : OPTIONS) {
    // getopt takes a unique beginning of a name too: "--sca" is --scale
    if (spec.takes_value && text.find('=') == std::string::npos && std::string(spec.name).starts_with(name) &&
        optopt == (spec.letter != 0 ? spec.letter : LONG_ONLY + static_cast<int>(&spec - OPTIONS))) {
      return std::string("option --") + spec.name + " needs a value";
    }
  }
  // Otherwise the name is unknown to getopt, and the message adds any near option the command
  // takes.
  return "unknown option '--" + name + "'" + suggestion(name, command);
}

// Parses as convert and moves out only the convert part; the render part is discarded.
int parse_convert_args(int argc, char** argv, ConvertArgs* args) {
  ToolArgs all;
  all.command = COMMAND_CONVERT;
  const int status = parse_tool_args(argc, argv, &all);
  *args = std::move(all.convert);
  return status;
}

// The checks of convert's whole command line.
static int check_convert_args(ConvertArgs* args) {
  // Every value was checked as it was met, so what remains here are whole-line rules, starting
  // with at least one input.
  if (args->inputs.empty()) return convert_usage_error("no input file");
  convert_companion_rules(&args->job);
  // each value was checked as it came; what is left are their combinations
  const OptionFault fault = convert_check_options(&args->job, convert_libraries());
  if (!fault.ok()) return convert_usage_error(tool_words(fault));
  // -o names a single file, so it conflicts with several inputs and with --output-dir.
  if (!args->output.empty() && args->inputs.size() > 1) return convert_usage_error("--output takes one input only");
  if (!args->output.empty() && !args->output_dir.empty()) {
    return convert_usage_error("--output and --output-dir together");
  }
  if (args->parents && args->output_dir.empty()) return convert_usage_error("--parents needs --output-dir");
  // Any "-" among the inputs means standard input; it has no name to derive a file in DIR from.
  const bool from_stdin = std::count(args->inputs.begin(), args->inputs.end(), "-") > 0;
  if (from_stdin && !args->output_dir.empty()) {
    return convert_usage_error("standard input (-) has no name to write into --output-dir (use --output)");
  }
  // QZM bytes go to standard output with "-o -", or with standard input and no -o; JSON lines
  // would be mixed into those bytes, and a terminal is refused.
  if (args->output == "-" || (from_stdin && args->output.empty())) {
    if (args->json) return convert_usage_error("--json and the QZM bytes cannot both go to standard output");
    if (isatty(STDOUT_FILENO)) {
      return convert_usage_error("QZM bytes are not written to a terminal (redirect standard output, or use --output)");
    }
  }
  // The default of 0 becomes the number of online cores, capped at --jobs's own bound of 1024, or
  // 1 when sysconf cannot tell.
  if (args->jobs == 0) {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    args->jobs = cores > 0 ? static_cast<int>(std::min(cores, 1024L)) : 1;
  }
  // -1 tells the caller that the arguments are complete.
  return -1;
}

int parse_tool_args(int argc, char** argv, ToolArgs* tool) {
  const ToolCommand command = tool->command;
  ConvertArgs* args = &tool->convert;
  std::vector<option> long_options;
  // "+" makes getopt stop at the first input instead of reordering argv; the loop below takes that
  // input and resumes, so options and inputs can still be mixed.
  std::string letters = "+";  // stop at the first input: inputs are taken one by one below
  // Short letters that take a value, used only to word errors in unknown_option_text.
  std::string letters_with_values;
  for (std::size_t i = 0; i < std::size(OPTIONS); ++i) {
    const OptionSpec& entry = OPTIONS[i];
    // A letter is its own getopt value; an option without one gets LONG_ONLY plus its index, which
    // option_of reverses.
    const int value = entry.letter != 0 ? entry.letter : LONG_ONLY + static_cast<int>(i);
    long_options.push_back(option{entry.name, entry.takes_value ? required_argument : no_argument, nullptr, value});
    if (entry.letter != 0) {
      letters += entry.letter;
      if (entry.takes_value) {
        letters += ':';
        letters_with_values += entry.letter;
      }
    }
  }
  // getopt_long needs an all-zero entry to end the array.
  long_options.push_back(option{nullptr, 0, nullptr, 0});
  // opterr = 0 silences getopt's own messages, since errors go out through tool_usage_error;
  // optind = 1 starts the scan after argv[0], the command's name.
  opterr = 0;
  optind = 1;
  for (;;) {
    // Kept so that a "--" that getopt itself consumed can be told apart from one that only
    // precedes optind.
    const int previous = optind;
    const int value = getopt_long(argc, argv, letters.c_str(), long_options.data(), nullptr);
    if (value == -1) {
      // GNU order: options and inputs mixed, "--" ends the options
      if (optind >= argc) break;
      // getopt just consumed "--", so everything after it is an input, even a name that starts
      // with a dash: "a.3ds -- -b.3ds" gives the inputs a.3ds and -b.3ds.
      if (std::strcmp(argv[optind - 1], "--") == 0 && previous != optind) {
        for (int i = optind; i < argc; ++i) args->inputs.push_back(argv[i]);
        break;
      }
      // A lone input, "-" included, since getopt does not treat "-" as an option; it is taken and
      // the scan resumes after it.
      args->inputs.push_back(argv[optind++]);
      continue;
    }
    const OptionSpec* entry = option_of(value);
    // Null here means getopt rejected the argument, and unknown_option_text reads argv[optind - 1]
    // to say why.
    if (entry == nullptr)
      return tool_usage_error(command, unknown_option_text(argv[optind - 1], letters_with_values, command));
    // A known option the command does not take: "qzmtool info --size 64" gives "--size is not an
    // option of info".
    if ((entry->commands & command) == 0) {
      return tool_usage_error(command,
                              std::string("--") + entry->name + " is not an option of " + command_name(command));
    }
    const Applied applied = entry->apply(optarg, tool);
    if (!applied.error.empty()) return tool_usage_error(command, applied.error);
    // --help and --version end parsing with their status, before any later argument is read.
    if (applied.exit_status >= 0) return applied.exit_status;
  }
  // convert reads every file named; the others read the first, and render writes the second
  const auto read =
      command == COMMAND_CONVERT ? args->inputs.end() : args->inputs.begin() + (args->inputs.empty() ? 0 : 1);
  const auto from_stdin = std::count(args->inputs.begin(), read, "-");
  // export is not among the model readers, so its "-" is not checked here.
  if (from_stdin > 0 && (MODEL_READERS & command) != 0) {
    if (from_stdin > 1) return tool_usage_error(command, "standard input (-) can be read only once");
    if (args->format.empty()) return tool_usage_error(command, "standard input (-) needs --format");
  }
  // Only convert gets the whole-line checks; the other commands return -1 once their options are
  // taken.
  return command == COMMAND_CONVERT ? check_convert_args(args) : -1;
}
