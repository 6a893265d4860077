/*
 * Reads a list of ROM dumps, in either of two notations, into a table. ReadDatFile decides by the
 * first non-blank character: ReadXml walks a parsed XML tree, while ReadText pulls words and
 * parentheses from a Tokens scanner. Both collect the fields of a rom as views into the text and
 * hand them to AddRom, which checks them and adds the dump. The first fault ends the reading and
 * is reported with a line number. The dumps gather in a local table that is moved out on success,
 * so a failed read leaves the caller's table as it was.
 */
#include "verify/dat_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <vector>

namespace cartix {

namespace {

std::size_t LineAt(std::span<const char> text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// A number of hex digits, exactly `digits` of them.
template <typename T>
std::optional<T> Hex(std::string_view text, std::size_t digits) {
    T value = 0;
    if (text.size() != digits) {
        return std::nullopt;
    }
    // The conversion stops at the first character that is no hex digit without calling it an
    // error, so "12G4" is refused only by comparing the end. Neither a "0x" prefix nor a sign gets
    // through for an unsigned type.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Sha1Words> Sha1Text(std::string_view text) {
    if (text.size() != 40) {
        return std::nullopt;
    }
    // Forty digits make five words of eight digits, and the first eight, the most significant, go
    // to words[0].
    Sha1Words words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto word = Hex<std::uint32_t>(text.substr(8 * i, 8), 8);
        if (!word) {
            return std::nullopt;
        }
        words[i] = *word;
    }
    return words;
}

// The fields of one rom, as either form gives them; empty where not given.
struct RomFields {
    std::string_view size;
    std::string_view crc;
    std::string_view md5;
    std::string_view sha1;
    std::string_view status;
};

// Checks one rom's fields and adds it as a dump of `game`; a fault's text otherwise.
std::optional<std::string> AddRom(std::string_view game, const RomFields& rom,
                                  OwnedDumpTable& dumps) {
    if (game.empty()) {
        return "a game without a name";
    }
    if (game.size() > kLongestDatName) {
        return "a name longer than 4096 bytes";
    }
    if (rom.size.empty()) {
        return "a rom without a size";
    }
    if (rom.crc.empty() && rom.sha1.empty()) {
        return "a rom without crc or sha1";
    }
    std::uint64_t size = 0;
    const auto [end, error] =
        std::from_chars(rom.size.data(), rom.size.data() + rom.size.size(), size);
    // The whole field must be a decimal number, so "32K" is refused, and so is 4294967296, the
    // first value that the cast to 32 bits below would cut.
    if (error != std::errc() || end != rom.size.data() + rom.size.size() || size > 0xFFFFFFFF) {
        return "a rom size that is no number of bytes";
    }
    // Stays 0 when the list gives no crc; the check above has then made sure that a sha1 is there.
    std::uint32_t crc32 = 0;
    if (!rom.crc.empty()) {
        const auto crc = Hex<std::uint32_t>(rom.crc, 8);
        if (!crc) {
            return "a crc that is not 8 hex digits";
        }
        crc32 = *crc;
    }
    // The MD5 is checked for its form only: the SHA-1, where given, already tells the dump.
    if (!rom.md5.empty() &&
        (rom.md5.size() != 32 || !Hex<std::uint64_t>(rom.md5.substr(0, 16), 16) ||
         !Hex<std::uint64_t>(rom.md5.substr(16), 16))) {
        // 32 digits are 128 bits, too many for the 64-bit integer, so the halves of 16 digits are
        // tested apart.
        return "an md5 that is not 32 hex digits";
    }
    Sha1Words sha1{};
    if (!rom.sha1.empty()) {
        const auto words = Sha1Text(rom.sha1);
        if (!words) {
            return "a sha1 that is not 40 hex digits";
        }
        sha1 = *words;
    }
    // The flag is set by the exact word "baddump"; other status words and a missing one are passed
    // on as false.
    AddDump(dumps, game, crc32, static_cast<std::uint32_t>(size), sha1, rom.status == "baddump");
    return std::nullopt;
}

std::string_view XmlFault(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_end_element_mismatch:
            return "an element that is not closed as opened";
        case pugi::status_bad_attribute:
            return "an attribute that is not well-formed";
        case pugi::status_bad_start_element:
        case pugi::status_bad_end_element:
            return "a tag that is not well-formed";
        case pugi::status_no_document_element:
            return "no element";
        case pugi::status_out_of_memory:
            return "not enough memory";
        default:
            return "XML that is not well-formed";
    }
}

bool ReadXml(std::span<char> text, OwnedDumpTable& dumps, DatFault& fault) {
    pugi::xml_document document;
    // The tree refers to this same buffer, so the text must stay in place while the document is
    // used. Naming UTF-8 keeps the parser from guessing another encoding and working on a
    // converted copy, whose offsets would not fit the text.
    const pugi::xml_parse_result result = document.load_buffer_inplace(
        text.data(), text.size(), pugi::parse_default & ~pugi::parse_wconv_attribute,
        pugi::encoding_utf8);
    // Parsing in place ends names and values with a NUL and shortens escapes, but keeps the
    // line ends (whitespace in attributes is left as it is), so lines are counted in the text.
    if (!result) {
        fault = {LineAt(text, static_cast<std::size_t>(result.offset)),
                 std::string(XmlFault(result.status))};
        return false;
    }
    const pugi::xml_node root = document.document_element();
    if (std::string_view(root.name()) != "datafile") {
        fault = {LineAt(text, static_cast<std::size_t>(root.offset_debug())),
                 "a root element other than datafile"};
        return false;
    }
    for (pugi::xml_node game = root.first_child(); game; game = game.next_sibling()) {
        const std::string_view kind = game.name();
        if (kind != "game" && kind != "machine") {
            continue;
        }
        // A missing attribute reads as an empty text here and in the fields below, which is what
        // AddRom tests for.
        const std::string_view name = game.attribute("name").value();
        // Only roms directly inside the game are visited. A game without roms adds nothing, and
        // its name is then not checked.
        for (pugi::xml_node rom = game.child("rom"); rom; rom = rom.next_sibling("rom")) {
            const RomFields fields = {rom.attribute("size").value(), rom.attribute("crc").value(),
                                      rom.attribute("md5").value(), rom.attribute("sha1").value(),
                                      rom.attribute("status").value()};
            if (auto what = AddRom(name, fields, dumps)) {
                fault = {LineAt(text, static_cast<std::size_t>(rom.offset_debug())),
                         std::move(*what)};
                return false;
            }
        }
    }
    return true;
}

// The text form: words, quoted texts and parentheses.
class Tokens {
  public:
    explicit Tokens(std::string_view text) : text_(text) {}

