// Stand-in for the host's KDX reader library (libKDXReader.so).
//
// The plug-in never links against this library: it loads it at run time,
// resolves the constructor and the non-virtual members below by their
// mangled names and destroys objects through the virtual destructor. The
// classes' layout is therefore part of the contract: keep it.
//
// File layout (little-endian), our own:
//   "KDX1"                                  4-byte signature
//   records, each a 1-byte tag and a body:
//     'H'  KDXHeader   (108 bytes)
//     'V'  KDXVector3d (12 bytes)           vertices, then normals
//     'P'  KDXIndexPoly (28 bytes)
//     'F'  no body: the next Read of any kind answers false (a failed read)
// A Read answers false, consuming nothing, when the next record's tag is not
// of its kind or the file ends inside a record; otherwise it fills the
// record and answers true. So a fixture can fail a header, a vertex, a normal
// or a polygon read at a chosen point and go on with the following records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#define KDX_API __attribute__((visibility("default")))

#pragma pack(push, 1)
struct KDXHeader {
  char description[80];
  std::uint32_t reserved0;
  std::uint32_t reserved1;
  std::uint32_t reserved2;
  std::uint32_t vertexCount;
  std::uint32_t normalCount;
  std::uint32_t polygonCount;
  std::uint32_t reserved3;
};
struct KDXVector3d {
  float x, y, z;
};
struct KDXIndexPoly {
  std::uint32_t vertexIndices[3];
  std::uint32_t normalIndices[3];
  std::int32_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(KDXHeader) == 108, "KDXHeader layout");
static_assert(sizeof(KDXVector3d) == 12, "KDXVector3d layout");
static_assert(sizeof(KDXIndexPoly) == 28, "KDXIndexPoly layout");

// The constant the reader's constructor expects; any other value makes Open fail.
constexpr std::int32_t kKdxReaderMode = 0x4B44;

class KDX_API UtCompressedfstream {
 public:
  UtCompressedfstream();
  virtual ~UtCompressedfstream();
  // path: one UTF-16 unit per wchar_t. read must be true. Only a regular
  // file opens, and the open never blocks (a FIFO or device fails).
  bool Open(const std::wstring& path, bool read);

 protected:
  std::FILE* file_;
};

class KDX_API UtCompressedKDXfstream : public UtCompressedfstream {
 public:
  explicit UtCompressedKDXfstream(std::int32_t mode);
  ~UtCompressedKDXfstream() override;
  bool Read(KDXHeader& header);
  bool Read(KDXVector3d& vector);
  bool Read(KDXIndexPoly& polygon);

 private:
  bool ReadRecord(char tag, void* body, std::size_t size);
  std::int32_t mode_;
};

// Writes files in the layout above, for tests and the sample machine.
class KdxFileWriter {
 public:
  explicit KdxFileWriter(std::string bytes = "KDX1") : bytes_(std::move(bytes)) {}
  KdxFileWriter& Header(const KDXHeader& h) { return Put('H', &h, sizeof h); }
  KdxFileWriter& Vector(float x, float y, float z) {
    const KDXVector3d v{x, y, z};
    return Put('V', &v, sizeof v);
  }
  KdxFileWriter& Polygon(std::uint32_t v0, std::uint32_t v1, std::uint32_t v2, std::uint32_t n0 = 0,
                         std::uint32_t n1 = 1, std::uint32_t n2 = 2) {
    const KDXIndexPoly p{{v0, v1, v2}, {n0, n1, n2}, 0};
    return Put('P', &p, sizeof p);
  }
  KdxFileWriter& Fail() { return Put('F', nullptr, 0); }
  const std::string& Bytes() const { return bytes_; }
  bool Save(const std::string& nativePath) const {
    std::FILE* f = std::fopen(nativePath.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return std::fclose(f) == 0 && ok;
  }
  static KDXHeader MakeHeader(const char* description, std::uint32_t vertices, std::uint32_t normals,
                              std::uint32_t polygons) {
    KDXHeader h{};
    for (int i = 0; i < 80 && description[i]; ++i) h.description[i] = description[i];
    h.vertexCount = vertices;
    h.normalCount = normals;
    h.polygonCount = polygons;
    return h;
  }

 private:
  KdxFileWriter& Put(char tag, const void* body, std::size_t size) {
    bytes_.push_back(tag);
    bytes_.append(static_cast<const char*>(body), size);
    return *this;
  }
  std::string bytes_;
};
