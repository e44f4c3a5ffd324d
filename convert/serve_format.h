// The serving channel of the kept converters: the format shared by the servers (the
// loop of serve.cpp, run by docpress for the mail road and by the framework's kvxdump for
// the index builder's folder road) and their client, the pool that feeds them
// (converter_pool.cpp). A converter started without arguments and with DOCPRESS_SERVE=1
// in its environment reads requests on its standard input and answers on its standard
// output; started any other way it is its one-document program. Every field ends with a
// NUL byte (no path holds one):
//
//   hello    "docpress serving 1" NUL, written once at the start, before any request
//   request  input path NUL output path NUL   (what the one-shot run takes as arguments)
//   answer   status NUL log NUL               (status: the one-shot run's exit code,
//                                              "1" or "-1" for docpress; log: the failure
//                                              lines the one-shot run would write, often
//                                              empty)
//
// One request is answered before the next is read. The server ends when its input ends.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::convert::serve_format {

inline constexpr char kEnvironment[] = "DOCPRESS_SERVE";
inline constexpr char kEnvironmentValue[] = "1";
inline constexpr std::string_view kHello = "docpress serving 1";
inline constexpr char kFieldEnd = '\0';
// A field longer than this is malformed (paths are far shorter; a log holds a few lines).
inline constexpr size_t kMaxField = size_t(1) << 20;

inline void append_field(std::string& out, std::string_view field) {
  out += field;
  out += kFieldEnd;
}

enum class Field { Taken, Incomplete, Malformed };

// The field that starts at pos in buffer: taken (pos moves past its end), not all come
// yet, or longer than kMaxField.
inline Field take_field(std::string_view buffer, size_t& pos, std::string_view& field) {
  const size_t end = buffer.find(kFieldEnd, pos);
  if (end == std::string_view::npos) return buffer.size() - pos > kMaxField ? Field::Malformed : Field::Incomplete;
  if (end - pos > kMaxField) return Field::Malformed;
  field = buffer.substr(pos, end - pos);
  pos = end + 1;
  return Field::Taken;
}

}  // namespace qm::convert::serve_format