    enum class Kind { Word, Open, Close, End, BadQuote };
    struct Token {
        Kind kind;
        std::string_view text;
        std::size_t offset;
    };

    Token Next() {
        while (at_ < text_.size() && IsBlank(text_[at_])) {
            ++at_;
        }
        const std::size_t start = at_;
        if (at_ == text_.size()) {
            return {Kind::End, {}, start};
        }
        const char c = text_[at_];
        if (c == '(' || c == ')') {
            ++at_;
            return {c == '(' ? Kind::Open : Kind::Close, text_.substr(start, 1), start};
        }
        if (c == '"') {
            // The search also stops at a line end, so a quoted text must close on its own line; a
            // backslash has no special meaning.
            const std::size_t close = text_.find_first_of("\"\n", start + 1);
            if (close == std::string_view::npos || text_[close] != '"') {
                return {Kind::BadQuote, {}, start};
            }
            at_ = close + 1;
            // The quotes are left off, so a quoted "(" is a plain Word and cannot open a block,
            // and "" gives an empty Word.
            return {Kind::Word, text_.substr(start + 1, close - start - 1), start};
        }
        // A parenthesis ends a word even without a blank: rom(size gives Word, Open, Word.
        while (at_ < text_.size() && !IsBlank(text_[at_]) && text_[at_] != '(' &&
               text_[at_] != ')') {
            ++at_;
        }
        return {Kind::Word, text_.substr(start, at_ - start), start};
    }

