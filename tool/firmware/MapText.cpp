#include "tool/firmware/MapText.h"

#include "tool/firmware/Formats.h"

#include <cstdio>

namespace sim::firmware {

namespace {

std::string Column(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

void WriteNode(const Node& node, size_t depth, std::ostream& out);

bool HoldsDxeCore(const Node& volume) {
  for (const Node& file : volume.children) {
    if (file.type == file::TypeDxeCore) {
      return true;
    }
  }
  return false;
}

void WriteChildren(const Node& node, size_t depth, std::ostream& out) {
  for (const Node& child : node.children) {
    WriteNode(child, depth, out);
  }
}

void WriteNode(const Node& node, size_t depth, std::ostream& out) {
  const std::string indent(2 * depth, ' ');
  const std::string where = Column(node.offset) + " " + Column(node.size) + " ";
  switch (node.kind) {
  case NodeKind::Volume: {
    out << where << indent << "volume "
        << (node.guid == guids::NvData        ? std::string("NV data (variable store)")
            : node.guid == guids::FileSystem3 ? std::string("FFS3")
                                              : std::string("FFS2"))
        << (node.volumeName ? " " + node.volumeName->Text() : std::string()) << ", erase polarity "
        << (node.erasePolarity ? 1 : 0) << ", " << node.children.size() << " files"
        << (HoldsDxeCore(node) ? " (the DXE volume)" : "") << "\n";
    WriteChildren(node, depth + 1, out);
    if (!(node.guid == guids::NvData)) {
      out << Column(node.freeOffset) << " " << Column(node.freeBytes) << " " << indent
          << "  free space\n";
    }
    return;
  }
  case NodeKind::File:
    out << where << indent << "file " << node.guid.Text() << " " << FileTypeName(node.type);
    if (!node.name.empty()) {
      out << " \"" << node.name << "\"";
    }
    if (node.Deleted()) {
      out << " (deleted)";
    }
    out << "\n";
    // Sections are shown where they hold more than the file's own leaves: a volume, compression.
    for (const Node& child : node.children) {
      if (!child.children.empty() || !child.detail.empty()) {
        if (child.type == section::TypeDxeDepex || child.type == section::TypePeiDepex ||
            child.type == section::TypeMmDepex || child.type == section::TypeVersion) {
          continue;
        }
        WriteNode(child, depth + 1, out);
      }
    }
    return;
  case NodeKind::Section:
    out << where << indent << "section " << SectionTypeName(node.type);
    if (node.type == section::TypeGuidDefined) {
      out << " " << node.guid.Text();
    }
    if (!node.detail.empty()) {
      out << ", " << node.detail;
    }
    out << "\n";
    for (const Node& child : node.children) {
      if (child.kind == NodeKind::Volume || !child.children.empty()) {
        WriteNode(child, depth + 1, out);
      }
    }
    return;
  }
}

void Count(const Node& node, size_t& volumes, size_t& files, size_t& compressed) {
  volumes += node.kind == NodeKind::Volume;
  files += node.kind == NodeKind::File && node.type != file::TypePad;
  compressed += node.content != nullptr;
  for (const Node& child : node.children) {
    Count(child, volumes, files, compressed);
  }
}

} // namespace

void WriteMap(const std::vector<Node>& volumes, std::ostream& out) {
  out << "offset     size       what (offsets within the enclosing volume, file or decompressed "
         "data)\n";
  for (const Node& volume : volumes) {
    WriteNode(volume, 0, out);
  }
}

std::string MapTotals(const std::vector<Node>& volumes) {
  size_t volumeCount = 0;
  size_t files = 0;
  size_t compressed = 0;
  for (const Node& volume : volumes) {
    Count(volume, volumeCount, files, compressed);
  }
  return std::to_string(volumeCount) + " volumes, " + std::to_string(files) + " files, " +
         std::to_string(compressed) + " compressed sections";
}

} // namespace sim::firmware
