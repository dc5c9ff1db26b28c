// qzmtool convert: what each input becomes (planning), then the batch: the
// worker processes convert, this process writes each output once complete
// and reports.
#include "convert/command.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_libraries.h"
#include "convert/formats.h"
#include "convert/job.h"
#include "convert/naming.h"
#include "convert/options.h"
#include "convert/pool.h"
#include "convert/process.h"
#include "convert/report.h"
#include "model_input.h"
#include "output_file.h"
#include "output_text.h"
#include "platform/file_replace.h"
#include "standard_input.h"

// ---------------------------------------------------------------- planning

// "-": standard input as an input, standard output as an output.
static bool is_standard(const std::string& name) { return name == "-"; }

struct Task {
  std::string input;
  std::string source;  // the file a conversion reads: input, or the copy of standard input
  std::string output;
  InputFormat format;
  std::string read_as;  // FORMAT_OTHER: the format --format named, when the name does not tell
  std::string problem;  // why it cannot start; empty when it can
};

// The output's name; false when --parents cannot keep the input's path.
static bool output_for(const std::string& input, const ConvertArgs& args, std::string* output) {
  if (!args.output.empty()) {
    *output = args.output;
  } else if (is_standard(input)) {
    *output = "-";
  } else if (args.parents) {
    return output_with_parents(input, args.output_dir, output, args.keep_extension);
  } else {
    *output = output_beside(input, args.output_dir, args.keep_extension);
  }
  return true;
}

// The seam decides: the name's extension first, then --format, then for a
// name without an extension the content: the 3DS main chunk, else whatever
// the import library recognises.
static bool choose_format(const std::string& input, const ConvertArgs& args, const std::vector<FormatEntry>& table,
                          Task* task) {
  FormatQuestion question;
  question.path = input;
  question.format = args.format;
  question.probe = FormatProbe::without_extension;
  question.table = &table;
  const FormatChoice choice = convert_choose_format(question);
  if (choice.problem == FormatProblem::no_extension) {
    task->problem = "not a 3DS file, and no extension to tell another format by (use --format)";
  } else if (choice.problem != FormatProblem::none) {
    task->problem = choice.words;
  }
  task->format = choice.format;
  task->read_as = choice.read_as;
  return choice.problem == FormatProblem::none;
}

