// What the library's entry points share: the caller's message buffers, the
// seam's statuses as public codes, and the result of the second interface
// filled as far as the caller's struct reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/convert_words.h"
#include "qzm/qzm.h"

namespace libqzm {

// The first versions' sizes: a caller's struct is never smaller.
constexpr std::uint32_t OPTIONS_SIZE_1 = offsetof(qzm_options, allow_external_files);
constexpr std::uint32_t RESULT_SIZE_1 = offsetof(qzm_result, message_count);
static_assert(RESULT_SIZE_1 == 1168, "the first version's qzm_result keeps its layout");
constexpr std::uint32_t MESH_SIZE_1 = sizeof(qzm_mesh);

// text into a buffer of size bytes, cut short when it does not fit.
void copy_message(char* target, std::size_t size, const char* text);

qzm_status public_code(ConvertStatus status);

// The result as this library fills it, copied to the caller's as far as its
// size reaches.
struct Report {
  qzm_result filled{};
  qzm_result* caller = nullptr;
  std::vector<ConvertMessage> messages;  // the seam's, in order
  std::vector<std::string> notes, warnings;
  std::string error;

  qzm_status end(qzm_status code);
  qzm_status refuse(const std::string& text);

 private:
  void fill_messages(qzm_status code);
};

// The caller's result when it is of a size this library knows, else null.
qzm_result* result_as_given(qzm_result* result);

// Runs the seam, reports in qzmtool convert's words and hands the bytes over
// in a buffer the caller frees (output null), or writes output.
qzm_status run_request(const ConvertRequest& request, const char* output, uint8_t** data, std::size_t* size,
                       Report* report);

}  // namespace libqzm
