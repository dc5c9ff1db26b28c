// Fuzzes the public QZM loader: any bytes give QZM_OK exactly when they are a
// valid file, with every value equal to the bytes at its offset; anything else
// gives an empty model, a code for its first fault and a message.
#include <cstring>
#include <memory>

#include "fuzz_common.h"
#include "qzm/qzm.h"

namespace {

std::uint16_t u16_at(const std::uint8_t* data, std::size_t offset) {
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

bool model_is_empty(const qzm_model& model) {
  return model.flags == 0 && model.vertex_count == 0 && model.face_count == 0 && model.positions == nullptr &&
         model.faces == nullptr && model.face_normals == nullptr && model.vertex_normals == nullptr &&
         model.texcoords == nullptr;
}

// The first fault in the order of the codes, decoded here independently of
// the reader. A file cut inside a correct magic may be named short or bad
// magic.
qzm_status expected_status(const std::uint8_t* data, std::size_t size, bool* magic_or_short) {
  *magic_or_short = false;
  const std::size_t head = size < 3 ? size : 3;
  if (std::memcmp(data, "QZM", head) != 0) return QZM_ERR_MAGIC;
  if (size < 3) {
    *magic_or_short = true;
    return QZM_ERR_SHORT;
  }
  if (size >= 5 && u16_at(data, 3) != 0x000F && u16_at(data, 3) != 0x001F) return QZM_ERR_FLAGS;
  if (size < 7) return QZM_ERR_SHORT;
  const std::size_t v = u16_at(data, 5);
  if (size < 9 + 6 * v) return QZM_ERR_SHORT;
  const std::size_t f = u16_at(data, 7 + 6 * v);
  const std::size_t implied = 9 + 12 * v + (u16_at(data, 3) == 0x001F ? 18 : 12) * f;
  if (size < implied) return QZM_ERR_SHORT;
  if (size > implied) return QZM_ERR_LONG;
  for (std::size_t i = 0; i < 3 * f; ++i) {
    if (u16_at(data, 9 + 6 * v + 2 * i) >= v) return QZM_ERR_FACE_INDEX;
  }
  return QZM_OK;
}

void check_values(const std::uint8_t* data, const qzm_model& model) {
  const std::size_t v = model.vertex_count;
  const std::size_t f = model.face_count;
  FUZZ_CHECK(model.flags == u16_at(data, 3));
  FUZZ_CHECK(v == u16_at(data, 5) && f == u16_at(data, 7 + 6 * v));
  FUZZ_CHECK(model.positions != nullptr && model.faces != nullptr);
  FUZZ_CHECK(model.face_normals != nullptr && model.vertex_normals != nullptr);
  for (std::size_t i = 0; i < 3 * v; ++i) {
    FUZZ_CHECK(model.positions[i] == static_cast<std::int16_t>(u16_at(data, 7 + 2 * i)));
    FUZZ_CHECK(model.vertex_normals[i] == static_cast<std::int16_t>(u16_at(data, 9 + 6 * v + 12 * f + 2 * i)));
  }
  for (std::size_t i = 0; i < 3 * f; ++i) {
    FUZZ_CHECK(model.faces[i] == u16_at(data, 9 + 6 * v + 2 * i));
    FUZZ_CHECK(model.faces[i] < v);
    FUZZ_CHECK(model.face_normals[i] == static_cast<std::int16_t>(u16_at(data, 9 + 6 * v + 6 * f + 2 * i)));
  }
  if (model.flags == 0x000F) {
    FUZZ_CHECK(model.texcoords == nullptr);
    return;
  }
  FUZZ_CHECK(model.texcoords != nullptr);
  for (std::size_t i = 0; i < 6 * f; ++i) FUZZ_CHECK(model.texcoords[i] == data[9 + 12 * v + 12 * f + i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // an exact copy, so that ASan sees any read past the end
  const std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);

  // garbage in both outputs: the loader must set every field it promises
  qzm_model model;
  std::memset(&model, 0xA5, sizeof model);
  qzm_error error;
  std::memset(&error, 0xA5, sizeof error);
  const qzm_status status = qzm_load_memory(bytes.get(), size, &model, &error);
  FUZZ_CHECK(error.code == status);
  FUZZ_CHECK(std::memchr(error.message, '\0', sizeof error.message) != nullptr);

  bool magic_or_short = false;
  const qzm_status expected = expected_status(bytes.get(), size, &magic_or_short);
  FUZZ_CHECK(status == expected || (magic_or_short && status == QZM_ERR_MAGIC));
  if (status == QZM_OK) {
    FUZZ_CHECK(error.message[0] == '\0');
    check_values(bytes.get(), model);
  } else {
    FUZZ_CHECK(model_is_empty(model));
    FUZZ_CHECK(error.message[0] != '\0');
  }
  qzm_free_model(&model);
  FUZZ_CHECK(model_is_empty(model));

  // without an error record the code is the same
  FUZZ_CHECK(qzm_load_memory(bytes.get(), size, &model, nullptr) == status);
  qzm_free_model(&model);
  return 0;
}