  private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool ReadText(std::string_view text, OwnedDumpTable& dumps, DatFault& fault) {
    Tokens tokens(text);
    const auto fail = [&](const Tokens::Token& token, std::string what) {
        fault = {LineAt(text, token.offset), std::move(what)};
        return false;
    };
    // Skips a block whose "(" has been read, nested blocks with it.
    const auto skipBlock = [&](Tokens::Token token) {
        // The depth starts at 1 for the parenthesis already read. For "a ( b ) )" it goes 1, 2, 1,
        // 0, and the loop ends just behind the last one.
        for (int depth = 1; depth > 0;) {
            token = tokens.Next();
            switch (token.kind) {
                case Tokens::Kind::Open:
                    ++depth;
                    break;
                case Tokens::Kind::Close:
                    --depth;
                    break;
                case Tokens::Kind::End:
                    return fail(token, "the file ends inside a block");
                case Tokens::Kind::BadQuote:
                    return fail(token, "a quote that is not closed");
                case Tokens::Kind::Word:
                    break;
            }
        }
        return true;
    };
    bool any = false;
    for (Tokens::Token token = tokens.Next(); token.kind != Tokens::Kind::End;
         token = tokens.Next()) {
        if (token.kind != Tokens::Kind::Word) {
            return fail(token, token.kind == Tokens::Kind::BadQuote ? "a quote that is not closed"
                                                                    : "a block without a name");
        }
        const std::string_view block = token.text;
        const Tokens::Token open = tokens.Next();
        if (open.kind != Tokens::Kind::Open) {
            return fail(open, "a name that opens no block");
        }
        any = true;
        if (block != "game" && block != "machine" && block != "resource") {
            if (!skipBlock(open)) {
                return false;
            }
            continue;
        }
        std::string_view name;
        // Held back until the block closes, because the name may stand after its roms. The key
        // token keeps each rom's position for a fault found later.
        std::vector<std::pair<RomFields, Tokens::Token>> roms;
        for (Tokens::Token key = tokens.Next(); key.kind != Tokens::Kind::Close;
             key = tokens.Next()) {
            if (key.kind != Tokens::Kind::Word) {
                return fail(key, key.kind == Tokens::Kind::End ? "the file ends inside a game"
                                                               : "a value without a key");
            }
            const Tokens::Token value = tokens.Next();
            if (key.text == "rom" && value.kind == Tokens::Kind::Open) {
                RomFields rom;
                for (Tokens::Token field = tokens.Next(); field.kind != Tokens::Kind::Close;
                     field = tokens.Next()) {
                    const Tokens::Token fieldValue = tokens.Next();
                    if (field.kind != Tokens::Kind::Word || fieldValue.kind != Tokens::Kind::Word) {
                        // Points at the half that breaks the pair: in "rom ( size )" the closing
                        // parenthesis is taken as the value and reported.
                        return fail(field.kind == Tokens::Kind::Word ? fieldValue : field,
                                    "a rom whose fields are not pairs of key and value");
                    }
                    const std::string_view k = field.text;
                    if (k == "size") {
                        rom.size = fieldValue.text;
                    } else if (k == "crc") {
                        rom.crc = fieldValue.text;
                    } else if (k == "md5") {
                        rom.md5 = fieldValue.text;
                    } else if (k == "sha1") {
                        rom.sha1 = fieldValue.text;
                    } else if (k == "status" || k == "flags") {
                        // Both keys fill one field, so the later one wins. Pairs with unlisted
                        // keys are read and dropped.
                        rom.status = fieldValue.text;
                    }
                }
                roms.emplace_back(rom, key);
            } else if (value.kind == Tokens::Kind::Open) {
                if (!skipBlock(value)) {
                    return false;
                }
            } else if (value.kind != Tokens::Kind::Word) {
                return fail(value, value.kind == Tokens::Kind::BadQuote
                                       ? "a quote that is not closed"
                                       : "a key without a value");
            } else if (key.text == "name") {
                name = value.text;
            }
        }
        for (const auto& [rom, at] : roms) {
            if (auto what = AddRom(name, rom, dumps)) {
                return fail(at, std::move(*what));
            }
        }
    }
    if (!any) {
        // Reached for an empty or blank file. A file with only skipped blocks passes, with no
        // dumps added.
        fault = {1, "neither a datafile in XML nor blocks of text"};
        return false;
    }
    return true;
}

}  // namespace

bool ReadDatFile(std::span<char> text, std::string_view listName, OwnedDumpTable& table,
                 DatFault& fault) {
    // Looks past leading blanks and line ends; a text of nothing else goes to ReadText, which
    // reports it.
    const auto first = std::find_if(text.begin(), text.end(), [](char c) {
        return c != ' ' && c != '\t' && c != '\r' && c != '\n';
    });
    OwnedDumpTable dumps;
    dumps.source = listName;
    // A byte order mark starts the XML form too.
    const bool xml =
        first != text.end() && (*first == '<' || static_cast<unsigned char>(*first) == 0xEF);
    // 0xEF is the first of the three bytes of a UTF-8 byte order mark; it is compared as unsigned
    // because a plain char may be negative.
    if (xml) {
        if (!ReadXml(text, dumps, fault)) {
            return false;
        }
    } else if (!ReadText({text.data(), text.size()}, dumps, fault)) {
        return false;
    }
    // Sorting comes once, after the last dump is in and before the caller gets the table.
    SortDumpTable(dumps);
    table = std::move(dumps);
    return true;
}

}  // namespace cartix
