// The import step, here or in a worker process, and the records that carry
// its request and its model between the two.
#include "convert/isolated_import.h"

#include <sys/stat.h>

#include <bit>  // std::bit_cast
#include <cerrno>
#include <cstdint>
#include <cstdio>   // std::FILE, std::fopen, std::fread
#include <cstring>  // std::memcpy, std::strerror
#include <new>      // std::bad_alloc
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_libraries.h"
#include "platform/worker_process.h"

// ---------------------------------------------------------------- records

namespace {

// Fixed-width little-endian fields, so a record means the same on both sides.
class Packer {
 public:
  // Writes the low byte first, whatever the host's order: 0x0102 goes out as 02 01 followed by six
  // zero bytes.
  void u64(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  // Sends the double's exact bit pattern through u64, so the value the other side reads back is
  // bit for bit the same, NaN and infinities included.
  void f64(double value) { u64(std::bit_cast<std::uint64_t>(value)); }
  // A length prefix and then the raw characters, with no terminator; an empty string is eight zero
  // bytes.
  void text(const std::string& value) {
    u64(value.size());
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  // The count is in elements, not bytes, and the elements are copied as they lie in memory rather
  // than field by field; Unpacker::array must be read with the same T.
  template <class T>
  void array(const std::vector<T>& values) {
    u64(values.size());
    const auto* at = reinterpret_cast<const unsigned char*>(values.data());
    bytes.insert(bytes.end(), at, at + values.size() * sizeof(T));
  }
  std::vector<unsigned char> bytes;
};

// Reads what a Packer wrote; any field past the end fails the whole record,
// since a worker's reply is not trusted further than its checks.
class Unpacker {
 public:
  explicit Unpacker(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  // Written as a subtraction because at_ never passes bytes_.size(), so it cannot wrap, where at_
  // + 8 could.
  bool u64(std::uint64_t* value) {
    if (bytes_.size() - at_ < 8) return fail();
    *value = 0;
    for (int i = 0; i < 8; ++i) *value |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 8;
    return true;
  }
  bool f64(double* value) {
    std::uint64_t bits = 0;
    if (!u64(&bits)) return false;
    *value = std::bit_cast<double>(bits);
    return true;
  }
  bool text(std::string* value) {
    std::uint64_t size = 0;
    // The length is checked against the bytes left before anything is assigned, so a forged huge
    // length fails rather than reading past the end or allocating it.
    if (!u64(&size) || size > bytes_.size() - at_) return fail();
    value->assign(reinterpret_cast<const char*>(bytes_.data() + at_), static_cast<std::size_t>(size));
    at_ += static_cast<std::size_t>(size);
    return true;
  }
  template <class T>
  bool array(std::vector<T>* values) {
    std::uint64_t count = 0;
    // Dividing the bytes left rather than multiplying count keeps count * sizeof(T) from
    // overflowing: with 10 bytes left and a 4-byte T, at most 2 elements pass.
    if (!u64(&count) || count > (bytes_.size() - at_) / sizeof(T)) return fail();
    values->resize(static_cast<std::size_t>(count));
    // an empty vector's data() may be null, which memcpy must never get
    if (!values->empty()) std::memcpy(values->data(), bytes_.data() + at_, values->size() * sizeof(T));
    at_ += values->size() * sizeof(T);
    return true;
  }
  // True only if no read failed and every byte was consumed, so trailing bytes reject a record
  // too.
  bool done() const { return ok_ && at_ == bytes_.size(); }

 private:
  // ok_ stays false once set, so done() reports a failure even where a caller did not stop at the
  // first false.
  bool fail() {
    ok_ = false;
    return false;
  }
  // A reference: the Unpacker must not outlive the vector it was given.
  const std::vector<unsigned char>& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The request as the worker unpacks it; info carries the inputs in and, in import_worker_serve,
// the results back out.
struct ImportRequest {
  std::string path;
  std::string read_as;
  bool own_obj = false;  // the OBJ reader's, not the import library's
  AssimpReadInfo info;   // its inputs
};

}  // namespace

// AssimpUp::automatic becomes 0, and unpack_request turns any letter other than 'y' or 'z' back
// into automatic.
static char up_letter(AssimpUp up) { return up == AssimpUp::y ? 'y' : up == AssimpUp::z ? 'z' : 0; }

// The order of fields here is the record's format: unpack_request must read them in exactly this
// order. A null read_as is sent as "".
static std::vector<unsigned char> pack_request(const char* path, const char* read_as, bool own_obj,
                                               const AssimpReadInfo& info) {
  Packer out;
  out.text(path);
  out.text(read_as != nullptr ? read_as : "");
  out.u64(own_obj ? 1 : 0);
  out.u64(info.smoothing_groups ? 1 : 0);
  out.u64(static_cast<unsigned char>(up_letter(info.up)));
  out.u64(info.verbose ? 1 : 0);
  out.u64(info.allow_external_files ? 1 : 0);
  // Each axis is its index and a 1 or 0 for its sign; any sign not above zero comes back as -1.
  for (const Axis& axis : {info.axes.right, info.axes.front, info.axes.up}) {
    out.u64(static_cast<std::uint64_t>(axis.index));
    out.u64(axis.sign > 0 ? 1 : 0);
  }
  out.u64(static_cast<std::uint64_t>(info.forward));
  out.u64(info.axes_by_extension.size());
  for (const auto& row : info.axes_by_extension) {
    out.text(row.first);
    for (const Axis& axis : {row.second.right, row.second.front, row.second.up}) {
      out.u64(static_cast<std::uint64_t>(axis.index));
      out.u64(axis.sign > 0 ? 1 : 0);
    }
  }
  return out.bytes;
}

static bool unpack_axes(Unpacker& in, AxisSystem* axes) {
  for (Axis* axis : {&axes->right, &axes->front, &axes->up}) {
    std::uint64_t index = 0, positive = 0;
    if (!in.u64(&index) || index > 2 || !in.u64(&positive)) return false;
    *axis = Axis{static_cast<int>(index), positive != 0 ? 1 : -1};
  }
  return true;
}

// Path, read_as, the axes and the rows are stored in request as they are read, and the flags only
// once done() accepts the whole record, so a false return may leave request partly filled.
static bool unpack_request(const std::vector<unsigned char>& bytes, ImportRequest* request) {
  Unpacker in(bytes);
  std::uint64_t up = 0;
  std::uint64_t verbose = 0;
  std::uint64_t external = 0;
  std::uint64_t own_obj = 0, groups = 0;
  if (!in.text(&request->path) || !in.text(&request->read_as) || !in.u64(&own_obj) || !in.u64(&groups) ||
      !in.u64(&up) || !in.u64(&verbose) || !in.u64(&external)) {
    return false;
  }
  if (!unpack_axes(in, &request->info.axes)) return false;
  std::uint64_t forward = 0, rows = 0;
  // Forward is bounded by its last value, Forward::pos_x, before the cast.
  if (!in.u64(&forward) || forward > static_cast<std::uint64_t>(Forward::pos_x) || !in.u64(&rows)) return false;
  request->info.forward = static_cast<Forward>(forward);
  // Each row takes at least 56 bytes (an 8-byte length and six 8-byte axis fields), so a row count
  // larger than the data fails at the first row that runs short.
  for (std::uint64_t k = 0; k < rows; ++k) {
    std::pair<std::string, AxisSystem> row;
    if (!in.text(&row.first) || !unpack_axes(in, &row.second)) return false;
    request->info.axes_by_extension.push_back(row);
  }
  if (!in.done()) return false;
  request->info.up = up == 'y' ? AssimpUp::y : up == 'z' ? AssimpUp::z : AssimpUp::automatic;
  request->info.verbose = verbose != 0;
  request->info.allow_external_files = external != 0;
  request->own_obj = own_obj != 0;
  request->info.smoothing_groups = groups != 0;
  return true;
}

// The field order is matched one for one by unpack_reply; smoothing_faces comes last, after the
// objects.
static std::vector<unsigned char> pack_reply(ReadStatus status, const AssimpReadInfo& info, const PlainModel& model) {
  Packer out;
  out.u64(static_cast<std::uint64_t>(status));
  out.u64(static_cast<std::uint64_t>(info.has_texture_coords));
  out.u64(static_cast<std::uint64_t>(info.dropped_points));
  out.u64(static_cast<std::uint64_t>(info.dropped_lines));
  out.text(info.error);
  out.u64(static_cast<unsigned char>(info.up_axis));
  out.u64(static_cast<std::uint64_t>(info.up_from));
  out.f64(info.meters_per_unit);
  out.u64(info.has_source_bounds ? 1 : 0);
  for (int k = 0; k < 3; ++k) {
    out.f64(info.source_min[k]);
    out.f64(info.source_max[k]);
  }
  out.u64(info.refused_files.size());
  for (const std::string& name : info.refused_files) out.text(name);
  out.u64(static_cast<std::uint64_t>(model.has_texture_coords));
  out.u64(model.objects.size());
  for (const PlainObject& object : model.objects) {
    out.u64(object.named ? 1 : 0);
    out.text(object.name);
    out.array(object.positions);
    out.array(object.texcoords);
    out.array(object.corners);
    out.array(object.smoothing);
  }
  out.u64(static_cast<std::uint64_t>(info.smoothing_faces));
  return out.bytes;
}

// Status is bounded by READ_ERR_MEMORY and up_from by AssimpUpFrom::given; info and model are
// filled as reading goes, so a false return can leave both partly written.
static bool unpack_reply(const std::vector<unsigned char>& bytes, ReadStatus* status, AssimpReadInfo* info,
                         PlainModel* model) {
  Unpacker in(bytes);
  std::uint64_t value[6] = {};
  if (!in.u64(&value[0]) || value[0] > READ_ERR_MEMORY || !in.u64(&value[1]) || !in.u64(&value[2]) ||
      !in.u64(&value[3]) || !in.text(&info->error) || !in.u64(&value[4]) || !in.u64(&value[5]) ||
      value[5] > static_cast<std::uint64_t>(AssimpUpFrom::given) || !in.f64(&info->meters_per_unit)) {
    return false;
  }
  *status = static_cast<ReadStatus>(value[0]);
  info->has_texture_coords = value[1] != 0;
  info->dropped_points = static_cast<long>(value[2]);
  info->dropped_lines = static_cast<long>(value[3]);
  info->up_axis = static_cast<char>(value[4]);
  info->up_from = static_cast<AssimpUpFrom>(value[5]);
  std::uint64_t flag = 0;
  if (!in.u64(&flag)) return false;
  info->has_source_bounds = flag != 0;
  for (int k = 0; k < 3; ++k) {
    if (!in.f64(&info->source_min[k]) || !in.f64(&info->source_max[k])) return false;
  }
  std::uint64_t refused = 0;
  // Each name takes at least 8 bytes, so a count larger than the record cannot be honest; bounding
  // it before resize keeps a forged count from allocating millions of strings.
  if (!in.u64(&refused) || refused > bytes.size()) return false;
  info->refused_files.resize(static_cast<std::size_t>(refused));
  for (std::string& name : info->refused_files) {
    if (!in.text(&name)) return false;
  }
  std::uint64_t objects = 0;
  // The same bound for objects, checked before resize allocates them.
  if (!in.u64(&flag) || !in.u64(&objects) || objects > bytes.size()) return false;
  model->has_texture_coords = flag != 0;
  model->objects.resize(static_cast<std::size_t>(objects));
  for (PlainObject& object : model->objects) {
    std::uint64_t named = 0;
    if (!in.u64(&named) || !in.text(&object.name) || !in.array(&object.positions) || !in.array(&object.texcoords) ||
        !in.array(&object.corners) || !in.array(&object.smoothing)) {
      return false;
    }
    object.named = named != 0;
  }
  std::uint64_t smoothing_faces = 0;
  if (!in.u64(&smoothing_faces) || smoothing_faces > bytes.size()) return false;
  info->smoothing_faces = static_cast<long>(smoothing_faces);
  // Only a record read to its last byte counts; anything left over fails the reply.
  return in.done();
}

// ---------------------------------------------------------------- here

static bool read_whole_file(const char* path, std::vector<unsigned char>* bytes, std::string* error) {
  // Appends to bytes in 64 KiB chunks, so the caller passes an empty vector to get the file alone.
  std::FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) {
    *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  unsigned char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  const bool failed = std::ferror(stream) != 0;
  // errno is saved before fclose, which may change it, so the message names the read's error.
  const int saved = errno;
  std::fclose(stream);
  if (failed) *error = std::string("cannot read ") + path + ": " + std::strerror(saved);
  return !failed;
}

// A path that stat cannot see is not refused here; it is left to the importer to report. Only an
// existing path that is not a regular file is stopped.
ReadStatus import_here(const ConvertLibraries& libraries, const char* path, const char* read_as, AssimpReadInfo* info,
                       PlainModel* model) {
  if (libraries.import_file == nullptr) {
    info->error = "this program was built without the model import library";
    return READ_ERR_READ;
  }
  struct stat found;
  if (stat(path, &found) == 0 && !S_ISREG(found.st_mode)) {
    info->error = S_ISDIR(found.st_mode) ? "is a directory" : "not a regular file";
    return READ_ERR_OPEN;
  }
  // With no read_as the importer opens the path itself and picks its reader by the name.
  if (read_as == nullptr || read_as[0] == '\0') return libraries.import_file(path, info, model);
  // the importer picks its reader by the name: a file read as another format
  // goes in from memory under the extension asked for
  std::vector<unsigned char> bytes;
  if (!read_whole_file(path, &bytes, &info->error)) return READ_ERR_OPEN;
  return libraries.import_memory(bytes.data(), bytes.size(), read_as, info, model);
}

// ---------------------------------------------------------------- in a worker

ConvertLibraries obj_libraries(const ConvertLibraries& libraries) {
  // A copy whose import entry points are the OBJ reader's, so import_here runs unchanged and
  // reaches the OBJ reader.
  ConvertLibraries own = libraries;
  own.import_file = own.obj_file;
  own.import_memory = own.obj_memory;
  return own;
}

// A worker program, when given, takes precedence over the in-process import_serve entry point.
ReadStatus import_isolated(const ConvertLibraries& libraries, const ImportIsolation& isolation, const char* path,
                           const char* read_as, AssimpReadInfo* info, PlainModel* model, bool own_obj) {
  WorkerStart start;
  if (isolation.worker_program != nullptr) {
    start.program = isolation.worker_program;
  } else {
    start.serve = libraries.import_serve;
  }
  if (start.serve == nullptr && start.program.empty()) {
    info->error = "this program was built without the model import library";
    return READ_ERR_READ;
  }
  WorkerLimits limits;
  limits.timeout_seconds = isolation.timeout_seconds;
  limits.memory_mib = isolation.memory_mib;
  limits.verbose = info->verbose;
  std::vector<unsigned char> reply;
  std::string ending;
  // The request is packed from the inputs in *info; on failure ending says how the worker ended,
  // and it becomes the error text.
  if (!worker_run(start, limits, pack_request(path, read_as, own_obj, *info), &reply, &ending)) {
    info->error = "the import " + ending;
    return READ_ERR_READ;
  }
  ReadStatus status = READ_ERR_READ;
  // Model is reset because a failed unpack may have filled part of it; info may keep partial
  // fields, but its error is overwritten.
  if (!unpack_reply(reply, &status, info, model)) {
    *model = PlainModel{};
    info->error = "the import ended without a result";
    return READ_ERR_READ;
  }
  return status;
}

// Returns 2 for an unreadable request and 3 when the reply cannot be sent, else 0, even for a
// failed import, whose status travels in the reply.
int import_worker_serve(int channel, const ConvertLibraries& libraries) {
  std::vector<unsigned char> bytes;
  ImportRequest request;
  if (!worker_read_request(channel, &bytes) || !unpack_request(bytes, &request)) return 2;
  PlainModel model;
  ReadStatus status;
  try {
    // Out of memory during the import becomes READ_ERR_MEMORY, and the reply is still sent with
    // whatever the model holds.
    status = import_here(request.own_obj ? obj_libraries(libraries) : libraries, request.path.c_str(),
                         request.read_as.c_str(), &request.info, &model);
  } catch (const std::bad_alloc&) {
    status = READ_ERR_MEMORY;
  }
  return worker_send_reply(channel, pack_reply(status, request.info, model)) ? 0 : 3;
}
