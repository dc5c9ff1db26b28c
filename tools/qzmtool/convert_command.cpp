// qzmtool convert: GNU-style options, paths used exactly as given, each file
// converted in a child process with a time and memory limit, its result
// written by this process once complete.
#include "convert_command.h"

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_words.h"
#include "convert/naming.h"
#include "convert_job.h"
#include "convert_process.h"
#include "output_text.h"
#include "platform/file_replace.h"

// The exit status for any command-line mistake; usage_error returns it, so a parse or planning
// check can hand it straight back as the command's result.
static constexpr int EXIT_USAGE = 2;
// The wall-clock limit per conversion. It is also the base of the child's processor-time limit,
// which is one second above it.
static constexpr int DEFAULT_TIMEOUT_SECONDS = 300;
// A MiB count. child_main shifts it left by 20 to get bytes, so 4096 becomes 4294967296 bytes.
static constexpr long DEFAULT_MEMORY_MIB = 4096;

using Clock = std::chrono::steady_clock;

// Filled by parse_convert_args, then read by planning, by every child and by reporting. After a
// successful parse, output and output_dir are never both set, and output is set only with exactly
// one input.
struct ConvertArgs {
  std::vector<std::string> inputs;
  std::string output;      // -o
  std::string output_dir;  // -d
  std::string format;  // "3ds", "asc" or empty
  // parse_convert_args replaces 0 with the number of online cores, capped at 1024, or with 1 when
  // sysconf fails.
  int jobs = 0;        // 0: one per core
  bool json = false;
  bool quiet = false;
  bool verbose = false;
  // Copied into each child, which also sets its verbose flag from the verbose field below.
  JobOptions job;
  int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
  long memory_mib = DEFAULT_MEMORY_MIB;
};

static const char* const CONVERT_USAGE =
    "usage: qzmtool convert [OPTIONS] INPUT...\n"
    "Converts each INPUT (.3ds, .asc, or any format `qzmtool formats` lists) to a QZM file.\n"
    "\n"
    "  -o, --output FILE      the output file (one input only)\n"
    "  -d, --output-dir DIR   write every output into DIR, created when missing\n"
    "                         (default: beside its input, extension replaced by .qzm)\n"
    "      --center           move the mean of all vertices to the origin (qzm -C)\n"
    "      --scale N          multiply positions by N, at most 32767, negative mirrors (qzm -S)\n"
    "      --format 3ds|asc   the format of an input without a known extension\n"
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

// Prints one line through line_text plus a hint to stderr, and returns 2 so that callers can
// return its result unchanged.
static int usage_error(const std::string& message) {
  std::fprintf(stderr, "qzmtool convert: %s\nTry 'qzmtool convert --help'.\n", line_text(message).c_str());
  return EXIT_USAGE;
}

