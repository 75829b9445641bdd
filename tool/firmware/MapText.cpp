#include "tool/firmware/MapText.h"

#include "tool/firmware/Formats.h"
#include "tool/firmware/VariableStore.h"
#include "tool/firmware/Walk.h"

#include <cstdio>

namespace sim::firmware {

namespace {

std::string Column(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// How many files a volume holds: every file, pad files too, which are said apart.
struct FileCount {
  size_t files = 0;
  size_t pads = 0;

  void Add(const Node& file) {
    ++files;
    pads += file.type == file::TypePad;
  }
  std::string Text() const {
    return Plural(files, "file", "files") +
           (pads != 0 ? " (" + Plural(pads, "pad file", "pad files") + ")" : "");
  }
};

class MapWriter {
public:
  explicit MapWriter(std::ostream& out) : out_(out) {}

  void Write(const firmware::Node& node, const uint8_t* container, size_t depth);
  void Gap(const firmware::Gap& gap);
  size_t damaged = 0;

private:
  void Line(size_t offset, size_t size, size_t depth, const std::string& what,
            const std::string& damage = {}) {
    out_ << Column(offset) << " " << Column(size) << " " << std::string(2 * depth, ' ') << what;
    if (!damage.empty()) {
      out_ << " [damaged: " << damage << "]";
      ++damaged;
    }
    out_ << "\n";
  }
  void Volume(const firmware::Node& node, const uint8_t* container, size_t depth);
  void File(const firmware::Node& node, const uint8_t* container, size_t depth);
  void Section(const firmware::Node& node, const uint8_t* container, size_t depth);
  void Store(const firmware::Node& node, const uint8_t* container, size_t depth);

  std::ostream& out_;
};

bool HoldsDxeCore(const Node& volume) {
  for (const Node& file : volume.children) {
    if (file.type == file::TypeDxeCore) {
      return true;
    }
  }
  return false;
}

void MapWriter::Write(const firmware::Node& node, const uint8_t* container, size_t depth) {
  switch (node.kind) {
  case NodeKind::Volume:
    return Volume(node, container, depth);
  case NodeKind::File:
    return File(node, container, depth);
  case NodeKind::Section:
    return Section(node, container, depth);
  }
}

void MapWriter::Volume(const firmware::Node& node, const uint8_t* container, size_t depth) {
  const bool store = node.guid == guids::NvData;
  FileCount count;
  for (const firmware::Node& file : node.children) {
    count.Add(file);
  }
  Line(node.offset, node.size, depth,
       "volume " +
           (store                             ? std::string("NV data (variable store)")
            : node.guid == guids::FileSystem3 ? std::string("FFS3")
            : node.guid == guids::FileSystem2 ? std::string("FFS2")
                                              : "of file system " + node.guid.Text()) +
           (node.volumeName ? " " + node.volumeName->Text() : std::string()) + ", erase polarity " +
           (node.erasePolarity ? "1" : "0") + (store ? std::string() : ", " + count.Text()) +
           (HoldsDxeCore(node) ? " (the DXE volume)" : ""),
       node.damage);
  const uint8_t* inside = container + node.offset;
  if (store) {
    if (!node.Damaged()) {
      Store(node, inside, depth + 1);
    }
    return;
  }
  for (const firmware::Node& child : node.children) {
    Write(child, inside, depth + 1);
  }
  if (node.freeBytes != 0) {
    Line(node.freeOffset, node.freeBytes, depth + 1, "free space");
  }
}

void MapWriter::File(const firmware::Node& node, const uint8_t* container, size_t depth) {
  Line(node.offset, node.size, depth,
       "file " + node.guid.Text() + " " + FileTypeName(node.type) +
           (node.name.empty() ? std::string() : " \"" + node.name + "\"") +
           (node.Deleted() ? " (deleted)" : ""),
       node.damage);
  // Sections are shown where they hold more than the file's own leaves (a volume, compression)
  // or are damaged.
  const uint8_t* inside = container + node.offset;
  for (const firmware::Node& child : node.children) {
    const bool leaf = child.type == section::TypeDxeDepex || child.type == section::TypePeiDepex ||
                      child.type == section::TypeMmDepex || child.type == section::TypeVersion ||
                      (child.children.empty() && child.detail.empty());
    if (!leaf || child.Damaged()) {
      Write(child, inside, depth + 1);
    }
  }
}

void MapWriter::Section(const firmware::Node& node, const uint8_t* container, size_t depth) {
  Line(node.offset, node.size, depth,
       "section " + SectionTypeName(node.type) +
           (node.type == section::TypeGuidDefined ? " " + node.guid.Text() : std::string()) +
           (node.detail.empty() ? std::string() : ", " + node.detail),
       node.damage);
  const uint8_t* inside = node.content ? node.content->data() : container + node.offset;
  for (const firmware::Node& child : node.children) {
    if (child.kind == NodeKind::Volume || !child.children.empty() || child.Damaged()) {
      Write(child, inside, depth + 1);
    }
  }
}

void MapWriter::Store(const firmware::Node& node, const uint8_t* inside, size_t depth) {
  VariableStore store;
  try {
    store = ReadVariableStore(Bytes(inside, inside + node.size));
  } catch (const FormatError& error) {
    Line(node.headerBytes, node.size - node.headerBytes, depth, "variable store", error.what());
    return;
  }
  size_t deleted = 0;
  for (const StoreVariable& variable : store.variables) {
    deleted += !variable.live;
  }
  Line(store.offset, store.end - store.offset, depth,
       std::string("variable store, ") + (store.authenticated ? "authenticated" : "plain") + ", " +
           Plural(store.variables.size(), "variable", "variables") +
           (deleted != 0 ? " (" + std::to_string(deleted) + " deleted)" : ""));
  for (const StoreVariable& variable : store.variables) {
    Line(variable.offset, VariableRecordBytes(store, variable), depth + 1,
         "variable \"" + variable.name + "\" " + variable.vendor.Text() + ", attributes " +
             AttributesText(variable.attributes) + ", " +
             Plural(variable.data.size(), "byte", "bytes") + (variable.live ? "" : " (deleted)"));
  }
  if (store.end != store.freeOffset) {
    Line(store.freeOffset, store.end - store.freeOffset, depth + 1, "free space");
  }
}

void MapWriter::Gap(const firmware::Gap& gap) {
  Line(gap.offset, gap.size, 0,
       "outside any volume: " +
           (gap.erased ? std::string(*gap.erased == 0 ? "erased (0x00)" : "erased (0xFF)")
                       : std::string("data")));
}

void Count(const Node& node, size_t& volumes, FileCount& files, size_t& compressed) {
  volumes += node.kind == NodeKind::Volume;
  if (node.kind == NodeKind::File) {
    files.Add(node);
  }
  compressed += node.content != nullptr;
  for (const Node& child : node.children) {
    Count(child, volumes, files, compressed);
  }
}

} // namespace

size_t WriteMap(const std::vector<Node>& volumes, const Bytes& image, std::ostream& out) {
  out << "offset     size       what (offsets within the enclosing volume, file or decompressed "
         "data)\n";
  MapWriter writer(out);
  const std::vector<Gap> gaps = Gaps(volumes, image);
  auto gap = gaps.begin();
  for (const Node& volume : volumes) {
    for (; gap != gaps.end() && gap->offset < volume.offset; ++gap) {
      writer.Gap(*gap);
    }
    writer.Write(volume, image.data(), 0);
  }
  for (; gap != gaps.end(); ++gap) {
    writer.Gap(*gap);
  }
  size_t volumeCount = 0;
  FileCount files;
  size_t compressed = 0;
  for (const Node& volume : volumes) {
    Count(volume, volumeCount, files, compressed);
  }
  out << Plural(volumeCount, "volume", "volumes") << ", " << files.Text() << ", "
      << Plural(compressed, "compressed section", "compressed sections");
  if (writer.damaged != 0) {
    out << "; " << Plural(writer.damaged, "damaged part", "damaged parts") << " marked";
  }
  out << "\n";
  return writer.damaged;
}

} // namespace sim::firmware
