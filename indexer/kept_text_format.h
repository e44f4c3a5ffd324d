// Layout of keptext.db, the converted text of a database's documents kept in its index
// folder from one build to the next (kept_text.h), shared by its reader and its writer.
// Every number is little-endian, written and read field by field (platform/le.h).
//
//   header            8 bytes   "QMKT", u32 version (1)
//   records, each:
//     0   u32         payload length L
//     4   u32         CRC-32 (zlib) of the payload
//     8   L bytes     payload:
//         u16         path length P, then P bytes of the path as the builder opened it
//         u64         file size
//         u64         modification time: seconds (two's complement), then u32 nanoseconds
//         u64         change time: seconds, then u32 nanoseconds
//         u64         inode number
//         u8          flags: 1 the extraction took only the text's start, 2 the document
//                     has more paragraphs than it may and the rest was left out
//         u32         paragraph count N, then N times: u32 length, the bytes
//
// A record whose length runs past the file ends the reading; one whose checksum or
// payload does not agree is read as absent.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qm::kept_text_format {

inline constexpr char kFileName[] = "keptext.db";
inline constexpr char kMagic[4] = {'Q', 'M', 'K', 'T'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 8;
inline constexpr size_t kRecordHeaderSize = 8;
inline constexpr uint8_t kFlagCut = 1;
inline constexpr uint8_t kFlagParagraphsCut = 2;

}  // namespace qm::kept_text_format
