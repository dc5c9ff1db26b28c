// qzm-worker: the import library in a process of its own, started by libqzm
// for one import; its crash or hang ends it alone.
#include "convert/convert_libraries.h"
#include "convert/isolated_import.h"
#include "platform/worker_process.h"

static int serve(int channel) { return import_worker_serve(channel, *convert_libraries()); }

int main(int argc, char** argv) { return worker_program_main(argc, argv, serve); }
