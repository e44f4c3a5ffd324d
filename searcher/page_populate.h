// Bringing the pages of fresh memory into the process in one step before it is written.
// Where the first touch of a page is a costly fault (a virtual machine traps each one), a
// buffer or a record array written once costs more in faults than in writing it; one
// call that populates its pages (madvise MADV_POPULATE_WRITE) takes them all without a
// trap each. Pages already there cost a look each; a kernel without the call faults them
// in as they are written, as before. Used by the list reader (list_reader.cpp) and the
// searches that append records (database_search.cpp).
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qm {

void pages_populate(void* at, size_t length);

// Room for more elements at the end of v, brought in: capacity grows geometrically as
// push_back's does, and the pages the next elements go to are populated.
template <class T>
void pages_reserve_more(std::vector<T>& v, size_t more) {
  if (v.size() + more > v.capacity()) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
  pages_populate(v.data() + v.size(), more * sizeof(T));
}

// For a vector filled one element at a time after one reserve: step() populates the
// reserved room a stretch ahead of the elements written.
template <class T>
class PagesAhead {
 public:
  explicit PagesAhead(std::vector<T>& v) : v_(v) {}
  void step() {
    if (v_.size() < ready_ && v_.data() == base_) return;
    if (v_.data() != base_) base_ = v_.data(), ready_ = v_.size();
    const size_t n = std::min(kStretch, v_.capacity() - v_.size());
    pages_populate(v_.data() + v_.size(), n * sizeof(T));
    ready_ = v_.size() + std::max<size_t>(n, 1);
  }

 private:
  static constexpr size_t kStretch = (size_t(64) << 10) / sizeof(T);
  std::vector<T>& v_;
  const T* base_ = nullptr;
  size_t ready_ = 0;
};

}  // namespace qm
