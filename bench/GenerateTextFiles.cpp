// SPDX-License-Identifier: MIT
// Writes the benchmark's data files and their definitions into a folder:
// clientes_fixo (46-character lines), clientes_pv (8 fields separated by ";")
// and clientes_barras (8 fields separated by "||"); CRLF line ends, names with
// Portuguese accents in Windows-1252. Same content for the same line count.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Windows-1252 bytes of the accented letters used below.
const std::vector<std::string> kFirst = {"Jo\xE3o", "Maria", "Ant\xF3nio", "In\xEAs", "Jos\xE9",  "Concei\xE7\xE3o",
                                         "Lu\xEDs", "Ana",   "Sim\xE3o",   "Leonor",  "Tom\xE1s", "Beatriz"};
// Each literal is split after its hex escape, because a hex escape takes every following hex
// digit; "Gon\xE7alves" would run into the 'a'.
const std::vector<std::string> kLast = {
    "Gon\xE7"
    "alves",
    "Ara\xFAjo",
    "Sim\xF5"
    "es",
    "Magalh\xE3"
    "es",
    "Louren\xE7o",
    "Ribeiro",
    "Fal\xE7\xE3o",
    "Pereira",
    "Est\xEAv\xE3o",
    "Sequeira"};
// Split the same way wherever a hex digit (a, b, e) follows the escape.
const std::vector<std::string> kCity = {"\xC9vora",
                                        "Set\xFA"
                                        "bal",
                                        "Guimar\xE3"
                                        "es",
                                        "Olh\xE3o",
                                        "Viseu",
                                        "Bragan\xE7"
                                        "a",
                                        "Portim\xE3o",
                                        "Lisboa"};

// A fixed seed and shift-xor steps give the same sequence on every run, so the same LINES gives
// the same files. next() returns bits 16 to 47 of the state.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 16);
    }
};

// Cuts or pads to exactly `chars` bytes; right pads on the left, so pad("12.34", 10, true) is five
// spaces then "12.34".
std::string pad(std::string s, std::size_t chars, bool right) {
    if (s.size() > chars) s.resize(chars);  // one byte per character in Windows-1252
    const std::string fill(chars - s.size(), ' ');
    return right ? fill + s : s + fill;
}

void write(const std::string& path, const std::string& text) {
    // Binary mode keeps the bytes, CRLF included, exactly as given.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER LINES\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // std::stol throws on a LINES that is not a number.
    const long lines = std::stol(argv[2]);
    std::ofstream fixed(dir + "/clientes_fixo.txt", std::ios::binary);
    std::ofstream semi(dir + "/clientes_pv.csv", std::ios::binary);
    std::ofstream bars(dir + "/clientes_barras.txt", std::ios::binary);
    Rng rng;
    std::string f, s, b;
    for (long i = 1; i <= lines; ++i) {
        // Always six digits: i % 900000 is at most 899999, so codes run from 100000 to 999999,
        // e.g. i = 1 gives "100001".
        const std::string code = std::to_string(100000 + i % 900000);
        const std::string name = kFirst[rng.next() % kFirst.size()] + " " + kLast[rng.next() % kLast.size()];
        const std::string city = kCity[rng.next() % kCity.size()];
        const std::uint32_t cents = rng.next() % 10000000;
        // Adding 100 and dropping the first digit keeps two decimals: 1234507 cents gives "12345"
        // + "." + "07".
        const std::string value = std::to_string(cents / 100) + "." + std::to_string(100 + cents % 100).substr(1);
        const std::string street = "R " + kLast[rng.next() % kLast.size()];
        // Postal codes are 1000–9998 and 100–998; the phone below is "9" plus 8 digits, 9 digits
        // in all.
        const std::string postal =
            std::to_string(1000 + rng.next() % 8999) + "-" + std::to_string(100 + rng.next() % 899);
        const std::string phone = "9" + std::to_string(10000000 + rng.next() % 89999999);
        const std::string email = "c" + std::to_string(i) + "@q.pt";
        // 6 + 30 + 10 = 46 bytes before CRLF, one byte per character in Windows-1252.
        f = code + pad(name, 30, false) + pad(value, 10, true) + "\r\n";
        const std::vector<std::string> fields = {code, name, street, city, postal, phone, email, value};
        s.clear();
        b.clear();
        // Both separated files get the same eight fields, joined by ";" in one and "||" in the
        // other.
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (k) {
                s += ';';
                b += "||";
            }
            s += fields[k];
            b += fields[k];
        }
        s += "\r\n";
        b += "\r\n";
        fixed << f;
        semi << s;
        bars << b;
    }
    // The ini/fim columns 1–6, 7–36 and 37–46 match the widths of code, name and value in each
    // fixed line.
    write(dir + "/clientes_fixo.inf",
          "Formato=TEXTO\r\nLineStart=1\r\nnome_campo=Codigo\r\nini=1\r\nfim=6\r\nnome_campo=Nome\r\nini=7\r\n"
          "fim=36\r\nnome_campo=Valor\r\nini=37\r\nfim=46\r\n");
    // The field names follow the order of the `fields` vector, and both separated files share
    // them.
    const std::string names =
        "nome_campo=Codigo\r\nnome_campo=Nome\r\nnome_campo=Morada\r\nnome_campo=Localidade\r\n"
        "nome_campo=CodigoPostal\r\nnome_campo=Telefone\r\nnome_campo=Email\r\nnome_campo=Valor\r\n";
    write(dir + "/clientes_pv.inf", "Formato=DCSV\r\nLineStart=1\r\n" + names);
    write(dir + "/clientes_barras.inf",
          "Formato=SpecialCharSeparatedValue\r\nSpecialCharSeparatedValue=||\r\nLineStart=1\r\n" + names);
    return 0;
}
