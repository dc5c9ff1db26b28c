// The optional libraries this program was built with.
#include "convert/convert_libraries.h"

#ifndef QZM_WITH_ASSIMP
static std::vector<std::string> no_extensions() { return {}; }
#endif

const ConvertLibraries* convert_libraries() {
  static const ConvertLibraries libraries{
#ifdef QZM_WITH_ASSIMP
      read_assimp_plain,
      assimp_extensions,
#else
      nullptr,
      no_extensions,
#endif
#ifdef QZM_WITH_MESHOPT
      fit_model,
      optimize_model,
#else
      nullptr,
      nullptr,
#endif
  };
  return &libraries;
}
