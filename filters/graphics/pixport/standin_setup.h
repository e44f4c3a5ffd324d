// STAND-IN. The setup table each filter file of the pixport32 stand-in keeps, and the
// three setup entry points they all export (pixport_protocol.h). Header-only: each
// filter file has its own table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "filters/graphics/pixport/pixport_protocol.h"

namespace pixport {

// Settings of one handle. routine is set only through SET_ROUTINE with a value of exactly a
// routine's size. values keeps the first word of every other setting, and jpeg_quality starts at
// 75.
struct Setup {
  IoRoutine routine = nullptr;
  // A repeated setting overwrites the earlier word.
  std::map<uint32_t, uint32_t> values;  // setting -> first word
  uint32_t jpeg_quality = 75;
};

inline std::map<uint32_t, Setup>& setups() {
  // Kept: the settings of the stand-in's handles, which the C interface names by number.
  static std::map<uint32_t, Setup> table;
  return table;
}

inline Setup* find_setup(uint32_t id) {
  auto it = setups().find(id);
  // The pointer stays valid until DestroySetup erases that handle, because map entries do not move
  // when others are added.
  return it == setups().end() ? nullptr : &it->second;
}

// The failure variant named in $PIXPORT_STANDIN_FAIL.
inline bool variant(const char* name) {
  // True only when the variable is set and equals name exactly; when it is unset, every variant is
  // false.
  const char* v = std::getenv("PIXPORT_STANDIN_FAIL");
  return v != nullptr && std::strcmp(v, name) == 0;
}

}  // namespace pixport

// The entries use C linkage and default visibility. CreateSetup hands out ids from 1 upward and
// never reuses them. EscapeSetup returns -1 for an unknown handle or a null value and copies at
// most 8 bytes into two words, zero-filled, so a 4-byte value leaves the second word 0.
// DestroySetup returns 0 when the handle existed and -1 otherwise.
#define PIXPORT_API extern "C" __attribute__((visibility("default")))

// The setup entry points; settings are logged to $PIXPORT_STANDIN_LOG when it is set.
#define PIXPORT_DEFINE_SETUP_ENTRIES()                                                                  \
  PIXPORT_API uint32_t CreateSetup(uint32_t, uint32_t, uint32_t, uint32_t) {                            \
    static uint32_t next = 1;                                                                           \
    uint32_t id = next++;                                                                               \
    pixport::setups()[id] = pixport::Setup{};                                                           \
    return id;                                                                                          \
  }                                                                                                     \
  PIXPORT_API int32_t EscapeSetup(uint32_t setup, uint32_t setting, uint32_t size, const void* value,   \
                                  uint32_t, uint32_t) {                                                 \
    pixport::Setup* s = pixport::find_setup(setup);                                                     \
    if (s == nullptr || value == nullptr) return -1;                                                    \
    if (setting == pixport::SET_ROUTINE && size == sizeof(pixport::IoRoutine)) {                        \
      std::memcpy(&s->routine, value, sizeof(pixport::IoRoutine));                                      \
      return 0;                                                                                         \
    }                                                                                                   \
    uint32_t words[2] = {0, 0};                                                                         \
    std::memcpy(words, value, size < 8 ? size : 8);                                                     \
    s->values[setting] = words[0];                                                                      \
    if (setting == pixport::SET_JPEG && size >= 8 && words[0] == 242) s->jpeg_quality = words[1];       \
    if (const char* log = std::getenv("PIXPORT_STANDIN_LOG")) {                                         \
      if (std::FILE* f = std::fopen(log, "a")) {                                                        \
        if (setting == pixport::SET_JPEG) std::fprintf(f, "%u=%u,%u\n", setting, words[0], words[1]);   \
        else std::fprintf(f, "%u=%u\n", setting, words[0]);                                             \
        std::fclose(f);                                                                                 \
      }                                                                                                 \
    }                                                                                                   \
    return 0;                                                                                           \
  }                                                                                                     \
  PIXPORT_API int32_t DestroySetup(uint32_t setup) { return pixport::setups().erase(setup) ? 0 : -1; }
