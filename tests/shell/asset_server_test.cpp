/*
 * Serves paths from small tables of Brotli-packed entries and checks which entry answers and that
 * its body comes back unpacked. A path with no entry of its own is tried as a page and as a
 * folder's index before the start page answers. A stream that cannot be unpacked, or a table
 * without a start page, gives no response.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/asset_server.hpp"

namespace {

using namespace skerryclient_lib;

std::vector<std::uint8_t> pack(const std::string& text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
    // In: the room in `out`. Out: the packed length, to which the buffer is then cut.
    std::size_t size = out.size();
    BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

TEST(AssetServer, LooksUpWithHtmlAndIndexFallbacks) {
    const std::string index = "<html>start</html>", about = "<html>about</html>", docs = "<html>docs</html>";
    std::string big(300000, 'x');
    // Repeats a 26-letter sequence (a, p, e, t, ...), so it packs very small and unpacks to 300000
    // bytes.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919) % 26);
    auto p_about = pack(about), p_big = pack(big), p_docs = pack(docs), p_index = pack(index);
    // Entries point into the packed vectors, which must outlive the table.
    const shell::EmbeddedAsset entries[] = {
        {"/about.html", "text/html", p_about.data(), p_about.size()},
        {"/assets/big.js", "text/javascript", p_big.data(), p_big.size()},
        {"/docs/index.html", "text/html", p_docs.data(), p_docs.size()},
        {"/index.html", "text/html", p_index.data(), p_index.size()},
    };
    shell::AssetTable table{entries, {}, {}};
    struct Case {
        const char* path;
        const char* served;
    } cases[] = {{"", "/index.html"},        {"/", "/index.html"},          {"/about", "/about.html"},
                 {"/docs", "/docs/index.html"}, {"/profiles", "/index.html"}, {"/assets/big.js", "/assets/big.js"},
                 {"/../index.html", "/index.html"}};
    for (const auto& c : cases) {
        auto r = shell::serve_asset(table, c.path);
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->path, c.served) << c.path;
    }
    EXPECT_EQ(shell::serve_asset(table, "/assets/big.js")->body, big);
    EXPECT_EQ(shell::serve_asset(table, "/nothing")->body, index);
}

TEST(AssetServer, CorruptStreamAndMissingStartPageFail) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5};
    // The lookup succeeds here; it is unpacking the body that fails.
    const shell::EmbeddedAsset broken[] = {{"/index.html", "text/html", junk, sizeof junk}};
    EXPECT_FALSE(shell::serve_asset(shell::AssetTable{broken, {}, {}}, "/"));
    EXPECT_FALSE(shell::serve_asset(shell::AssetTable{}, "/"));
}

}  // namespace
