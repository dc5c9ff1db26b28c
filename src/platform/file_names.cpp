// Case-insensitive file name lookup over POSIX directories.
#include "platform/file_names.h"

#include <dirent.h>    // opendir, readdir
#include <sys/stat.h>  // lstat, fstat

#include <cstring>  // std::strcmp
#include <vector>

static bool is_separator(char c) { return c == '/' || c == '\\'; }

static bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

static char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

static bool same_ignoring_case(const char* a, const std::string& b) {
  std::size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return a[i] == '\0' && i == b.size();
}

// Finds component in directory dir ("" for the current one); fills *match.
static bool match_component(const std::string& dir, const std::string& component, std::string* match) {
  const bool found_exact = exists(dir + component);
  if (found_exact || component == "." || component == "..") {
    *match = component;
    return found_exact;
  }
  DIR* handle = opendir(dir.empty() ? "." : dir.c_str());
  if (handle == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(handle)) {
    if (!same_ignoring_case(entry->d_name, component)) continue;
    // readdir order is arbitrary: take the first in byte order, so runs repeat
    if (!found || std::strcmp(entry->d_name, match->c_str()) < 0) *match = entry->d_name;
    found = true;
  }
  closedir(handle);
  return found;
}

// Resolves the directories of name into *dir (ending in "/", or empty for the
// current directory); the last component is left to the caller.
static bool resolve_directories(const char* name, std::string* dir, std::string* last) {
  std::vector<std::string> components(1);
  for (const char* p = name; *p != '\0'; ++p) {
    if (!is_separator(*p)) {
      components.back() += *p;
    } else if (!components.back().empty()) {
      components.emplace_back();
    }
  }
  if (components.back().empty()) components.pop_back();
  if (components.empty()) return false;
  dir->clear();
  if (is_separator(name[0])) dir->push_back('/');
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    std::string match;
    if (!match_component(*dir, components[i], &match)) return false;
    *dir += match + "/";
  }
  *last = components.back();
  return true;
}

bool platform_find_file(const char* name, std::string* path) {
  std::string dir;
  std::string last;
  if (!resolve_directories(name, &dir, &last)) return false;
  std::string match;
  if (!match_component(dir, last, &match)) return false;
  *path = dir + match;
  return true;
}

std::FILE* platform_open_read(const char* name, const char* mode, PathRule rule) {
  std::string path;
  if (rule == PATH_EXACT) {
    path = name;
  } else if (!platform_find_file(name, &path)) {
    return nullptr;
  }
  std::FILE* stream = std::fopen(path.c_str(), mode);
  // a directory opens for reading here, as no file of that name would on DOS
  struct stat info;
  if (stream != nullptr && (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode))) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

std::string platform_output_path(const char* name) {
  std::string dir;
  std::string last;
  if (!resolve_directories(name, &dir, &last)) {
    // a directory that does not exist: keep the name, so creating it fails
    std::string path = name;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }
  std::string match;
  if (match_component(dir, last, &match)) return dir + match;
  return dir + last;
}
