/*
 * Reads and writes the binary pieces a package carries: a resource table of typed, named blobs
 * kept in an ELF section of the package library, the package information stored as one of those
 * resources, uncompressed palette bitmaps and version resources. Every decoder reads through
 * Cursor, which throws EPackageFormat instead of reading past its buffer. The encoders write the
 * same little-endian fields with the Put helpers. ReadPackageResources reads only the ELF headers
 * and the one section it needs. TPackageUnits runs a package's unit table forwards on Initialize
 * and backwards on Finalize, noting each unit in a process-wide journal that TakeUnitJournal
 * empties.
 */
#include "platform/designer/Packages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fstream>
#include <mutex>
#include <system_error>
#include <utility>

namespace kdx {

// Each colour is 0xRRGGBB, the layout EncodeDib4 splits into blue, green and red bytes; sixteen of
// them make a full palette for a 4-bit bitmap.
const uint32_t StandardPalette16[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,  //
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

namespace {

// The eight bytes that open every resource table; DecodeResources refuses a blob that starts with
// anything else.
constexpr char kResourceMagic[8] = {'K', 'D', 'X', 'R', 'S', 'R', 'C', '1'};

// Little-endian: Put16(Out, 0x1234) appends 0x34 then 0x12, and bits above 16 are dropped.
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
    Out.push_back(static_cast<uint8_t>(V));
    Out.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}
void PutName(std::vector<uint8_t>& Out, std::string_view Name) {
    // A name is one length byte followed by its bytes with no terminator, so 255 characters is the
    // most a name can have. A longer one throws rather than wrapping its length.
    if (Name.size() > 255) throw std::length_error("name longer than 255 characters: " + std::string(Name));
    Out.push_back(static_cast<uint8_t>(Name.size()));
    Out.insert(Out.end(), Name.begin(), Name.end());
}

// Reads little-endian fields from a buffer, refusing to read past its end.
class Cursor {
public:
    Cursor(std::span<const uint8_t> Data, const char* What) : FData(Data), FWhat(What) {}
    std::span<const uint8_t> Take(size_t N) {
        // Written as N > size - pos so that a huge N cannot overflow pos + N. FPos never passes
        // the size, so the subtraction never wraps.
        if (N > FData.size() - FPos) throw EPackageFormat(std::string(FWhat) + " is truncated");
        auto s = FData.subspan(FPos, N);
        FPos += N;
        return s;
    }
    uint32_t U8() { return Take(1)[0]; }
    uint32_t U16() {
        auto s = Take(2);
        return s[0] | uint32_t(s[1]) << 8;
    }
    uint32_t U32() { return U16() | U16() << 16; }
    std::string Name() {
        // The length byte is read first, then exactly that many bytes.
        auto s = Take(U8());
        return std::string(s.begin(), s.end());
    }
    bool AtEnd() const { return FPos == FData.size(); }

private:
    std::span<const uint8_t> FData;
    const char* FWhat;
    size_t FPos = 0;
};

}  // namespace

std::vector<uint8_t> EncodeResources(const std::vector<TResource>& Resources) {
    // Layout: the magic, a 32-bit count, then for each resource a 16-bit type, a length-prefixed
    // name, a 32-bit data size and the data. A 10-byte resource named "A" takes 2 + 2 + 4 + 10 =
    // 18 bytes after the 12-byte head.
    std::vector<uint8_t> out(std::begin(kResourceMagic), std::end(kResourceMagic));
    Put32(out, static_cast<uint32_t>(Resources.size()));
    for (const TResource& r : Resources) {
        Put16(out, static_cast<uint16_t>(r.Type));
        PutName(out, r.Name);
        Put32(out, static_cast<uint32_t>(r.Data.size()));
        out.insert(out.end(), r.Data.begin(), r.Data.end());
    }
    return out;
}

std::vector<TResource> DecodeResources(std::span<const uint8_t> Blob) {
    // Counts and sizes are checked by Cursor only as each piece is taken, so a table claiming more
    // than the blob holds throws "truncated" without allocating ahead. Bytes after the last
    // resource are ignored, and the type is not checked against the enum.
    Cursor c(Blob, "the resource table");
    auto magic = c.Take(sizeof kResourceMagic);
    if (std::memcmp(magic.data(), kResourceMagic, sizeof kResourceMagic) != 0)
        throw EPackageFormat("the resource table has an unknown format");
    const uint32_t count = c.U32();
    std::vector<TResource> out;
    for (uint32_t i = 0; i < count; ++i) {
        TResource r;
        r.Type = static_cast<TResourceType>(c.U16());
        r.Name = c.Name();
        auto data = c.Take(c.U32());
        r.Data.assign(data.begin(), data.end());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<uint8_t> EncodePackageInfo(const TPackageInfo& Info) {
    // Flags, host version, the counted required names, then the counted contained units, each as a
    // flag byte and a name: the order DecodePackageInfo reads.
    std::vector<uint8_t> out;
    Put32(out, Info.Flags);
    Put32(out, static_cast<uint32_t>(Info.HostVersion));
    Put32(out, static_cast<uint32_t>(Info.Requires.size()));
    for (const std::string& r : Info.Requires) PutName(out, r);
    Put32(out, static_cast<uint32_t>(Info.Contains.size()));
    for (const TContainedUnit& u : Info.Contains) {
        out.push_back(u.Flags);
        PutName(out, u.Name);
    }
    return out;
}

TPackageInfo DecodePackageInfo(std::span<const uint8_t> Data) {
    Cursor c(Data, "the package information");
    TPackageInfo info;
    info.Flags = c.U32();
    info.HostVersion = static_cast<int>(c.U32());
    for (uint32_t n = c.U32(); n > 0; --n) info.Requires.push_back(c.Name());
    for (uint32_t n = c.U32(); n > 0; --n) {
        TContainedUnit u;
        u.Flags = static_cast<uint8_t>(c.U8());
        u.Name = c.Name();
        info.Contains.push_back(std::move(u));
    }
    // Unlike the resource table, package information with bytes after its last unit counts as
    // damaged.
    if (!c.AtEnd()) throw EPackageFormat("the package information has data after its end");
    return info;
}

std::vector<TResource> ReadPackageResources(const std::string& Name, uint64_t FileSize, const TReadAt& Read) {
    const auto notPackage = [&](const std::string& Why) { return EPackageFormat(Name + " is not a package: " + Why); };
    // Only what the header points at is read, each piece checked against the
    // file's size first: a large file that is no package costs one header.
    const auto piece = [&](uint64_t Offset, uint64_t Size, const char* What) {
        // Refuses an offset past the end, a piece that runs past the end (written as a subtraction
        // so Offset + Size cannot overflow) and any piece over kMaxPackageSection. All three are
        // checked before anything is allocated or read.
        if (Offset > FileSize || FileSize - Offset < Size || Size > kMaxPackageSection)
            throw notPackage(std::string("damaged ") + What);
        std::vector<uint8_t> bytes;
        if (!Read(Offset, static_cast<size_t>(Size), bytes) || bytes.size() != Size)
            throw notPackage(std::string("damaged ") + What);
        return bytes;
    };
    // A file too short for a 64-bit ELF header is turned away before any read.
    if (FileSize < sizeof(Elf64_Ehdr)) throw notPackage("not a shared library");
    const std::vector<uint8_t> head = piece(0, sizeof(Elf64_Ehdr), "headers");
    if (std::memcmp(head.data(), ELFMAG, SELFMAG) != 0) throw notPackage("not a shared library");
    Elf64_Ehdr eh;
    std::memcpy(&eh, head.data(), sizeof eh);
    // Only little-endian 64-bit ET_DYN files whose section headers are exactly Elf64_Shdr-sized
    // are taken, so the section table can be copied straight into that struct.
    if (eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_type != ET_DYN ||
        eh.e_shentsize != sizeof(Elf64_Shdr))
        throw notPackage("not a shared library of this machine");
    // The section-name table's index must be a real section, or section() would read past the
    // table.
    if (eh.e_shstrndx >= eh.e_shnum) throw notPackage("damaged headers");
    // The product is computed in 64 bits, and piece then checks it against the file size.
    const std::vector<uint8_t> table = piece(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr), "headers");
    const auto section = [&](size_t Index) {
        Elf64_Shdr sh;
        // memcpy copies a header out of the byte table, so the alignment of the vector's storage
        // does not matter; callers pass only indices below e_shnum.
        std::memcpy(&sh, table.data() + Index * sizeof sh, sizeof sh);
        return sh;
    };
    const auto bytes = [&](const Elf64_Shdr& Sh) {
        // A NOBITS section takes no space in the file, so its offset and size describe no bytes to
        // read.
        if (Sh.sh_type == SHT_NOBITS) throw notPackage("damaged section");
        return piece(Sh.sh_offset, Sh.sh_size, "section");
    };
    const std::vector<uint8_t> names = bytes(section(eh.e_shstrndx));
    // Section 0 is the reserved null entry. The first section named kResourceSection is decoded,
    // and any later one is never looked at.
    for (size_t i = 1; i < eh.e_shnum; ++i) {
        const Elf64_Shdr sh = section(i);
        if (sh.sh_name >= names.size()) continue;
        // A name counts only with its terminating zero inside the table.
        const char* name = reinterpret_cast<const char*>(names.data() + sh.sh_name);
        // room counts the bytes from the name to the table's end. If length equals room, no zero
        // was found within the table, and the section is passed over.
        const size_t room = names.size() - sh.sh_name, length = strnlen(name, room);
        if (length < room && std::string_view(name, length) == kResourceSection) return DecodeResources(bytes(sh));
    }
    throw notPackage("no package resources");
}

std::vector<TResource> ReadPackageResources(const std::string& Path) {
    // O_NONBLOCK keeps open from waiting on a FIFO, which fstat then turns away as not a regular
    // file. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + Path);
    // Closes the descriptor on every way out of this function, including each throw below.
    struct Closer {
        int Fd;
        ~Closer() { close(Fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) throw std::system_error(errno, std::generic_category(), "cannot read " + Path);
    if (S_ISDIR(st.st_mode)) throw EPackageFormat(Path + " is not a package: it is a directory");
    if (!S_ISREG(st.st_mode)) throw EPackageFormat(Path + " is not a package: not a regular file");
    return ReadPackageResources(Path, static_cast<uint64_t>(st.st_size),
                                [&](uint64_t Offset, size_t Size, std::vector<uint8_t>& Out) {
                                    Out.resize(Size);
                                    // pread may return fewer bytes than asked, so the loop keeps
                                    // reading and retries a call interrupted by a signal. It gives
                                    // up on an error or on end of file (0), which piece reports as
                                    // a damaged piece.
                                    for (size_t done = 0; done < Size;) {
                                        const ssize_t n = pread(fd, Out.data() + done, Size - done,
                                                                static_cast<off_t>(Offset + done));
                                        if (n < 0 && errno == EINTR) continue;
                                        if (n <= 0) return false;
                                        done += static_cast<size_t>(n);
                                    }
                                    return true;
                                });
}

const TResource* FindResource(const std::vector<TResource>& Resources, TResourceType Type, std::string_view Name) {
    // The first resource with that type and the exact, case-sensitive name wins.
    for (const TResource& r : Resources)
        if (r.Type == Type && r.Name == Name) return &r;
    return nullptr;
}

// Each byte becomes one little-endian 16-bit unit, followed by a zero unit: "AB" gives 41 00 42 00
// 00 00.
std::vector<uint8_t> EncodeUtf16(std::string_view Ascii) {
    std::vector<uint8_t> out;
    for (char c : Ascii) Put16(out, static_cast<unsigned char>(c));
    Put16(out, 0);
    return out;
}

std::string DecodeUtf16(std::span<const uint8_t> Data) {
    std::string out;
    // Stops at the first zero unit or at the last whole unit, so an odd trailing byte is dropped.
    // Any unit outside ASCII becomes '?'.
    for (size_t i = 0; i + 1 < Data.size(); i += 2) {
        const uint32_t unit = Data[i] | uint32_t(Data[i + 1]) << 8;
        if (unit == 0) break;
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

namespace {
constexpr uint32_t kInfoHeaderSize = 40;  // the bitmap information header
}

std::vector<uint8_t> EncodeDib4(int Width, int Height, std::span<const uint32_t> Palette,
                                std::span<const uint8_t> Indices) {
    // Writes the information header, 16 four-byte palette entries and the pixel rows bottom up,
    // two pixels to a byte with the left one in the high nibble.
    if (Palette.size() != 16 || Indices.size() != static_cast<size_t>(Width) * Height)
        throw std::invalid_argument("a 4-bit bitmap needs 16 colours and one index per pixel");
    // Rows are padded to whole 32-bit words: a width of 10 needs 40 bits, rounded up to 64, giving
    // a stride of 8 bytes.
    const uint32_t stride = ((static_cast<uint32_t>(Width) * 4 + 31) / 32) * 4;
    std::vector<uint8_t> out;
    Put32(out, kInfoHeaderSize);
    Put32(out, static_cast<uint32_t>(Width));
    Put32(out, static_cast<uint32_t>(Height));
    Put16(out, 1);   // planes
    Put16(out, 4);   // bits per pixel
    Put32(out, 0);   // no compression
    Put32(out, stride * Height);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 16);  // colours used
    Put32(out, 0);
    for (uint32_t c : Palette) {
        out.push_back(static_cast<uint8_t>(c));        // blue
        out.push_back(static_cast<uint8_t>(c >> 8));   // green
        out.push_back(static_cast<uint8_t>(c >> 16));  // red
        out.push_back(0);
    }
    for (int y = Height - 1; y >= 0; --y) {  // bottom-up
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < Width; ++x) {
            // Only the low four bits of an index are kept; an odd x goes into the low nibble of
            // the byte.
            const uint8_t v = Indices[static_cast<size_t>(y) * Width + x] & 0x0F;
            row[x / 2] |= x % 2 ? v : static_cast<uint8_t>(v << 4);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

TDib DecodeDib(std::span<const uint8_t> Data) {
    // Takes uncompressed 1-, 4- and 8-bit bitmaps up to 4096 pixels a side. A header larger than
    // 40 bytes has its extra bytes skipped, and a negative height means the rows are stored top
    // down.
    Cursor c(Data, "the bitmap");
    const uint32_t headerSize = c.U32();
    if (headerSize < kInfoHeaderSize) throw EPackageFormat("the bitmap has an unknown header");
    TDib dib;
    dib.Width = static_cast<int32_t>(c.U32());
    const int32_t height = static_cast<int32_t>(c.U32());
    c.U16();
    dib.BitCount = static_cast<int>(c.U16());
    const uint32_t compression = c.U32();
    // Skips the image size and the two resolution fields, which this reader does not need.
    c.Take(12);
    uint32_t colours = c.U32();
    // Skips one more header field and whatever the header holds beyond 40 bytes; a header size
    // larger than the data throws here.
    c.Take(4 + headerSize - kInfoHeaderSize);
    if (dib.Width <= 0 || dib.Width > 4096 || height == 0 || height > 4096 || height < -4096 || compression != 0 ||
        (dib.BitCount != 1 && dib.BitCount != 4 && dib.BitCount != 8))
        throw EPackageFormat("the bitmap has a form this reader does not take");
    // A colour count of zero means a full palette: 2, 16 or 256 entries by bit count.
    if (colours == 0) colours = 1u << dib.BitCount;
    for (uint32_t i = 0; i < colours; ++i) {
        auto q = c.Take(4);
        dib.Palette.push_back(uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0]);
    }
    const bool bottomUp = height > 0;
    dib.Height = bottomUp ? height : -height;
    const uint32_t stride = ((static_cast<uint32_t>(dib.Width) * dib.BitCount + 31) / 32) * 4;
    dib.Indices.assign(static_cast<size_t>(dib.Width) * dib.Height, 0);
    for (int r = 0; r < dib.Height; ++r) {
        auto row = c.Take(stride);
        const int y = bottomUp ? dib.Height - 1 - r : r;
        for (int x = 0; x < dib.Width; ++x) {
            const uint32_t bit = static_cast<uint32_t>(x) * dib.BitCount;
            // Pixels are packed from the high bits down. With 4 bits, x = 3 starts at bit 12, so
            // it is in byte 1, shifted right by 8 - 4 - 4 = 0: that byte's low nibble.
            const uint32_t v = (row[bit / 8] >> (8 - dib.BitCount - bit % 8)) & ((1u << dib.BitCount) - 1);
            // Every index must fall inside the palette, so looking a pixel's colour up by its
            // index cannot run past it.
            if (v >= dib.Palette.size()) throw EPackageFormat("the bitmap uses a colour outside its palette");
            dib.Indices[static_cast<size_t>(y) * dib.Width + x] = static_cast<uint8_t>(v);
        }
    }
    return dib;
}

// ---- Version resources

namespace {

constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;

// Pads with zeros to the next multiple of four, counted from the start of Out, which is where each
// block begins.
void Align4(std::vector<uint8_t>& Out) {
    while (Out.size() % 4) Out.push_back(0);
}

void PutKey(std::vector<uint8_t>& Out, std::string_view Key) {
    // A key is written as zero-terminated UTF-16, then padded so the value starts on a 4-byte
    // boundary.
    const auto k = EncodeUtf16(Key);
    Out.insert(Out.end(), k.begin(), k.end());
    Align4(Out);
}

// One node of the tree: length, value length, type (1: text), key, value,
// children; each part starts on a 4-byte boundary.
std::vector<uint8_t> Block(std::string_view Key, std::span<const uint8_t> Value, uint16_t ValueLength, bool Text,
                           std::span<const std::vector<uint8_t>> Children) {
    // The length is written as 0 and patched once the children are in, so it covers the whole
    // block. The value length counts 16-bit units for text and bytes otherwise, as the callers
    // pass it.
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, ValueLength);
    Put16(out, Text ? 1 : 0);
    PutKey(out, Key);
    out.insert(out.end(), Value.begin(), Value.end());
    // Padding goes before each child, not after the last one, so the block's length ends at its
    // last real byte.
    for (const auto& c : Children) {
        Align4(out);
        out.insert(out.end(), c.begin(), c.end());
    }
    out[0] = static_cast<uint8_t>(out.size());
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    return out;
}

// The first two parts go in one word and the last two in another: {1, 2, 3, 4} gives 0x00010002
// here and 0x00030004 from Version32Low.
uint32_t Version32(const uint16_t* V) { return uint32_t(V[0]) << 16 | V[1]; }
uint32_t Version32Low(const uint16_t* V) { return uint32_t(V[2]) << 16 | V[3]; }

struct Node {
    std::string Key;
    // Value points into the buffer being parsed, so a Node is only usable while that buffer lives.
    std::span<const uint8_t> Value;
    bool Text = false;
    std::vector<Node> Children;
};

Node ParseNode(std::span<const uint8_t> Data, int Depth) {
    // Refusing more than eight levels keeps a damaged resource from recursing without end.
    if (Depth > 8) throw EPackageFormat("the version resource is nested too deeply");
    Cursor c(Data, "the version resource");
    const uint32_t length = c.U16();
    // A length shorter than the six header bytes or longer than the buffer is damage. Data is then
    // cut to this block, so its children cannot be read past it.
    if (length < 6 || length > Data.size()) throw EPackageFormat("the version resource is damaged");
    Data = Data.first(length);
    Cursor in(Data, "the version resource");
    in.Take(2);
    const uint32_t valueLength = in.U16();
    Node n;
    n.Text = in.U16() == 1;
    size_t pos = 6;
    // The key is read up to its zero unit; a unit outside ASCII becomes '?'.
    while (true) {
        auto u = in.Take(2);
        pos += 2;
        if (u[0] == 0 && u[1] == 0) break;
        n.Key += u[1] == 0 && u[0] < 0x80 ? static_cast<char>(u[0]) : '?';
    }
    const auto skipTo4 = [&] {
        while (pos % 4 && pos < Data.size()) {
            in.Take(1);
            ++pos;
        }
    };
    skipTo4();
    const size_t valueBytes = n.Text ? valueLength * 2 : valueLength;
    // A value length that overruns the block is cut down to what the block still holds.
    n.Value = in.Take(std::min(valueBytes, Data.size() - pos));
    pos += n.Value.size();
    skipTo4();
    // Children follow while at least a header's six bytes are left. ParseNode refuses any length
    // below 6, so pos moves forward on every pass.
    while (pos + 6 <= Data.size()) {
        Node child = ParseNode(Data.subspan(pos), Depth + 1);
        const uint32_t childLength = Data[pos] | uint32_t(Data[pos + 1]) << 8;
        n.Children.push_back(std::move(child));
        pos += childLength;
        while (pos % 4 && pos < Data.size()) ++pos;
    }
    return n;
}

}  // namespace

std::vector<uint8_t> EncodeVersionInfo(const TVersionInfo& Info) {
    // Builds VS_VERSION_INFO, holding the fixed part, a StringFileInfo with one string table of
    // one block per string, and a VarFileInfo with a Translation block. The fixed part is thirteen
    // 32-bit words, the 52 bytes DecodeVersionInfo requires.
    std::vector<uint8_t> fixed;
    Put32(fixed, kFixedFileInfoSignature);
    Put32(fixed, 0x00010000);  // structure version
    Put32(fixed, Version32(Info.FileVersion));
    Put32(fixed, Version32Low(Info.FileVersion));
    Put32(fixed, Version32(Info.ProductVersion));
    Put32(fixed, Version32Low(Info.ProductVersion));
    Put32(fixed, 0x3F);  // flags mask
    Put32(fixed, 0);     // flags
    Put32(fixed, 0x4);   // for 32-bit Windows
    Put32(fixed, 0x2);   // a library
    Put32(fixed, 0);
    Put32(fixed, 0);
    Put32(fixed, 0);
    std::vector<std::vector<uint8_t>> strings;
    for (const auto& [key, value] : Info.Strings) {
        const auto v = EncodeUtf16(value);
        // A string's value length counts its UTF-16 units including the terminating zero.
        strings.push_back(Block(key, v, static_cast<uint16_t>(v.size() / 2), true, {}));
    }
    const std::vector<std::vector<uint8_t>> table{Block("040904E4", {}, 0, true, strings)};
    std::vector<uint8_t> translation;
    Put16(translation, 0x0409);
    Put16(translation, 0x04E4);
    const std::vector<std::vector<uint8_t>> var{Block("Translation", translation, 4, false, {})};
    const std::vector<std::vector<uint8_t>> children{Block("StringFileInfo", {}, 0, true, table),
                                                     Block("VarFileInfo", {}, 0, true, var)};
    return Block("VS_VERSION_INFO", fixed, static_cast<uint16_t>(fixed.size()), false, children);
}

TVersionInfo DecodeVersionInfo(std::span<const uint8_t> Data) {
    const Node root = ParseNode(Data, 0);
    // Only the version numbers and the strings are read back; the flags and the Translation block
    // are skipped. Strings come from every table under StringFileInfo, in order.
    if (root.Key != "VS_VERSION_INFO" || root.Value.size() < 52) throw EPackageFormat("not a version resource");
    Cursor c(root.Value, "the version resource");
    if (c.U32() != kFixedFileInfoSignature) throw EPackageFormat("the version resource lacks its fixed part");
    // Skips the structure version.
    c.U32();
    TVersionInfo info;
    const auto split = [](uint32_t Hi, uint32_t Lo, uint16_t* V) {
        V[0] = static_cast<uint16_t>(Hi >> 16);
        V[1] = static_cast<uint16_t>(Hi);
        V[2] = static_cast<uint16_t>(Lo >> 16);
        V[3] = static_cast<uint16_t>(Lo);
    };
    const uint32_t fh = c.U32(), fl = c.U32(), ph = c.U32(), pl = c.U32();
    split(fh, fl, info.FileVersion);
    split(ph, pl, info.ProductVersion);
    for (const Node& n : root.Children)
        if (n.Key == "StringFileInfo")
            for (const Node& table : n.Children)
                for (const Node& s : table.Children) info.Strings.emplace_back(s.Key, DecodeUtf16(s.Value));
    return info;
}

// ---- Unit tables and the journal

namespace {

struct Journal {
    // One journal serves the whole process, and the mutex lets Note and TakeUnitJournal be called
    // from different threads.
    std::mutex Lock;
    std::vector<TUnitEvent> Events;
};

Journal& TheJournal() {
    // A function-local static is built on first use, so the journal exists before the first unit
    // notes into it.
    static Journal j;
    return j;
}

void Note(std::string_view Package, const char* Unit, bool Initialization) {
    Journal& j = TheJournal();
    std::lock_guard guard(j.Lock);
    // A unit missing from the name list is noted as "?".
    j.Events.push_back({std::string(Package), Unit ? Unit : "?", Initialization});
}

}  // namespace

void TPackageUnits::Initialize() {
    // FStarted makes a second call a no-op until Finalize. Each unit is noted before its Init
    // runs. If an Init throws, the increment is skipped, so FInitialized counts only the units
    // before it, and Finalize leaves the failing one alone.
    if (FStarted) return;
    FStarted = true;
    for (; FInitialized < FTable.UnitCount; ++FInitialized) {
        const TPackageUnitEntry& e = FTable.UnitInfo[FInitialized];
        Note(FPackage, static_cast<size_t>(FInitialized) < FUnitNames.size() ? FUnitNames[FInitialized] : nullptr, true);
        if (e.Init) e.Init();
    }
}

void TPackageUnits::Finalize() {
    // Only the units whose initialization ran are finalized, each once.
    while (FInitialized > 0) {
        --FInitialized;
        const TPackageUnitEntry& e = FTable.UnitInfo[FInitialized];
        Note(FPackage, static_cast<size_t>(FInitialized) < FUnitNames.size() ? FUnitNames[FInitialized] : nullptr, false);
        if (e.FInit) e.FInit();
    }
    FStarted = false;  // a package that stays mapped can be initialized again
}

// Hands back every event noted since the last take, in the order noted, and leaves the journal
// empty.
std::vector<TUnitEvent> TakeUnitJournal() {
    Journal& j = TheJournal();
    std::lock_guard guard(j.Lock);
    return std::exchange(j.Events, {});
}

}  // namespace kdx