// An output that is another input of the batch: that file may be read later,
// or never (it has a problem of its own), but it is the user's.
static void protect_other_inputs(std::vector<Task>* tasks) {
  std::map<std::pair<dev_t, ino_t>, std::string> inputs;
  for (const Task& task : *tasks) {
    struct stat info;
    if (!is_standard(task.input) && stat(task.input.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      inputs.emplace(std::make_pair(info.st_dev, info.st_ino), task.input);
    }
  }
  for (Task& task : *tasks) {
    struct stat info;
    if (!task.problem.empty() || is_standard(task.output) || stat(task.output.c_str(), &info) != 0) continue;
    const auto other = inputs.find(std::make_pair(info.st_dev, info.st_ino));
    if (other != inputs.end()) task.problem = "the output would replace another input, " + other->second;
  }
}

// Each input's own problems first: a missing or unreadable file, a folder,
// an unknown format, an output that would replace it; then the output folder
// that could not be made (dir_problem); then an output that would replace
// another input.
static std::vector<Task> plan(const ConvertArgs& args, const std::string& dir_problem) {
  const std::vector<FormatEntry> table = format_table(convert_libraries());
  std::vector<Task> tasks;
  for (const std::string& input : args.inputs) {
    Task task{input, input, "", FORMAT_3DS, "", ""};
    struct stat info;
    if (!output_for(input, args, &task.output)) {
      task.problem = "'..' in its path would lead out of " + args.output_dir + " (--parents)";
    } else if (is_standard(input)) {
      // the copy's name tells nothing: the format is the one --format names
      FormatQuestion question;
      question.format = args.format;
      question.table = &table;
      const FormatChoice choice = convert_choose_format(question);
      task.format = choice.format;
      task.read_as = choice.read_as;
    } else if (stat(input.c_str(), &info) != 0) {
      task.problem = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
      task.problem = "is a directory";
    } else if (!S_ISREG(info.st_mode)) {
      task.problem = "not a regular file (read a pipe as -, standard input)";
    } else if (!read_problem(input).empty()) {
      // found here, the system's reason is at hand; in the worker it would be lost
      task.problem = cannot_read(input, input);
    } else if (choose_format(input, args, table, &task)) {
      if (!is_standard(task.output) && replace_would_overwrite(input.c_str(), task.output.c_str())) {
        task.problem = "the output would replace the input";
      } else if (!dir_problem.empty()) {
        task.problem = dir_problem;
      }
    }
    tasks.push_back(task);
  }
  protect_other_inputs(&tasks);
  return tasks;
}

// Inputs that would write one file make the command line wrong; an input
// that cannot convert anyway writes nothing, so it takes no part. Every
// clash is named, each with all its inputs, so that one run shows the user
// all there is to rename.
static int check_outputs_distinct(const std::vector<Task>& tasks, bool keep_extension) {
  struct Clash {
    std::string output;  // as the second input would write it
    std::vector<std::string> inputs;
  };
  std::vector<Clash> outputs;
  std::map<std::string, std::size_t> index_of;
  // a batch writes into few folders: each is resolved once
  std::map<std::string, std::string> resolved_folders;
  for (const Task& task : tasks) {
    if (!task.problem.empty() || is_standard(task.output)) continue;
    const std::filesystem::path output(task.output);
    const std::string folder = output.parent_path().string();
    auto found = resolved_folders.find(folder);
    if (found == resolved_folders.end()) {
      std::error_code error;
      const std::filesystem::path path =
          std::filesystem::weakly_canonical(std::filesystem::absolute(folder.empty() ? "." : folder), error);
      found = resolved_folders.emplace(folder, error ? folder : path.string()).first;
    }
    const std::string same = found->second + "/" + output.filename().string();
    const auto [at, added] = index_of.emplace(same, outputs.size());
    if (added) outputs.push_back(Clash{task.output, {}});
    Clash& clash = outputs[at->second];
    clash.inputs.push_back(task.input);
    if (clash.inputs.size() == 2) clash.output = task.output;  // the name as the clash is first met
  }
  std::vector<std::string> lines;
  bool extensions_differ = false;
  for (const Clash& clash : outputs) {
    if (clash.inputs.size() < 2) continue;
    std::string line;
    for (std::size_t i = 0; i < clash.inputs.size(); ++i) {
      line += (i == 0 ? "" : i + 1 == clash.inputs.size() ? " and " : ", ") + clash.inputs[i];
      extensions_differ = extensions_differ || extension_of(clash.inputs[i]) != extension_of(clash.inputs[0]);
    }
    lines.push_back(line + (clash.inputs.size() == 2 ? " would both write " : " would all write ") + clash.output);
  }
  if (lines.empty()) return -1;
  if (extensions_differ && !keep_extension) {
    lines.push_back("use --keep-extension to keep each input's extension in its output's name (x.dae: x.dae.qzm)");
  }
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    std::fprintf(stderr, "qzmtool convert: %s\n", line_text(lines[i]).c_str());
  return convert_usage_error(lines.back());
}

// Whether a symbolic link on the way to the outputs may be followed: the
// kernel's rule for links in shared sticky folders (protected_symlinks),
// here for every folder: the link is the user's own, or its folder owner's.
// Another user's link could send the outputs anywhere that user chooses.
static bool link_may_be_followed(const std::string& path, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat holder;
  return lstat(folder.c_str(), &holder) == 0 && holder.st_uid == link.st_uid;
}

// Makes dir and the folders above it; "" when it is there, else why not, as
// "cannot create DIR: reason".
static std::string make_output_dir(const std::string& dir) {
  std::string path;
  std::size_t at = 0;
  while (at <= dir.size()) {
    std::size_t slash = dir.find('/', at);
    if (slash == std::string::npos) slash = dir.size();
    path = dir.substr(0, slash);
    at = slash + 1;
    if (path.empty() || path.back() == '/') continue;  // the root, or "//"
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !link_may_be_followed(path, info)) {
      return "cannot use " + dir + ": " + path + " is a symbolic link of another user";
    }
    if (stat(path.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      return "cannot create " + dir + ": " + std::strerror(ENOTDIR);
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return "cannot create " + dir + ": " + std::strerror(errno);
  }
  return "";
}

// ---------------------------------------------------------------- the batch

// Writes bytes as output; "" when done, else why not.
static std::string write_output(const std::string& output, const std::vector<unsigned char>& bytes) {
  return write_output_file(output, "",
                           [&bytes](std::FILE* stream) { std::fwrite(bytes.data(), 1, bytes.size(), stream); });
}

static void fail_before_start(const Task& task, const std::string& error, Outcome* outcome, Progress* progress) {
  outcome->done = outcome->failed = true;
  outcome->error = error;
  report(task.input, *outcome, progress);
}

static void clear_bar_before_relay(void* progress) { clear_bar(static_cast<Progress*>(progress)); }

// Runs the tasks, at most args.jobs at once, until all are done or a signal
// asks the batch to stop. The pool is handed files ahead of time, but a file
// that cannot start is reported where it would be with one file per job at a
// time: once fewer than args.jobs conversions before it are still running.
static void run_batch(const std::vector<Task>& tasks, const ConvertArgs& args, std::vector<Outcome>* outcomes,
                      Progress* progress) {
  PoolLimits limits;
  limits.workers = args.jobs;
  limits.timeout_seconds = args.timeout_seconds;
  limits.memory_mib = args.memory_mib;
  limits.verbose = args.verbose;
  ConversionPool pool(limits, args.job);
  pool.set_before_relay(clear_bar_before_relay, progress);
  std::vector<std::string> refused(tasks.size());  // why the pool could not take a task
  const auto problem_of = [&](std::size_t index) -> const std::string& {
    return tasks[index].problem.empty() ? refused[index] : tasks[index].problem;
  };
  std::size_t next = 0;     // the next task for the pool
  std::size_t reached = 0;  // the next task a batch of one file per job would start
  std::size_t running = 0;  // conversions before reached that have not ended
  const auto reach = [&] {
    while (reached < tasks.size() && running < static_cast<std::size_t>(args.jobs) && stop_signal() == 0) {
      if (reached >= next) return;  // not with the pool yet
      const std::size_t index = reached++;
      const std::string& problem = problem_of(index);
      if (!problem.empty()) {
        fail_before_start(tasks[index], problem, &(*outcomes)[index], progress);
      } else if (!(*outcomes)[index].done) {
        ++running;
      }
    }
  };
  while ((reached < tasks.size() || pool.busy()) && stop_signal() == 0) {
    while (next < tasks.size() && pool.has_room() && stop_signal() == 0) {
      const std::size_t index = next++;
      const Task& task = tasks[index];
      if (!task.problem.empty()) continue;
      if (!pool.start(index, task.source, task.format, task.read_as)) {
        refused[index] = std::string("cannot start a conversion: ") + std::strerror(errno);
        continue;
      }
      progress->current = line_text(task.input);
      draw_bar(progress);
    }
    // a task that cannot start needs no room in the pool: passed over, it can be reported
    while (next < tasks.size() && !tasks[next].problem.empty()) ++next;
    reach();
    if (!pool.busy()) continue;
    for (PoolEnd& end : pool.collect()) {
      // a stop signal sent to the whole group ends the conversions too: that
      // is no fault of the file, and nothing is written after it
      if (stop_signal() != 0) break;
      const std::size_t index = end.task;
      const Task& task = tasks[index];
      Outcome& outcome = (*outcomes)[index];
      outcome_of(std::move(end), args, &outcome);
      if (!outcome.failed && args.parents) {
        // the folders of --parents are made only for an output that is written
        outcome.error = make_output_dir(std::filesystem::path(task.output).parent_path().string());
        outcome.failed = !outcome.error.empty();
      }
      if (!outcome.failed) {
        outcome.error = write_output(task.output, outcome.result.bytes);
        outcome.failed = !outcome.error.empty();
      }
      outcome.result.bytes.clear();  // written: the batch keeps only the figures
      report(task.input, outcome, progress);
      if (index < reached) --running;
      reach();
    }
    draw_bar(progress);
  }
  clear_bar(progress);
}

int convert_command(int argc, char** argv) {
  ConvertArgs args;
  const int parsed = parse_convert_args(argc, argv, &args);
  if (parsed >= 0) return parsed;
  stop_on_signals();
  // a build system names the folder before anything is in it
  const std::string dir_problem = args.output_dir.empty() ? "" : make_output_dir(args.output_dir);
  std::vector<Task> tasks = plan(args, dir_problem);
  const int distinct = check_outputs_distinct(tasks, args.keep_extension);
  if (distinct >= 0) return distinct;
  StdinCopy stdin_copy;  // removed on the way out, also after a stop signal
  for (Task& task : tasks) {
    if (is_standard(task.output)) signal(SIGPIPE, SIG_IGN);  // a reader that went away is an error of the write
    if (!is_standard(task.input) || !task.problem.empty()) continue;
    task.problem = stdin_copy.make(stop_signal);
    task.source = stdin_copy.path();
  }

  std::vector<Outcome> outcomes(tasks.size());
  Progress progress;
  progress.terminal = isatty(STDERR_FILENO) != 0;
  progress.quiet = args.quiet;
  progress.total = tasks.size();
  run_batch(tasks, args, &outcomes, &progress);
  if (args.json) {
    for (std::size_t i = 0; i < tasks.size(); ++i) {
      if (outcomes[i].done) print_json(tasks[i].input, tasks[i].output, outcomes[i]);
    }
  }
  return print_summary(outcomes, args, progress, stop_signal());
}

int formats_command() {
  const std::vector<FormatEntry> table = format_table(convert_libraries());
  bool imports = false;
  for (const FormatEntry& entry : table) {
    std::printf("%s\t%s\t%s\n", entry.name.c_str(), entry.description, format_up_words(entry).c_str());
    imports = imports || entry.reader == FormatReader::import_library;
  }
  if (!imports) std::printf("(built without the model import library: no other formats)\n");
  return 0;
}