// A whole decimal integer within [low, high].
static bool parse_integer(const char* text, long long low, long long high, long long* value) {
  // Without this check an empty string would pass: strtoll leaves end at text, *end is then the
  // terminator, and the result would be 0.
  if (*text == '\0') return false;
  char* end = nullptr;
  // Cleared first so that ERANGE can only come from this call.
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  // Trailing text is refused, so "12x" fails on the 'x'. strtoll still skips leading whitespace
  // and accepts a sign, so " +12" passes.
  if (*end != '\0' || errno == ERANGE || parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Returns -1 when the arguments are complete, else the exit status.
static int parse_convert_args(int argc, char** argv, ConvertArgs* args) {
  // Starting at 256 keeps these codes apart from every character getopt_long can return for a
  // short option.
  enum {
    OPT_CENTER = 256, OPT_SCALE, OPT_FORMAT, OPT_JSON, OPT_VERBOSE, OPT_HELP, OPT_VERSION, OPT_TIMEOUT, OPT_MEMORY,
    OPT_SMOOTHING, OPT_CREASE, OPT_FIT, OPT_MAX_FACES, OPT_OPTIMIZE
  };
  // Each flag pointer is null, so getopt_long returns the val column itself, which the switch
  // below matches.
  static const option LONG_OPTIONS[] = {
      {"output", required_argument, nullptr, 'o'},    {"output-dir", required_argument, nullptr, 'd'},
      {"center", no_argument, nullptr, OPT_CENTER},   {"scale", required_argument, nullptr, OPT_SCALE},
      {"format", required_argument, nullptr, OPT_FORMAT}, {"jobs", required_argument, nullptr, 'j'},
      {"json", no_argument, nullptr, OPT_JSON},       {"quiet", no_argument, nullptr, 'q'},
      {"verbose", no_argument, nullptr, OPT_VERBOSE}, {"help", no_argument, nullptr, OPT_HELP},
      {"version", no_argument, nullptr, OPT_VERSION}, {"timeout", required_argument, nullptr, OPT_TIMEOUT},
      {"memory-limit", required_argument, nullptr, OPT_MEMORY},
      {"smoothing-groups", no_argument, nullptr, OPT_SMOOTHING},
      {"crease", required_argument, nullptr, OPT_CREASE},
      {"fit", no_argument, nullptr, OPT_FIT},
      {"max-faces", required_argument, nullptr, OPT_MAX_FACES},
      {"optimize", no_argument, nullptr, OPT_OPTIMIZE},
      {nullptr, 0, nullptr, 0}};
  // getopt stays silent here; the default case writes its own messages.
  opterr = 0;
  // Scanning restarts at argv[1]; argv[0] is never read as an input.
  optind = 1;
  long long value = 0;
  for (;;) {
    // Remembered so that the code can tell whether getopt_long itself consumed a "--" on this
    // call.
    const int previous = optind;
    // The leading '+' makes getopt_long stop at the first non-option without reordering argv. The
    // loop below then takes that word as an input and resumes, which gives the mixed GNU order by
    // hand.
    const int option = getopt_long(argc, argv, "+o:d:j:q", LONG_OPTIONS, nullptr);
    if (option == -1) {
      // GNU order: options and inputs mixed, "--" ends the options
      if (optind >= argc) break;
      // Both conditions matter. With "a -- -b" the call consumes "--", so optind moves past it and
      // "-b" becomes an input. With "-o -- x", the "--" is the value of -o, and optind does not
      // move when "x" stops the scan, so "x" is taken alone and scanning goes on.
      if (std::strcmp(argv[optind - 1], "--") == 0 && previous != optind) {
        for (int i = optind; i < argc; ++i) args->inputs.push_back(argv[i]);
        break;
      }
      // One non-option becomes an input; optind is stepped past it by hand because getopt_long
      // left it in place.
      args->inputs.push_back(argv[optind++]);
      continue;
    }
    switch (option) {
      case 'o':
        args->output = optarg;
        break;
      case 'd':
        args->output_dir = optarg;
        break;
      case OPT_CENTER:
        args->job.center = true;
        break;
      case OPT_SMOOTHING:
        args->job.smoothing_groups = true;
        break;
      case OPT_CREASE: {
        char* end = nullptr;
        const double degrees = std::strtod(optarg, &end);
        // end == optarg refuses text with no number at all. The negated range test also refuses
        // NaN, since every comparison with NaN is false.
        if (end == optarg || *end != '\0' || !(degrees >= 0.0 && degrees <= 180.0)) {
          return usage_error(std::string("--crease takes degrees from 0 to 180, not '") + optarg + "'");
        }
        args->job.crease = degrees;
        break;
      }
      case OPT_FIT:
      case OPT_OPTIMIZE:
        // Checked while parsing, so asking for a missing optimizer is a usage error with status 2.
        // The conditional that follows picks which of the two fields is set to true.
        if (!mesh_optimizer_available()) {
          return usage_error(std::string(option == OPT_FIT ? "--fit" : "--optimize") +
                             " needs the mesh optimizer, which this qzmtool was built without");
        }
        (option == OPT_FIT ? args->job.fit : args->job.optimize) = true;
        break;
      case OPT_MAX_FACES:
        // A value of 0 means the option was not given; the check after the loop relies on that to
        // require --fit.
        if (!parse_integer(optarg, 1, 65535, &value)) return usage_error("--max-faces takes a number from 1 to 65535");
        args->job.max_faces = static_cast<std::uint32_t>(value);
        break;
      case OPT_SCALE: {
        // parse_scale_option fills job.scale directly. A too-large value gets a message with the
        // bound, and any other failure echoes the given text.
        const ConvertStatus status = parse_scale_option(optarg, &args->job.scale);
        if (status == CONVERT_ERR_SCALE_TOO_LARGE) {
          return usage_error(std::string("--scale: ") + convert_status_message(status) + " (at most 32767)");
        }
        if (status != CONVERT_OK) {
          return usage_error(std::string("--scale: ") + convert_status_message(status) + ": '" + optarg + "'");
        }
        break;
      }
      case OPT_FORMAT:
        // Only consulted later for inputs whose extension is not recognised.
        if (std::strcmp(optarg, "3ds") != 0 && std::strcmp(optarg, "asc") != 0) {
          return usage_error(std::string("--format takes 3ds or asc, not '") + optarg + "'");
        }
        args->format = optarg;
        break;
      case 'j':
        if (!parse_integer(optarg, 1, 1024, &value)) return usage_error("--jobs takes a number from 1 to 1024");
        args->jobs = static_cast<int>(value);
        break;
      case OPT_TIMEOUT:
        if (!parse_integer(optarg, 1, 86400, &value)) return usage_error("--timeout takes seconds from 1 to 86400");
        args->timeout_seconds = static_cast<int>(value);
        break;
      case OPT_MEMORY:
        // The range is 16 MiB to 1 << 20 MiB, that is 1048576, so the shift in child_main is at
        // most 40 bits.
        if (!parse_integer(optarg, 16, 1 << 20, &value)) {
          return usage_error("--memory-limit takes MiB from 16 to 1048576");
        }
        args->memory_mib = static_cast<long>(value);
        break;
      case OPT_JSON:
        args->json = true;
        break;
      case 'q':
        args->quiet = true;
        break;
      case OPT_VERBOSE:
        args->verbose = true;
        break;
      case OPT_HELP:
        std::fputs(CONVERT_USAGE, stdout);
        return 0;
      case OPT_VERSION:
        std::printf("qzmtool convert %s\n", qzm_version_text().c_str());
        return 0;
      // getopt_long returns '?' here for an unknown option or a missing value. The argument it
      // just looked at is argv[optind - 1].
      default: {
        const char* given = argv[optind - 1];
        // optopt != 0 with a single-dash word means a short letter was at fault. The optopt test
        // also matters because strchr with 0 would find the string's terminator and report it as
        // found.
        if (optopt != 0 && given[0] == '-' && given[1] != '-') {
          // o, d and j are the short options that take a value, so for them the fault is a missing
          // value rather than an unknown letter.
          const bool needs = std::strchr("odj", optopt) != nullptr;
          return usage_error(std::string(needs ? "option -" : "unknown option -") + static_cast<char>(optopt) +
                             (needs ? " needs a value" : ""));
        }
        return usage_error(std::string("unknown option or missing value: ") + given);
      }
    }
  }
  // These checks run after the loop because options and inputs may come in any order.
  if (args->inputs.empty()) return usage_error("no input file");
  if (args->job.max_faces > 0 && !args->job.fit) return usage_error("--max-faces needs --fit");
  if (!args->output.empty() && args->inputs.size() > 1) return usage_error("--output takes one input only");
  if (!args->output.empty() && !args->output_dir.empty()) return usage_error("--output and --output-dir together");
  if (args->jobs == 0) {
    // Cores online at this moment, capped at 1024, the same bound that --jobs accepts.
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    args->jobs = cores > 0 ? static_cast<int>(std::min(cores, 1024L)) : 1;
  }
  // -1 means carry on. 0 (help or version) and 2 (usage) are exit statuses.
  return -1;
}

// ---------------------------------------------------------------- planning

struct Task {
  // One input as planned: where it goes, how it is read, and whether it can start at all.
  // run_batch reports a task with a problem as failed without forking for it.
  std::string input;
  std::string output;
  // plan presets this to JOB_3DS. It only has meaning once choose_format has succeeded.
  JobFormat format;
  std::string problem;  // why it cannot start; empty when it can
};

// -o wins because it is allowed with one input only. Otherwise output_beside picks the name, given
// the -d folder, which may be empty.
static std::string output_for(const std::string& input, const ConvertArgs& args) {
  if (!args.output.empty()) return args.output;
  return output_beside(input, args.output_dir);
}

static bool choose_format(const std::string& input, const ConvertArgs& args,
                          const std::vector<std::string>& other_extensions, JobFormat* format,
                          std::string* problem) {
  // Kept only to choose between the two messages when the format stays unknown.
  const std::string extension = extension_of(input);
  const InputFormat by_name = format_by_extension(input, other_extensions);
  // A recognised extension takes precedence; --format is used only as a fallback for names that
  // are not recognised.
  if (by_name != FORMAT_UNKNOWN) {
    *format = static_cast<JobFormat>(by_name);
  } else if (args.format == "3ds") {
    *format = JOB_3DS;
  } else if (args.format == "asc") {
    *format = JOB_ASC;
  } else {
    *problem = extension.empty() ? "no extension to tell the format by (use --format 3ds or --format asc)"
                                 : "unknown format '." + extension + "' (see qzmtool formats)";
    // problem now holds the reason, and format is left as it was.
    return false;
  }
  return true;
}

// An output that is another input of the batch: that file may be read later,
// or never (it has a problem of its own), but it is the user's.
static void protect_other_inputs(std::vector<Task>* tasks) {
  // Keyed by device and inode, so two spellings of one path, or hard links to one file, count as
  // the same input. Only regular files are recorded; emplace keeps the first name given for a
  // file.
  std::map<std::pair<dev_t, ino_t>, std::string> inputs;
  for (const Task& task : *tasks) {
    struct stat info;
    // Inputs that cannot be stat'ed are left out, and so are folders.
    if (stat(task.input.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      inputs.emplace(std::make_pair(info.st_dev, info.st_ino), task.input);
    }
  }
  for (Task& task : *tasks) {
    struct stat info;
    // Tasks that already have a problem keep it. An output that does not exist yet cannot be any
    // input.
    if (!task.problem.empty() || stat(task.output.c_str(), &info) != 0) continue;
    const auto other = inputs.find(std::make_pair(info.st_dev, info.st_ino));
    // The task's own input was already caught in plan. This catches the others, including an input
    // whose own task cannot run.
    if (other != inputs.end()) task.problem = "the output would replace another input, " + other->second;
  }
}

// Each input's own problems first: a missing or unreadable file, a folder,
// an unknown format, an output that would replace it; then the output folder
// that could not be made (dir_problem); then an output that would replace
// another input.
static std::vector<Task> plan(const ConvertArgs& args, const std::string& dir_problem) {
  // Fetched once, then shared by every input's format check.
  const std::vector<std::string> others = other_format_extensions();
  std::vector<Task> tasks;
  for (const std::string& input : args.inputs) {
    // The output name is worked out even when the task will fail, because later checks compare
    // outputs.
    Task task{input, output_for(input, args), JOB_3DS, ""};
    struct stat info;
    // For example, a missing file gives "No such file or directory".
    if (stat(input.c_str(), &info) != 0) {
      task.problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      task.problem = "is a directory";
    } else if (choose_format(input, args, others, &task.format, &task.problem)) {
      // Checked only when the format is known, so an earlier reason always wins over this one.
      if (replace_would_overwrite(input.c_str(), task.output.c_str())) {
        task.problem = "the output would replace the input";
      } else if (!dir_problem.empty()) {
        task.problem = dir_problem;
      }
    }
    tasks.push_back(task);
  }
  // Run after the loop because it needs every input stat'ed first.
  protect_other_inputs(&tasks);
  return tasks;
}

// Two inputs that would write one file make the command line wrong; an input
// that cannot convert anyway writes nothing, so it takes no part.
static int check_outputs_distinct(const std::vector<Task>& tasks) {
  // Maps a normalised output path to the first input that claimed it.
  std::map<std::string, std::string> first_input;
  for (const Task& task : tasks) {
    if (!task.problem.empty()) continue;
    std::error_code error;
    // absolute followed by weakly_canonical folds ".", ".." and symlinks in existing parts, so
    // "out/a.qzm" and "./out/a.qzm" match. On error the raw text is used instead.
    const std::filesystem::path same = std::filesystem::weakly_canonical(std::filesystem::absolute(task.output), error);
    const auto [at, added] = first_input.emplace(error ? task.output : same.string(), task.input);
    // Ends the command with status 2 before any conversion starts. The message shows the second
    // input's spelling of the path.
    if (!added) return usage_error(at->second + " and " + task.input + " would both write " + task.output);
  }
  // -1: no two runnable tasks share an output.
  return -1;
}

// Makes dir and the folders above it; "" when it is there, else why not, as
// "cannot create DIR: reason".
static std::string make_output_dir(const std::string& dir) {
  // Holds each prefix in turn. For "a/b/c" these are "a", "a/b" and "a/b/c".
  std::string path;
  std::size_t at = 0;
  // The test uses <= so the last component is also handled. When the path ends in '/', the final
  // prefix ends in '/' and is skipped. For example, "a/b/" gives "a", "a/b", then "a/b/", which is
  // skipped.
  while (at <= dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string::npos) slash = dir.size();
    path = dir.substr(0, slash);
    at = slash + 1;
    // An empty prefix comes from a leading '/', as in "/x", and a prefix ending in '/' comes from
    // a doubled slash.
    if (path.empty() || path.back() == '/') continue;  // the root, or "//"
    struct stat info;
    // An existing path is accepted only when it is a folder; a file in the way is reported as
    // ENOTDIR.
    if (stat(path.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      return "cannot create " + dir + ": " + std::strerror(ENOTDIR);
    }
    // EEXIST is tolerated, so a folder that appears between stat and mkdir does not count as a
    // failure. The 0777 mode is still reduced by the umask.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return "cannot create " + dir + ": " + std::strerror(errno);
  }
  return "";
}

// ---------------------------------------------------------------- running

struct Outcome {
  // Stays false for a task that a stop signal kept from finishing; convert_command counts those as
  // not converted.
  bool done = false;
  bool failed = false;
  JobResult result;
  std::string error;  // for a failed file
  std::vector<std::string> warnings;
  std::vector<std::string> notes;  // what a step did: shown unless quiet
  // Measured from spawn to reaping. It stays 0 for a task that failed before starting.
  long long milliseconds = 0;
};

// One per running conversion, held in run_batch's vector and removed once reaped.
struct Child {
  pid_t pid;
  // The non-blocking read end of the result pipe; its bytes accumulate in record until end of
  // file.
  int fd;      // the result record
  int err_fd;  // its standard error (with --verbose passed on as it comes); -1 once it ended
  std::size_t task;
  Clock::time_point start;
  // Set when the wall-clock deadline sent SIGKILL, so the ending is reported as a timeout whatever
  // else happened.
  bool killed;
  // Only decoded by finish_child after the pipe has ended.
  std::vector<unsigned char> record;
  LastWords words;
  // Mapped before fork. After the child ends, the parent reads out_of_memory from it.
  ProcessNotes* notes;  // null when they could not be mapped
};

// Loops over partial writes and retries on EINTR. A return of 0 or an error gives false.
static bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    // An interrupted write moved nothing, so it is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Never returns. _exit ends it without running exit handlers or flushing inherited stdio buffers.
[[noreturn]] static void child_main(const Task& task, const ConvertArgs& args, int fd, int err_fd,
                                    ProcessNotes* notes) {
  // Done first, before the limits and the redirection.
  restore_signals();
#if !defined(__SANITIZE_ADDRESS__) && !defined(QZM_SANITIZED)
  // the sanitizers reserve far more address space than any limit allows
  const rlim_t bytes = static_cast<rlim_t>(args.memory_mib) << 20;
  // Only in builds without a sanitizer; the address-space limit below is the same byte count.
  watch_memory(notes, bytes);
  const rlimit memory{bytes, bytes};
  // Once the limit is reached, further allocations in this process fail.
  setrlimit(RLIMIT_AS, &memory);
#else
  (void)notes;
#endif
  // With the default 300 this gives a soft limit of 301 s and a hard limit of 302 s. Passing the
  // soft one raises SIGXCPU, which ending_text reports as a processor-time timeout.
  const rlimit cpu{static_cast<rlim_t>(args.timeout_seconds) + 1, static_cast<rlim_t>(args.timeout_seconds) + 2};
  setrlimit(RLIMIT_CPU, &cpu);
  // third-party code must not write into the batch's output; what it says
  // on standard error is kept for a crash, and shown with --verbose
  const int null = open("/dev/null", O_WRONLY);
  // Everything written to stderr reaches the parent's err_fd, where it is kept as last words.
  dup2(err_fd, STDERR_FILENO);
  // This keeps the child's standard output out of the parent's, where --json objects go.
  dup2(args.verbose || null < 0 ? err_fd : null, STDOUT_FILENO);
  JobResult result;
  JobOptions options = args.job;
  // verbose lives in ConvertArgs, not in JobOptions, so it is copied separately.
  options.verbose = args.verbose;
  run_job(task.input.c_str(), task.format, options, &result);
  const std::vector<unsigned char> record = encode_job_result(result);
  // Exits with 0 only when the whole record reached the pipe. Status 3, like any nonzero status,
  // makes the parent treat the file as having no result.
  _exit(write_all(fd, record.data(), record.size()) ? 0 : 3);
}

// Slots still at -1 were never opened and are skipped.
static void close_pipes(int* fds) {
  for (int i = 0; i < 2; ++i) {
    if (fds[i] >= 0) close(fds[i]);
  }
}

// Opens a result pipe and a stderr pipe, maps notes, and forks. On success child holds the
// parent's ends; on failure errno says why, for run_batch's message.
static bool spawn(const std::vector<Task>& tasks, std::size_t index, const ConvertArgs& args,
                  const std::vector<Child>& running, Child* child) {
  int fds[2] = {-1, -1};
  int err_fds[2] = {-1, -1};
  // A failure here leaves nothing to clean up.
  if (pipe(fds) != 0) return false;
  if (pipe(err_fds) != 0) {
    const int error = errno;
    close_pipes(fds);
    // The close calls may change errno, so the pipe error is put back.
    errno = error;  // for the message
    return false;
  }
  // This may return null; Child.notes then stays null, and the out-of-memory checks skip it.
  ProcessNotes* notes = map_process_notes();
  // Flushed so that no text buffered here is left in the stdio buffers the child inherits.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close_pipes(fds);
    close_pipes(err_fds);
    unmap_process_notes(notes);
    errno = error;
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    close(err_fds[0]);
    // The child drops the read ends it inherited from conversions already running.
    for (const Child& other : running) {
      close(other.fd);
      if (other.err_fd >= 0) close(other.err_fd);
    }
    child_main(tasks[index], args, fds[1], err_fds[1], notes);
  }
  // Non-blocking, so read_available returns on EAGAIN instead of stalling the loop.
  for (const int fd : {fds[0], err_fds[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  // The parent keeps no write ends, so end of file arrives once the child's copies close. Later
  // children also never inherit them.
  close(fds[1]);
  close(err_fds[1]);
  *child = Child{pid, fds[0], err_fds[0], index, Clock::now(), false, {}, {}, notes};
  // The new child starts with killed false, an empty record and empty words.
  return true;
}

// Reads what fd holds now into add; true when it reached the end (or failed).
template <typename Add>
static bool read_available(int fd, Add add) {
  // 64 KiB on the stack per call.
  unsigned char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      add(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Returns true at end of file or on a real error, and false on EAGAIN, which means more may
    // come later. Any error counts as the end.
    return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
  }
}

// Shared by ending_text and finish_child so the two messages match.
static std::string memory_limit_text(const ConvertArgs& args) {
  return "the conversion ran out of its memory limit (--memory-limit " + std::to_string(args.memory_mib) + ")";
}

// How a conversion that left no result ended, with its last words.
static std::string ending_text(const Child& child, int wait_status, const ConvertArgs& args) {
  // The cases are tried in a fixed order. A timeout kill comes first, since it would otherwise
  // read as a plain SIGKILL. Then come SIGXCPU, a signal after the notes saw memory run out, any
  // other signal, and last a normal exit with no record.
  std::string text;
  const int number = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
  if (child.killed) {
    text = "gave up after " + std::to_string(args.timeout_seconds) + " s (--timeout)";
  } else if (number == SIGXCPU) {
    text = "gave up after " + std::to_string(args.timeout_seconds) + " s of processor time (--timeout)";
  } else if (number != 0 && child.notes != nullptr && child.notes->out_of_memory) {
    text = memory_limit_text(args) + ": " + signal_text(number);
  } else if (number != 0) {
    text = std::string(is_crash_signal(number) ? "the conversion crashed: " : "the conversion was killed: ") +
           signal_text(number);
  } else {
    text = "the conversion ended without a result";
  }
  const std::string words = child.words.text();
  // For example: gave up after 300 s (--timeout); last words: "...".
  if (!words.empty()) text += "; last words: \"" + words + "\"";
  return text;
}

// Writes bytes as output; "" when done, else why not.
static std::string write_output(const std::string& output, const std::vector<unsigned char>& bytes) {
  // The bytes go through replace_open_exact and replace_commit; status carries whichever of the
  // two failed.
  ReplaceFile file;
  ReplaceStatus status = replace_open_exact(output.c_str(), &file);
  if (status == REPLACE_OK) {
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream);
    status = replace_commit(&file);
  }
  if (status == REPLACE_OK) return "";
  std::string text = "cannot write " + output;
  if (status == REPLACE_ERR_NOT_REGULAR) return text + ": not a regular file";
  // strerror text is added only when file.error was set.
  return file.error != 0 ? text + ": " + std::strerror(file.error) : text;
}

// What the child's end says about its file; the output is written here.
static void finish_child(Child& child, int wait_status, const std::vector<Task>& tasks, const ConvertArgs& args,
                         Outcome* outcome) {
  // Indexes the planned task that this child ran.
  const Task& task = tasks[child.task];
  outcome->done = true;
  // Counted up to reaping, so it includes the time spent draining the pipes.
  outcome->milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - child.start).count();
  // Only status 0 counts. Exit 3 from child_main, or any other code, means no result.
  const bool exited = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0;
  // A timed-out child fails even when its record happens to be complete.
  if (child.killed || !exited || !decode_job_result(child.record, &outcome->result)) {
    outcome->failed = true;
    outcome->error = ending_text(child, wait_status, args);
    return;
  }
  const JobResult& result = outcome->result;
  const JobFigures& figures = result.figures;
  // Added before the status check, so these warnings appear even for a file that then fails.
  if (figures.dropped_points > 0 || figures.dropped_lines > 0) {
    outcome->warnings.push_back(std::to_string(figures.dropped_points) + " points and " +
                                std::to_string(figures.dropped_lines) + " lines dropped; only triangles are kept");
  }
  // A bit set in figures.warnings; the other two flags are tested after the status check, so they
  // are reported only for a file that converts.
  if (figures.warnings & JOB_WARN_NO_GROUPS) {
    outcome->warnings.push_back("only .3ds files carry smoothing groups; --smoothing-groups has no effect");
  }
  // Known statuses get their own wording; any other status falls back to convert_status_message.
  if (figures.status != CONVERT_OK) {
    outcome->failed = true;
    switch (figures.status) {
      case CONVERT_ERR_OPEN:
        outcome->error = "cannot open the file";
        break;
      case CONVERT_ERR_READ:
        outcome->error = result.detail.empty() ? "malformed or cut short" : result.detail;
        break;
      case CONVERT_ERR_MEMORY:
        outcome->error = "not enough memory (--memory-limit " + std::to_string(args.memory_mib) + ")";
        break;
      case CONVERT_ERR_TOO_LARGE:
        outcome->error = "too many vertices or faces: " + std::to_string(figures.vertices) + " vertices, " +
                         std::to_string(figures.faces) + " faces; a QZM file holds at most 65535 of each" +
                         (args.job.fit ? "" : " (--fit simplifies it)");
        break;
      case CONVERT_ERR_MISSING_VERTEX:
        outcome->error = "a face refers to a vertex its object does not have";
        break;
      default:
        outcome->error = convert_status_message(figures.status);
        break;
    }
    // an importer may take a failed allocation for a bad file
    if (figures.status != CONVERT_ERR_MEMORY && child.notes != nullptr && child.notes->out_of_memory) {
      // Only when the notes saw the memory limit reached. For example, the text becomes the
      // memory-limit message followed by ": malformed or cut short".
      outcome->error = memory_limit_text(args) + ": " + outcome->error;
    }
    return;
  }
  // Notes are only reached for a conversion that succeeded.
  if (figures.fitted) {
    char note[200];
    std::snprintf(note, sizeof note,
                  "simplified from %llu faces and %llu vertices to %u faces and %u vertices (error %.3g%% of its size)",
                  static_cast<unsigned long long>(figures.faces_before),
                  static_cast<unsigned long long>(figures.vertices_before), figures.faces, figures.vertices,
                  100.0 * figures.fit_error);
    outcome->notes.push_back(note);
  }
  if (figures.optimized) {
    char note[120];
    std::snprintf(note, sizeof note, "average cache miss ratio %.3f before, %.3f after", figures.miss_ratio_before,
                  figures.miss_ratio_after);
    outcome->notes.push_back(note);
  }
  // Only for a 3DS input; for other formats the JOB_WARN_NO_GROUPS warning covers it.
  if (args.job.smoothing_groups && task.format == JOB_3DS && figures.smoothing_chunks == 0) {
    outcome->notes.push_back("no smoothing groups in the file: all faces are one group");
  }
  if (figures.warnings & JOB_WARN_NORMALS) {
    outcome->warnings.push_back("some polygon normals could not be calculated; they are written as zero");
  }
  if (figures.warnings & JOB_WARN_CLIPPED) {
    outcome->warnings.push_back("some coordinates were clipped to the 16-bit range (-32767..32767)");
  }
  // Written only after every check has passed. A write failure makes the file fail but keeps its
  // warnings.
  outcome->error = write_output(task.output, result.bytes);
  outcome->failed = !outcome->error.empty();
}

// ---------------------------------------------------------------- reporting

static void print_json(const Task& task, const Outcome& outcome) {
  // error when failed; otherwise warning when there are any warnings; otherwise ok.
  const char* status = outcome.failed ? "error" : outcome.warnings.empty() ? "ok" : "warning";
  std::string warnings = "[";
  for (std::size_t i = 0; i < outcome.warnings.size(); ++i) {
    warnings += (i == 0 ? "" : ", ") + json_string(outcome.warnings[i]);
  }
  warnings += "]";
  const JobFigures& figures = outcome.result.figures;
  // A failed file shows null counts unless some were found. A converted file always shows numbers,
  // even zero.
  const bool counted = outcome.failed ? figures.vertices + figures.faces > 0 : true;
  std::string extra;
  // The fit and optimize objects are appended only when those steps ran.
  if (figures.fitted) {
    char text[160];
    std::snprintf(text, sizeof text, ", \"fit\": {\"faces_before\": %llu, \"vertices_before\": %llu, \"error\": %.6g}",
                  static_cast<unsigned long long>(figures.faces_before),
                  static_cast<unsigned long long>(figures.vertices_before), figures.fit_error);
    extra += text;
  }
  if (figures.optimized) {
    char text[120];
    std::snprintf(text, sizeof text, ", \"cache_miss_ratio\": {\"before\": %.6g, \"after\": %.6g}",
                  figures.miss_ratio_before, figures.miss_ratio_after);
    extra += text;
  }
  // output is null and message holds the error for a failure; on success message is the empty
  // string.
  std::printf(
      "{\"input\": %s, \"output\": %s, \"status\": \"%s\", \"message\": %s, \"vertices\": %s, \"faces\": %s, "
      "\"texture_coordinates\": %s, \"warnings\": %s, \"milliseconds\": %lld%s}\n",
      json_string(task.input).c_str(), outcome.failed ? "null" : json_string(task.output).c_str(), status,
      json_string(outcome.failed ? outcome.error : "").c_str(),
      counted ? std::to_string(figures.vertices).c_str() : "null",
      counted ? std::to_string(figures.faces).c_str() : "null", figures.has_texture_coords ? "true" : "false",
      warnings.c_str(), outcome.milliseconds, extra.c_str());
}

// Shared by reporting and the batch loop. A terminal gets a redrawn bar, anything else one line
// per finished file.
struct Progress {
  bool terminal = false;
  bool quiet = false;
  std::size_t total = 0;
  std::size_t done = 0;
  Clock::time_point start = Clock::now();
  std::string current;
  bool bar_shown = false;
};

static std::string elapsed_text(const Progress& progress) {
  const long long seconds =
      std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - progress.start).count();
  char text[32];
  // Minutes and seconds; for example 125 s is shown as "2:05".
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

static void clear_bar(Progress* progress) {
  // Carriage return, then the ANSI erase-to-end-of-line sequence, and only when a bar is on
  // screen.
  if (progress->bar_shown) std::fputs("\r\033[K", stderr);
  progress->bar_shown = false;
}

static void draw_bar(Progress* progress) {
  if (!progress->terminal || progress->quiet) return;
  constexpr int WIDTH = 24;
  // For example, 3 done of 8 gives 24 * 3 / 8 = 9 '#'. A total of 0 shows a full bar.
  const int filled = progress->total == 0 ? WIDTH : static_cast<int>(WIDTH * progress->done / progress->total);
  std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu %s %s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(WIDTH - filled), '.').c_str(), progress->done, progress->total,
               elapsed_text(*progress).c_str(), progress->current.c_str());
  std::fflush(stderr);
  progress->bar_shown = true;
}

// Counts the file as done, clears the bar, prints its lines, then redraws the bar.
static void report(const Task& task, const Outcome& outcome, Progress* progress) {
  ++progress->done;
  clear_bar(progress);
  const std::string name = line_text(task.input);
  // With no terminal there is no bar, so a "[n/total] name" line marks each file.
  if (!progress->terminal && !progress->quiet) {
    std::fprintf(stderr, "[%zu/%zu] %s\n", progress->done, progress->total, name.c_str());
  }
  if (!progress->quiet) {
    for (const std::string& note : outcome.notes) {
      std::fprintf(stderr, "%s: note: %s\n", name.c_str(), line_text(note).c_str());
    }
  }
  // Warnings and errors are printed even with --quiet.
  for (const std::string& warning : outcome.warnings) {
    std::fprintf(stderr, "%s: warning: %s\n", name.c_str(), line_text(warning).c_str());
  }
  if (outcome.failed) std::fprintf(stderr, "%s: error: %s\n", name.c_str(), line_text(outcome.error).c_str());
  draw_bar(progress);
}

// ---------------------------------------------------------------- the batch

// Keeps what a conversion wrote to its standard error; with --verbose (relay)
// it is passed on as it comes.
static void read_words(Child& child, Progress* relay) {
  // -1 once the pipe ended; nothing more will come.
  if (child.err_fd < 0) return;
  const bool ended = read_available(child.err_fd, [&child, relay](const unsigned char* data, std::size_t size) {
    child.words.add(reinterpret_cast<const char*>(data), size);
    if (relay != nullptr) {
      // The bar is cleared first so relayed text does not land on the bar's line. The batch loop
      // redraws it.
      clear_bar(relay);
      std::fwrite(data, 1, size, stderr);
    }
  });
  // Closed here so later polls leave it out.
  if (ended) {
    close(child.err_fd);
    child.err_fd = -1;
  }
}

// Reported at once, with no child and a time of 0.
static void fail_before_start(const Task& task, const std::string& error, Outcome* outcome, Progress* progress) {
  outcome->done = outcome->failed = true;
  outcome->error = error;
  report(task, *outcome, progress);
}

// After a stop signal: no conversion is left running, none is written.
static void end_children(std::vector<Child>* running) {
  // Every child is killed before any is reaped, so they die together rather than one wait at a
  // time.
  for (Child& child : *running) kill(child.pid, SIGKILL);
  for (Child& child : *running) {
    close(child.fd);
    if (child.err_fd >= 0) close(child.err_fd);
    // Retried on EINTR so that each child is reaped.
    while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    unmap_process_notes(child.notes);
  }
  running->clear();
}

// Runs the tasks, at most args.jobs at once, until all are done or a signal
// asks the batch to stop.
static void run_batch(const std::vector<Task>& tasks, const ConvertArgs& args, std::vector<Outcome>* outcomes,
                      Progress* progress) {
  // Tasks start in input order; outcomes are indexed the same way.
  std::size_t next = 0;
  std::vector<Child> running;
  // Non-null only with --verbose, which turns relaying of child stderr on.
  Progress* const relay = args.verbose ? progress : nullptr;
  const auto deadline_of = [&args](const Child& child) {
    return child.start + std::chrono::seconds(args.timeout_seconds);
  };
  // Runs while tasks remain or children run, and no stop signal has come.
  while ((next < tasks.size() || !running.empty()) && stop_signal() == 0) {
    // Fills free slots up to args.jobs. A task with a problem takes no slot and is reported
    // straight away.
    while (next < tasks.size() && running.size() < static_cast<std::size_t>(args.jobs) && stop_signal() == 0) {
      const std::size_t index = next++;
      if (!tasks[index].problem.empty()) {
        fail_before_start(tasks[index], tasks[index].problem, &(*outcomes)[index], progress);
        continue;
      }
      Child child;
      if (!spawn(tasks, index, args, running, &child)) {
        fail_before_start(tasks[index], std::string("cannot start a conversion: ") + std::strerror(errno),
                          &(*outcomes)[index], progress);
        continue;
      }
      progress->current = line_text(tasks[index].input);
      running.push_back(std::move(child));
      draw_bar(progress);
    }
    // Nothing to wait for; the outer condition decides whether tasks remain.
    if (running.empty()) continue;
    std::vector<pollfd> fds;
    for (const Child& child : running) {
      fds.push_back(pollfd{child.fd, POLLIN, 0});
      if (child.err_fd >= 0) fds.push_back(pollfd{child.err_fd, POLLIN, 0});
    }
    // The 200 ms timeout lets deadlines be checked even when a child is silent. The result is
    // ignored because every read below is non-blocking anyway.
    poll(fds.data(), fds.size(), 200);  // a signal ends the wait
    // i only moves on when the child stays; erasing at i brings the next one into place.
    for (std::size_t i = 0; i < running.size() && stop_signal() == 0;) {
      Child& child = running[i];
      read_words(child, relay);
      const bool ended = read_available(child.fd, [&child](const unsigned char* data, std::size_t size) {
        child.record.insert(child.record.end(), data, data + size);
      });
      // A wall-clock deadline counted from spawn, enforced once. The pipe then ends on a later
      // pass.
      if (!ended && !child.killed && Clock::now() >= deadline_of(child)) {
        kill(child.pid, SIGKILL);  // its end of the pipe closes with it
        child.killed = true;
      }
      if (!ended) {
        ++i;
        continue;
      }
      close(child.fd);
      int wait_status = 0;
      // End of file means the child has closed its write end, normally by exiting, so this wait
      // does not hang for long.
      while (waitpid(child.pid, &wait_status, 0) < 0 && errno == EINTR) {
      }
      // A second read after reaping catches anything still in the error pipe.
      read_words(child, relay);  // all it wrote is in the pipe now
      if (child.err_fd >= 0) close(child.err_fd);
      // a stop signal sent to the whole group ends the conversions too: that
      // is no fault of the file, and nothing is written after it
      if (stop_signal() == 0) {
        // Reached only without a stop signal; otherwise the outcome stays not done and nothing is
        // written.
        Outcome& outcome = (*outcomes)[child.task];
        finish_child(child, wait_status, tasks, args, &outcome);
        report(tasks[child.task], outcome, progress);
      }
      unmap_process_notes(child.notes);
      // Its notes were unmapped just above, whether or not it was finished.
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
    draw_bar(progress);
  }
  // On a normal end running is empty; after a stop, this kills and reaps whatever is left.
  end_children(&running);
  clear_bar(progress);
}

// The steps run in order: parse, catch signals, make the folder, plan, check that outputs differ,
// run, then summarise.
int convert_command(int argc, char** argv) {
  ConvertArgs args;
  const int parsed = parse_convert_args(argc, argv, &args);
  // 0 after help or version, 2 after a usage error.
  if (parsed >= 0) return parsed;
  // The handlers are set before any fork; each child undoes them with restore_signals.
  stop_on_signals();
  // a build system names the folder before anything is in it
  const std::string dir_problem = args.output_dir.empty() ? "" : make_output_dir(args.output_dir);
  const std::vector<Task> tasks = plan(args, dir_problem);
  const int distinct = check_outputs_distinct(tasks);
  if (distinct >= 0) return distinct;

  std::vector<Outcome> outcomes(tasks.size());
  Progress progress;
  progress.terminal = isatty(STDERR_FILENO) != 0;
  progress.quiet = args.quiet;
  progress.total = tasks.size();
  run_batch(tasks, args, &outcomes, &progress);

  std::size_t done = 0;
  std::size_t failed = 0;
  std::size_t warned = 0;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    // Tasks that were not done get no JSON object and do not count as done.
    if (!outcomes[i].done) continue;  // a stop signal came first
    ++done;
    // JSON is printed after the whole batch, in input order, not as files finish.
    if (args.json) print_json(tasks[i], outcomes[i]);
    if (outcomes[i].failed) ++failed;
    if (!outcomes[i].failed && !outcomes[i].warnings.empty()) ++warned;
  }
  const int stopped = stop_signal();
  const double seconds = std::chrono::duration<double>(Clock::now() - progress.start).count();
  // Converted is done - failed; inputs that were never finished are counted separately.
  if (stopped != 0) {
    // even when quiet: the batch did not do what it was asked
    std::fprintf(stderr,
                 "qzmtool convert: stopped by %s: %zu of %zu converted, %zu failed, %zu with warnings, "
                 "%zu not converted, %.1f s\n",
                 signal_text(stopped).c_str(), done - failed, tasks.size(), failed, warned, tasks.size() - done,
                 seconds);
    // For example, SIGINT, which is 2, gives 130.
    return 128 + stopped;
  }
  if (!args.quiet) {
    // With no stop signal every task is done, so converted is the total minus the failed.
    std::fprintf(stderr, "qzmtool convert: %zu of %zu converted, %zu failed, %zu with warnings, %.1f s\n",
                 tasks.size() - failed, tasks.size(), failed, warned, seconds);
  }
  // Warnings alone do not change the status.
  return failed == 0 ? 0 : 1;
}

// Lists the built-in 3ds and asc readers first. The loop skips those two names so they are not
// listed twice.
int formats_command() {
  std::printf("3ds\tqzm's own reader: 3D Studio mesh file\n");
  std::printf("asc\tqzm's own reader: 3D Studio ASCII export\n");
  for (const std::string& extension : other_format_extensions()) {
    if (extension != "3ds" && extension != "asc") std::printf("%s\tmodel import library\n", extension.c_str());
  }
  // Printed after the list, which then held only the two built-in formats.
  if (!other_formats_available()) std::printf("(built without the model import library: no other formats)\n");
  return 0;
}
