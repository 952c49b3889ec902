// Writes the seed corpora of the fuzz targets into DIR/<target>: the
// symbols, command lines and forms the tests use, CSV files and texts of
// lines.
//
//   fuzz_seeds DIR

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/designer/Packages.h"

namespace {

struct Seed {
    unsigned Symbology;
    const char* Caption;
    unsigned Flags;  // see FuzzCases.h
    unsigned Modes;
    unsigned Factor;  // 0-127: n/16
};

// Symbols of the encoder and driver tests: plain, with text, vertical, per
// character text, transparent, factors 1, 2 and 2.5.
const Seed kDrawSeeds[] = {
    {0, "CODE39", 0xD1, 0, 16},         {0, "HELLO-123", 0xF1, 4, 16},
    {0, "A-B. C", 0xF5, 8, 40},         {0, "Z4", 0xC9, 1, 32},
    {1, "CODE93", 0xD1, 0, 16},         {1, "Hello!", 0xD1, 12, 16},
    {2, "ABC123456", 0xD1, 0, 16},      {2, "Code 128", 0xF1, 4, 32},
    {3, "1234567890", 0xD1, 0, 16},     {3, "12.5", 0xC1, 0, 16},
    {4, "123456", 0xD1, 4, 16},         {5, "123456", 0xD1, 0, 16},
    {6, "A123456B", 0xD1, 0, 16},       {6, "123456", 0xF3, 12, 40},
    {7, "400638133393", 0xD1, 0, 16},   {7, "4006381333931", 0xD1, 4, 32},
    {7, "40063813339A", 0xD1, 0, 16},   {8, "9638507", 0xD1, 0, 16},
    {9, "40063813339312", 0xD1, 0, 16}, {10, "40063813339312345", 0xD1, 4, 16},
    {11, "03600029145", 0xD1, 0, 16},   {11, "0360002914", 0xD1, 0, 16},
    {12, "12345", 0xD1, 0, 16},         {12, "12A45", 0xD1, 4, 16},
    {13, "123", 0xD1, 0, 16},
};

const std::vector<std::vector<std::string>> kCommandLines = {
    {"render", "-s", "Code_39", "-d", "CODE39", "-o", "code39.png"},
    {"render", "-s", "code_39", "-d", "HELLO-123", "--density", "Medium", "--direction", "Vertical", "-o", "v.svg"},
    {"render", "-s", "Code_39", "-d", "Z4", "--show-check", "--factor", "3", "--border", "-o", "print.pdf"},
    {"render", "-s", "Code_39", "-d", "ABC", "--no-check", "--no-text", "--bar-color", "#000080", "-o", "p.png"},
    {"render", "-s", "EAN_13", "--db", "labels.db", "--sql", "SELECT ean FROM products", "--field", "ean", "--jobs",
     "0", "-o", "labels/{recno}-{field}.png"},
    {"render", "--width=300", "--height", "80", "--font", "Arial", "--font-size", "12", "--align", "density", "-v"},
    {"print", "-s", "EAN_13", "--db", "labels.db", "--sql", "SELECT ean FROM products", "--field", "ean", "--quality",
     "300", "--paper", "Letter", "--at", "600,600", "-o", "labels.pdf"},
    {"sheet", "-o", "out"},
    {"symbologies"},
    {"help", "render"},
    {"--version"},
    {"render", "-s", "UPC_A", "-d", "\xc3\xa9t\xc3\xa9", "--factor", "0.5", "-o", "x.png"},
};

// Forms with every value kind, references, nesting and defined properties,
// for the classes fuzz/FormCases.h registers; and a few bad ones.
const std::vector<std::string> kForms = {
    "object Labels: TComponent\n"
    "  object Barcode1: TKordix\n"
    "    Left = 8\n"
    "    Width = 200\n"
    "    Code.Symbology = EAN_13\n"
    "    Code.Caption = '400638133393'\n"
    "    Code.Direction = Vertical\n"
    "    Code.TextAlignment = txDensity\n"
    "    BackColor = clYellow\n"
    "    BarColor = 4194368\n"
    "    Font.Name = 'Arial'\n"
    "    Font.Style = [fsBold, fsItalic]\n"
    "    DataField = 'ean'\n"
    "    DataSource = Source1\n"
    "  end\n"
    "  object Source1: TDataSource\n"
    "    DataSet = Query1\n"
    "  end\n"
    "  object Query1: TSQLiteQuery\n"
    "    DatabaseName = 'labels.db'\n"
    "    SQL = (\n"
    "      'SELECT ean'\n"
    "      'FROM products')\n"
    "  end\n"
    "end\n",
    "object Group: TFuzzGroup\n"
    "  Ratio = -2.5e-3\n"
    "  Text = 'it''s'#13#10'Caf\xC3\xA9 \xE2\x82\xAC' +\n"
    "    'continued'#$41\n"
    "  Lines = (\n"
    "    'a'\n"
    "    '')\n"
    "  Style = [fsBold]\n"
    "  Font.Charset = ANSI_CHARSET\n"
    "  Font.Color = clRed\n"
    "  Font.Size = 12\n"
    "  Items = (\n"
    "    1\n"
    "    -$10\n"
    "    2.0\n"
    "    'two'\n"
    "    True\n"
    "    Some.Name)\n"
    "  object Child: TFuzzGroup\n"
    "    object TFuzzGroup\n"
    "      Ratio = 1e+100\n"
    "    end\n"
    "  end\n"
    "  object K: TKordix\n"
    "    Code.Symbology = POSTNET\n"
    "    Code.TextOn = True\n"
    "    Visible = False\n"
    "    DataSource = nil\n"
    "  end\n"
    "end\n",
    "object Menus: TComponent\n"
    "  object M: TPopupMenu\n"
    "    AutoPopup = False\n"
    "    object A: TMenuItem\n"
    "      Caption = '&Copy'\n"
    "      object TMenuItem\n"
    "        Caption = '-'\n"
    "        Checked = True\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  object K: TKordix\n"
    "    DragCursor = crHandPoint\n"
    "    DragMode = dmAutomatic\n"
    "    PopupMenu = M\n"
    "  end\n"
    "end\n",
    "object Q: TSQLiteQuery\n  Active = True\n  DatabaseName = 'x.db'\nend\n",
    "object Form: TComponent\n  object K: TKordix\n    Colr = clRed\n  end\nend\n",
    "object Form: TComponent\n  object K: TKordix\n    DataSource = Missing\n  end\nend\n",
};

// CSV files after their separator byte (see DataSetCases.h: 0 detects it,
// 1 ',', 2 ';', 3 tab): quoted fields, CRLF, a byte-order mark, semicolons,
// tabs, and bad ones.
const std::vector<std::string> kCsvFiles = {
    std::string(1, '\0') + "id,ean,name\n1,4006381333931,\"Caf\xC3\xA9, \"\"best\"\"\"\n2,978,\"two\nlines\"\n",
    std::string(1, '\0') + "id,ean\r\n1,400\r\n\r\n2,\"9\r\n78\"\r\n",
    std::string(1, '\0') + "\xEF\xBB\xBFid;name\n1;A, B\n2;\"x;y\"\n",
    std::string(1, '\2') + "a;b,c\n1;2,3\n",
    std::string(1, '\3') + "id\tname\n1\t \"q\" \n2\t\n",
    std::string(1, '\0') + "a,b\n1,2\n3,\"open\n4,5\n",
    std::string(1, '\1') + "a,b\n1,\"x\"y\n1,2,3\n",
    std::string(1, '\0') + "ean,EAN\n",
    std::string(1, '\0') + "a,b\n1,\xFF\n",
};

// Texts of one data item per line: empty lines, CRLF, a byte-order mark,
// bytes that are no UTF-8, no line feed at the end.
const std::vector<std::string> kLineTexts = {
    "4006381333931\n9780201379624\n",
    "a\n\n\nb\n",
    "a\r\nb\r\n\r\n",
    "\xEF\xBB\xBF" "Caf\xC3\xA9\n\xE2\x82\xAC\n",
    "ok\nbad \xC3\x28\nafter\n",
    "no line feed at the end",
    "\r\n\r",
};

// Connection strings with passwords in every form libpq reads: URIs with
// user information (percent-encoded too) or a password parameter, keyword
// strings with quoted, escaped and spaced values, and broken ones.
const std::vector<std::string> kConnectionStrings = {
    "postgresql://labels:S3cret-Pw!@localhost/shop",
    "postgresql://labels:S3cret%21Pw@/shop?host=/run/pg",
    "postgres://u:p@ss@host/db",
    "postgresql:///shop?host=/run/pg&password=S3cret&user=labels",
    "host=/run/pg dbname=shop user=labels password=S3cret-Pw!",
    "host=/run/pg password='S3 cr\\'et' dbname=shop",
    "password = S3cret\\ Pw dbname=shop",
    "host=/run/pg dbnmae=shop password=S3cret",
    "host=/run/pg password='unterminated",
    "postgresql://labels:S3cret-Pw!@[::1/shop",
};

// The smallest file the package reader takes: an ELF header, the section
// names, a resource section with one resource, and the section table.
std::string SmallPackage() {
    const std::vector<uint8_t> blob =
        kdx::EncodeResources({{kdx::TResourceType::RCData, "PACKAGEINFO", {1, 2, 3, 4}}});
    const std::string names = std::string("\0.shstrtab\0", 11) + kdx::kResourceSection + '\0';
    std::string file(sizeof(Elf64_Ehdr), '\0');
    const size_t namesAt = file.size();
    file += names;
    const size_t blobAt = file.size();
    file.append(blob.begin(), blob.end());
    Elf64_Shdr sections[3] = {};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_STRTAB;
    sections[1].sh_offset = namesAt;
    sections[1].sh_size = names.size();
    sections[2].sh_name = 11;
    sections[2].sh_type = SHT_PROGBITS;
    sections[2].sh_offset = blobAt;
    sections[2].sh_size = blob.size();
    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_machine = EM_X86_64;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof eh;
    eh.e_shoff = file.size();
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;
    std::memcpy(file.data(), &eh, sizeof eh);
    file.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return file;
}

void Write(const std::filesystem::path& File, const std::string& Bytes) {
    std::ofstream(File, std::ios::binary) << Bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    for (const char* target : {"draw", "options", "forms", "csv", "lines", "secrets", "package"})
        std::filesystem::create_directories(dir / target);
    int n = 0;
    for (const Seed& s : kDrawSeeds) {
        // Black on white, control 100 x 50 (10 x 10 + 0, 5 x 10 + 0), font -11, origin 0.
        const unsigned char head[16] = {static_cast<unsigned char>(s.Symbology),
                                        static_cast<unsigned char>(s.Flags),
                                        static_cast<unsigned char>(s.Modes),
                                        0,
                                        0,
                                        0,
                                        255,
                                        255,
                                        255,
                                        static_cast<unsigned char>(s.Factor),
                                        10,
                                        0,
                                        5,
                                        0,
                                        static_cast<unsigned char>(-11),
                                        0};
        Write(dir / "draw" / ("seed-" + std::to_string(n++)),
              std::string(reinterpret_cast<const char*>(head), 16) + s.Caption);
    }
    n = 0;
    for (const auto& line : kCommandLines) {
        std::string bytes;
        for (size_t i = 0; i < line.size(); ++i) bytes += (i ? std::string(1, '\0') : std::string()) + line[i];
        Write(dir / "options" / ("seed-" + std::to_string(n++)), bytes);
    }
    n = 0;
    for (const std::string& form : kForms) Write(dir / "forms" / ("seed-" + std::to_string(n++)), form);
    n = 0;
    for (const std::string& csv : kCsvFiles) Write(dir / "csv" / ("seed-" + std::to_string(n++)), csv);
    n = 0;
    for (const std::string& text : kLineTexts) Write(dir / "lines" / ("seed-" + std::to_string(n++)), text);
    n = 0;
    for (const std::string& s : kConnectionStrings) Write(dir / "secrets" / ("seed-" + std::to_string(n++)), s);
    Write(dir / "package" / "seed-package", SmallPackage());
    Write(dir / "package" / "seed-not-elf", "not a shared library");
    std::printf("wrote %zu draw, %zu command-line, %zu form, %zu CSV, %zu lines, %zu connection-string and 2 "
                "package seeds to %s\n",
                std::size(kDrawSeeds), kCommandLines.size(), kForms.size(), kCsvFiles.size(), kLineTexts.size(),
                kConnectionStrings.size(), dir.c_str());
    return 0;
}
