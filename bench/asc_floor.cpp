// Lower bound for reading an .ASC model: read the file whole and convert every
// number that follows a ':' with strtod, nothing else. The converter's ASC
// reader does at least this much work, so its instruction count is judged
// against this program's. Built with -DASC_FLOOR_FAST_FLOAT it converts with
// fast_float instead: the floor of a reader that parses as fast_float does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ASC_FLOOR_FAST_FLOAT
#include <fast_float/fast_float.h>
#endif

static bool starts_number(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: asc_floor FILE.ASC\n");
    return 2;
  }
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "asc_floor: cannot open %s\n", argv[1]);
    return 1;
  }
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // malloc rather than a vector: zero-filling the buffer is not part of the floor
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (text == nullptr || std::fread(text, 1, static_cast<std::size_t>(size), file) != static_cast<std::size_t>(size)) {
    std::fprintf(stderr, "asc_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  std::fclose(file);
  text[size] = '\0';

  // The sum keeps the conversions from being optimised away.
  double sum = 0.0;
  long count = 0;
  char* p = text;
  while ((p = std::strchr(p, ':')) != nullptr) {
    ++p;
    char* q = p;
    while (*q == ' ' || *q == '\t') ++q;
    if (!starts_number(*q)) continue;
#ifdef ASC_FLOOR_FAST_FLOAT
    if (*q == '+') ++q;  // fast_float takes a minus only
    double value = 0.0;
    const char* end = fast_float::from_chars(q, text + size, value).ptr;
    sum += value;
#else
    char* end = nullptr;
    sum += std::strtod(p, &end);
#endif
    ++count;
    if (end > p) p = const_cast<char*>(end);
  }
  std::printf("%ld numbers, sum %.17g\n", count, sum);
  std::free(text);
  return 0;
}
