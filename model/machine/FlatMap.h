// Ordered keys kept in one sorted vector: what a boot hands over of its register file. Cheap to
// fill in key order (an append), to move and to drop (one allocation each, not one a key); a
// key out of order costs a search and a shift. Iterators go stale at every insert.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace sim {

template <typename Key, typename Value> class FlatMap {
public:
  using value_type = std::pair<Key, Value>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  FlatMap() = default;
  FlatMap(std::initializer_list<value_type> entries) {
    for (const value_type& entry : entries) {
      (*this)[entry.first] = entry.second;
    }
  }

  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void reserve(size_t count) { entries_.reserve(count); }

  // The first entry whose key is not below `key`.
  iterator lower_bound(const Key& key) { return LowerBound(entries_, key); }
  const_iterator find(const Key& key) const {
    const_iterator it = LowerBound(entries_, key);
    return it != entries_.end() && it->first == key ? it : entries_.end();
  }
  // `place` must be lower_bound(key) for a key not held.
  iterator emplace_hint(iterator place, const Key& key, const Value& value) {
    return entries_.insert(place, value_type{key, value});
  }
  Value& operator[](const Key& key) {
    iterator it = lower_bound(key);
    if (it == entries_.end() || !(it->first == key)) {
      it = emplace_hint(it, key, Value{});
    }
    return it->second;
  }

  bool operator==(const FlatMap&) const = default;

private:
  // A key past every one held, the usual case of a map filled in order, needs no search.
  template <typename Entries> static auto LowerBound(Entries& entries, const Key& key) {
    if (entries.empty() || entries.back().first < key) {
      return entries.end();
    }
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const value_type& entry, const Key& k) { return entry.first < k; });
  }

  std::vector<value_type> entries_;
};

// The same for keys alone.
template <typename Key> class FlatSet {
public:
  using value_type = Key;
  using iterator = typename std::vector<Key>::const_iterator;
  using const_iterator = iterator;

  FlatSet() = default;
  FlatSet(std::initializer_list<Key> keys) {
    for (const Key& key : keys) {
      insert(key);
    }
  }

  const_iterator begin() const { return keys_.begin(); }
  const_iterator end() const { return keys_.end(); }
  size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  void reserve(size_t count) { keys_.reserve(count); }

  bool contains(const Key& key) const {
    return std::binary_search(keys_.begin(), keys_.end(), key);
  }
  void insert(const Key& key) {
    if (keys_.empty() || keys_.back() < key) {
      keys_.push_back(key);
      return;
    }
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (!(*it == key)) {
      keys_.insert(it, key);
    }
  }

  bool operator==(const FlatSet&) const = default;

private:
  std::vector<Key> keys_;
};

} // namespace sim
