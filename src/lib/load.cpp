// QZM files into plain arrays: the file's own checks, their first fault as
// the code and message.
#include <cstdlib>  // std::malloc, std::free
#include <cstring>  // std::memcpy
#include <exception>
#include <string>
#include <vector>

#include "lib/result.h"
#include "qzm/qzm.h"
#include "writer/qzm_file.h"

namespace {

// Stores the code and text in the caller's error when one is given, then returns the code, so each
// exit of the loaders is a single return of this; a null error still yields the code.
qzm_status fail(qzm_error* error, qzm_status code, const std::string& text) {
  if (error != nullptr) {
    error->code = code;
    libqzm::copy_message(error->message, sizeof error->message, text.c_str());
  }
  return code;
}

// Turns the kind of the first fault the file's checks report into the public status; the
// face-index kind and any kind not named in the switch fall out to QZM_ERR_FACE_INDEX.
qzm_status fault_code(QzmFaultKind kind) {
  switch (kind) {
    case QZM_FAULT_MAGIC:
      return QZM_ERR_MAGIC;
    case QZM_FAULT_FLAGS:
      return QZM_ERR_FLAGS;
    case QZM_FAULT_SHORT:
      return QZM_ERR_SHORT;
    case QZM_FAULT_LONG:
      return QZM_ERR_LONG;
    case QZM_FAULT_FACE_INDEX:
      break;
  }
  return QZM_ERR_FACE_INDEX;
}

// Copies a valid file's sections into one allocation that the model's first
// array owns.
qzm_status fill_model(const QzmFile& file, qzm_model* model) {
  const std::size_t v = file.vertex_count;
  const std::size_t f = file.face_count;
  const std::size_t texture_bytes = file.texture_flag ? 6 * f : 0;
  // Four arrays of three 16-bit values per vertex or per face, plus six bytes per face of texture
  // coordinates: for v = 4 and f = 2 that is 2 * (12 + 6 + 6 + 12) = 72 bytes, or 72 + 12 = 84
  // with the texture flag set.
  const std::size_t bytes = 2 * (3 * v + 3 * f + 3 * f + 3 * v) + texture_bytes;
  // Asking for one byte when every count is zero means a null return is always a real failure, and
  // it keeps positions non-null for qzm_free_model to release.
  auto* block = static_cast<unsigned char*>(std::malloc(bytes > 0 ? bytes : 1));
  if (block == nullptr) return QZM_ERR_MEMORY;
  unsigned char* at = block;
  // Copies count bytes to the cursor, advances it and returns where they began, so the arrays sit
  // back to back in the order taken; positions is taken first and is therefore the block's start.
  auto take = [&at](const void* source, std::size_t count) {
    if (count > 0) std::memcpy(at, source, count);
    unsigned char* start = at;
    at += count;
    return start;
  };
  model->flags = file.flags;
  model->vertex_count = file.vertex_count;
  model->face_count = file.face_count;
  model->positions = reinterpret_cast<int16_t*>(take(file.positions.data(), 6 * v));
  model->faces = reinterpret_cast<uint16_t*>(take(file.faces.data(), 6 * f));
  model->face_normals = reinterpret_cast<int16_t*>(take(file.face_normals.data(), 6 * f));
  model->vertex_normals = reinterpret_cast<int16_t*>(take(file.vertex_normals.data(), 6 * v));
  model->texcoords =
      file.texture_flag ? reinterpret_cast<uint8_t*>(take(file.texcoords.data(), texture_bytes)) : nullptr;
  return QZM_OK;
}

qzm_status load_decoded(const QzmFile& file, qzm_model* model, qzm_error* error) {
  // Only the first reported fault becomes the code and the message.
  const std::vector<QzmFault> faults = qzm_file_faults(file, 1);
  if (!faults.empty()) return fail(error, fault_code(faults.front().kind), faults.front().text);
  if (fill_model(file, model) != QZM_OK) return fail(error, QZM_ERR_MEMORY, "not enough memory");
  // Success also goes through fail, so a given error ends with QZM_OK and an empty message.
  return fail(error, QZM_OK, "");
}

}  // namespace

// A caller may free the model after any failure, so it is emptied before
// anything else can fail.
extern "C" qzm_status qzm_load_memory(const void* data, size_t size, qzm_model* model, qzm_error* error) {
  // With no model there is nothing to empty, so this check comes before the reset.
  if (model == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no model");
  *model = qzm_model{};
  // A null pointer with size zero is let through and decodes as empty input, which the file's
  // checks then judge.
  if (data == nullptr && size > 0) return fail(error, QZM_ERR_ARGUMENT, "no data");
  try {
    QzmFile file;
    qzm_decode(static_cast<const unsigned char*>(data), size, size, &file);
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    // An exception thrown while decoding, checking or copying into vectors is reported as a memory
    // failure.
    return fail(error, QZM_ERR_MEMORY, "not enough memory");
  }
}

extern "C" qzm_status qzm_load_file(const char* path, qzm_model* model, qzm_error* error) {
  if (model == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no model");
  *model = qzm_model{};
  if (path == nullptr) return fail(error, QZM_ERR_ARGUMENT, "no path");
  try {
    QzmFile file;
    if (qzm_read_file(path, &file) != QZM_READ_OK) {
      // The message carries the caller's path after the fixed words.
      return fail(error, QZM_ERR_OPEN, std::string("cannot open or read ") + path);
    }
    return load_decoded(file, model, error);
  } catch (const std::exception&) {
    return fail(error, QZM_ERR_MEMORY, "not enough memory");
  }
}

extern "C" void qzm_free_model(qzm_model* model) {
  if (model == nullptr) return;
  // Every array lives in the block that positions points to, so one free releases the model; the
  // reset after it leaves null pointers, so a second call frees null.
  std::free(model->positions);  // the one allocation
  *model = qzm_model{};
}
