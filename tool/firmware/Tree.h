// A firmware image as parsed: volumes hold files, files hold sections, and a section may hold a
// volume or, compressed, more sections. Each node's offset is within its parent's bytes; the
// children of a compressed section are within its decompressed data, which it keeps. A node that
// does not read as its format says carries what was wrong; its children are what could be read.
#pragma once

#include "tool/firmware/Bytes.h"
#include "tool/firmware/Guid.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim::firmware {

// What a parse refuses: the message says where (the path of nodes) and what it found there.
class FormatError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

enum class NodeKind { Volume, File, Section };

struct Node {
  NodeKind kind = NodeKind::Volume;
  size_t offset = 0;
  size_t size = 0;
  size_t headerBytes = 0; // a volume's: where its files start
  uint8_t type = 0;       // a file's or a section's
  uint8_t attributes = 0; // a file's
  uint8_t state = 0;      // a file's state bits as set (whatever the erase polarity)
  Guid guid;              // a volume's file system, a file's name, a GUID-defined section's GUID
  std::optional<Guid> volumeName;
  bool erasePolarity = false;
  size_t freeOffset = 0; // a volume's free space: where it starts and how large it is
  size_t freeBytes = 0;
  std::string name;   // a file's user-interface name; a UI or VERSION section's text
  std::string detail; // what else the map shows (a dependency expression, a compression)
  // A compressed section: its data as decompressed, where its children are.
  std::shared_ptr<const Bytes> content;
  std::vector<Node> children;
  // What was wrong with the node (empty: nothing), and where: the path of nodes down to it.
  std::string damage;
  std::string where;

  bool Deleted() const { return (state & 0x10) != 0; }
  bool Damaged() const { return !damage.empty(); }
};

} // namespace sim::firmware
