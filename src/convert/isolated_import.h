// Imports through the model import library, in this process or in a worker
// process of its own: a third-party importer's crash, hang or memory blow-up
// then ends the worker alone, and the conversion fails with a sentence.
#pragma once

#include "readers/read_assimp.h"
#include "readers/read_status.h"

struct ConvertLibraries;
struct ImportIsolation;

// Reads path with the import library of libraries, as the format read_as
// names when it is not empty (the file's bytes under that extension), else
// as its name tells. READ_ERR_READ with a reason when there is no import
// library, or path is not a regular file (a pipe would block the read).
ReadStatus import_here(const ConvertLibraries& libraries, const char* path, const char* read_as, AssimpReadInfo* info,
                       PlainModel* model);

// The same in a worker process: the program isolation names, or this
// process forked (the import library's serve function). A worker that ends
// without a result is READ_ERR_READ, and info->error says how it ended.
// With own_obj the worker reads with the OBJ reader of its libraries, which
// is third-party code too.
ReadStatus import_isolated(const ConvertLibraries& libraries, const ImportIsolation& isolation, const char* path,
                           const char* read_as, AssimpReadInfo* info, PlainModel* model, bool own_obj = false);

// libraries with the OBJ reader in the import library's place.
ConvertLibraries obj_libraries(const ConvertLibraries& libraries);

// The worker's side: one request from channel, import_here, the reply.
// Returns the worker's exit status.
int import_worker_serve(int channel, const ConvertLibraries& libraries);
