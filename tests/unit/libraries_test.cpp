// The third-party libraries as every build links them: Debian's packages, or their sources
// compiled by the build (cmake/Libraries.cmake).
#include <divsufsort.h>
#include <divsufsort64.h>
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string_view>
#include <vector>

namespace cartix {
namespace {

constexpr std::string_view kBanana = "banana";
// a, ana, anana, banana, na, nana
const std::vector<int> kBananaSuffixes = {5, 3, 1, 0, 4, 2};

// Casts in place without a copy. The result carries no length, so callers pass the size
// separately.
const sauchar_t* Text(std::string_view text) {
    return reinterpret_cast<const sauchar_t*>(text.data());
}

TEST(LibrariesTest, DivsufsortSortsTheSuffixes) {
    std::vector<saidx_t> suffixes(kBanana.size());
    // Zero is the library's success code; on failure the suffixes would mean nothing.
    ASSERT_EQ(divsufsort(Text(kBanana), suffixes.data(), static_cast<saidx_t>(kBanana.size())), 0);
    EXPECT_EQ(std::vector<int>(suffixes.begin(), suffixes.end()), kBananaSuffixes);

    std::vector<saidx64_t> suffixes64(kBanana.size());
    ASSERT_EQ(
        divsufsort64(Text(kBanana), suffixes64.data(), static_cast<saidx64_t>(kBanana.size())), 0);
    // Narrowed to int so that both index widths are compared with one expected list.
    EXPECT_EQ(std::vector<int>(suffixes64.begin(), suffixes64.end()), kBananaSuffixes);
}

TEST(LibrariesTest, PugixmlParsesElementsAndAttributes) {
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_string(R"(<datafile><game name="first"/><game name="second"/></datafile>)");
    ASSERT_TRUE(result) << result.description();
    std::vector<std::string_view> names;
    for (const pugi::xml_node game : document.child("datafile").children("game")) {
        // These views point into the document's own memory, so they must be compared before the
        // next load_string discards the tree.
        names.emplace_back(game.attribute("name").value());
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"first", "second"}));

    // The game element is still open when datafile closes, so the parse result converts to false.
    EXPECT_FALSE(document.load_string("<datafile><game></datafile>"));
}

}  // namespace
}  // namespace cartix
