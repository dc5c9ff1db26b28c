// tinyobjloader's own code, compiled into the harness with its coverage and
// sanitizers rather than taken from the distribution's uninstrumented build.
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
