// The optional libraries this program was built with.
#include "convert/convert_libraries.h"

#include "convert/isolated_import.h"
#ifdef QZM_WITH_TINYOBJ
#include "readers/read_obj.h"
#endif

// a worker imports with either third-party reader
#if defined(QZM_WITH_ASSIMP) || defined(QZM_WITH_TINYOBJ)
static int serve_import(int channel) { return import_worker_serve(channel, *convert_libraries()); }
#endif
#ifndef QZM_WITH_ASSIMP
// Stands in for the extension list when there is no import library, so the import_extensions entry
// of the table is never null and callers may call it without a check.
static std::vector<std::string> no_extensions() { return {}; }
#endif

const ConvertLibraries* convert_libraries() {
  // A function-local static, built once on the first call, so every call returns the same table;
  // its initializers must follow the field order of ConvertLibraries (import_file, import_memory,
  // import_serve, import_extensions, fit, optimize, obj_file, obj_memory). With only the OBJ
  // reader, the file and memory imports stay null while serve_import still runs workers.
  static const ConvertLibraries libraries{
#ifdef QZM_WITH_ASSIMP
      read_assimp_plain, read_assimp_plain_memory, serve_import, assimp_extensions,
#elif defined(QZM_WITH_TINYOBJ)
      nullptr, nullptr, serve_import, no_extensions,
#else
      nullptr,
      nullptr,
      nullptr,
      no_extensions,
#endif
#ifdef QZM_WITH_MESHOPT
      fit_model,         optimize_model,
#else
      nullptr, nullptr,
#endif
#ifdef QZM_WITH_TINYOBJ
      read_obj_plain,    read_obj_plain_memory,
#else
      nullptr, nullptr,
#endif
  };
  return &libraries;
}
